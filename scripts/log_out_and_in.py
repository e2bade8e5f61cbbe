#!/usr/bin/python3
"""Logs out of the virtual Mac and in again with the program as a login item, as a person would.

The program runs under scripts/session.sh, the virtual Mac's login session, with three icons
collected or hidden. Through the accessibility bus this script chooses 登录时打开理栏宝 in the
settings window's ⋯ menu, then 注销并重新登录 in the virtual Mac's gear menu. The program must quit
through its quit path (every switch back on), the session must start it again without its window,
and the new program must hide the same icons again and still be a login item. Then the login item
is taken away, as a person would in the system's settings, and a second log out must leave the
program closed and the session ended. Last, SIGTERM to the session script alone must end the
program through its quit path.

Needs a display, a session bus and the accessibility bus: scripts/log-out-and-in.sh provides them.
Usage: log_out_and_in.py <program>
"""
import json
import os
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessibility_tree import Atspi, children, choose_from_menu, find, press, wait_for  # noqa: E402
from kill_loop import Home, poll  # noqa: E402

MANAGED = {"com.clouddock.mac", "com.clipnest.app", "io.tomatotimer.mac"}
SESSION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "session.sh")


def status(home):
    try:
        with open(os.path.join(home.home, "virtual-mac-status.json"), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def program_pid(session):
    """The program the session runs now, if any: the session script's child process."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[1]) == session.pid and fields[0] != "Z":
            return int(entry)
    return None


def main():
    program = sys.argv[1]
    data = tempfile.mkdtemp(prefix="lilanbao-log-out-")
    home = Home(data)
    home.write_settings({"com.clouddock.mac": "收纳", "com.clipnest.app": "收纳", "io.tomatotimer.mac": "隐藏"})
    desktop = Atspi.get_desktop(0)
    desktop.get_child_count()
    home.lay_out_and_grant(program, dict(os.environ, XDG_DATA_HOME=data, QT_QPA_PLATFORM="offscreen"))
    record = os.path.join(home.home, "Library", "Application Support", "com.apple.backgroundtaskmanagementagent",
                          "login-items.json")

    environment = dict(os.environ, XDG_DATA_HOME=data, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    log = open(os.path.join(data, "session.log"), "w+", encoding="utf-8", errors="replace")
    session = subprocess.Popen([SESSION, program, "--show-window"], env=environment, stdout=log, stderr=log,
                               start_new_session=True)
    failures = []
    try:
        app = wait_for(lambda: next((a for a in children(desktop) if a.get_name() == "理栏宝"), None), what="the program")
        window = wait_for(lambda: find(app, lambda n: n.get_role_name() == "frame" and n.get_name() == "理栏宝设置"),
                          what="the settings window")
        if not poll(lambda: home.switched_off() == MANAGED, 20):
            raise SystemExit(f"the first start did not hide the icons: {sorted(home.switched_off())}")
        first = program_pid(session)

        more = wait_for(lambda: find(window, lambda n: n.get_role_name() == "push button" and n.get_name() == "配置选项"),
                        what="the ⋯ button")
        choose_from_menu(more, "登录时打开理栏宝")
        if not poll(lambda: [i.get("state") for i in status(home).get("loginItems", [])] == ["enabled"], 10):
            raise SystemExit(f"no login item after choosing 登录时打开理栏宝: {status(home).get('loginItems')}")

        strip = wait_for(lambda: find(app, lambda n: n.get_role_name() == "menu bar"), what="the menu bar strip")
        gear = wait_for(lambda: find(strip, lambda n: n.get_name() == "虚拟 Mac"), what="the gear")
        choose_from_menu(gear, "注销并重新登录")

        # The first program quits through its quit path; the session starts another.
        if not poll(lambda: program_pid(session) not in (None, first), 30):
            raise SystemExit("the program was not started again after the log in")
        if not poll(lambda: "logged in" in status(home).get("events", []), 20):
            failures.append("the new program's virtual Mac did not log in")
        if not poll(lambda: home.switched_off() == MANAGED, 20):
            failures.append(f"after the log in the icons are not hidden again: {sorted(home.switched_off())}")
        if status(home).get("windows"):
            failures.append(f"a login item opened with a window: {status(home)['windows']}")
        if [i.get("state") for i in status(home).get("loginItems", [])] != ["enabled"]:
            failures.append(f"the login item did not survive the log out: {status(home).get('loginItems')}")
        print("log out and in: the program quit, was opened again as a login item and hid its icons again")

        # The person takes the login item away in the system's settings; the next log out ends it all.
        with open(record, "w", encoding="utf-8") as f:
            json.dump({"items": []}, f)
        second = program_pid(session)
        app = wait_for(lambda: next((a for a in children(desktop) if a.get_name() == "理栏宝" and a.get_process_id() == second),
                                    None), what="the new program")
        strip = wait_for(lambda: find(app, lambda n: n.get_role_name() == "menu bar"), what="the new menu bar strip")
        gear = wait_for(lambda: find(strip, lambda n: n.get_name() == "虚拟 Mac"), what="the new gear")
        choose_from_menu(gear, "注销并重新登录")
        try:
            session.wait(timeout=30)
        except subprocess.TimeoutExpired:
            failures.append("the session went on after logging out without a login item")
        if session.returncode not in (None, 0):
            failures.append(f"the session ended with status {session.returncode}")
        if home.switched_off():
            failures.append(f"after the last log out these switches are still off: {sorted(home.switched_off())}")
        print("log out without a login item: the program quit and stayed closed")

        # SIGTERM to the session script alone, as a supervisor stops it: the program quits through
        # its quit path and the session ends with it.
        log.write("\n")
        log.flush()
        session = subprocess.Popen([SESSION, program], env=environment, stdout=log, stderr=log, start_new_session=True)
        if not poll(lambda: home.switched_off() == MANAGED, 20):
            failures.append(f"a plain start did not hide the icons: {sorted(home.switched_off())}")
        running = program_pid(session)
        session.send_signal(signal.SIGTERM)
        try:
            session.wait(timeout=30)
        except subprocess.TimeoutExpired:
            failures.append("the session did not end on SIGTERM")
        if session.returncode != 0:
            failures.append(f"the session ended on SIGTERM with status {session.returncode}")
        if (running and not poll(lambda: not os.path.exists(f"/proc/{running}"), 5)) or home.switched_off():
            failures.append(f"SIGTERM to the session left the program or switches behind: {sorted(home.switched_off())}")
        elif session.returncode == 0:
            print("SIGTERM to the session: the program quit through its quit path and the session ended")
    finally:
        if session.poll() is None:
            os.killpg(session.pid, signal.SIGTERM)
            try:
                session.wait(timeout=15)
            except subprocess.TimeoutExpired:
                os.killpg(session.pid, signal.SIGKILL)
    log.seek(0)
    output = log.read()
    log.close()
    if "不是登录项" not in output:
        failures.append(f"the session did not say the program stays closed: {output!r}")
    if failures:
        print("\n".join(failures))
        print(f"the home is kept for a look: {data}")
        return 1
    subprocess.run(["rm", "-rf", data])
    return 0


if __name__ == "__main__":
    sys.exit(main())
