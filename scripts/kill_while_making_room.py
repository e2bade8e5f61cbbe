#!/usr/bin/python3
"""SIGKILLs the built program while it has switched shown icons off to make room, then checks that
the next start switches every one of them back on.

A virtual Mac whose built-in display has a camera housing and more shown icons than fit, whose
menus cannot be read while closed (so no rebuilt menu at the drawer will do). The
program runs under a virtual display with the accessibility bus, so this script can work it as a
person (or a screen reader) would: press the program's status item, choose the drawer's 放不下
tab, press an icon there. Once the Control Center file shows switches turned off for room, the
program is killed. The journal must name them; a plain start must turn them all on again, and a
quit must leave every switch on and the journal empty.

Needs a display, a session bus and the accessibility bus: scripts/kill-while-making-room.sh
provides them. Usage: kill_while_making_room.py <program> [rounds]
"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessibility_tree import Atspi, actions, children, find, find_all, press, pump, showing, wait_for  # noqa: E402
from kill_loop import KNOWN, Home, poll  # noqa: E402


def one_round(program, home, data, desktop, round_number):
    environment = dict(os.environ, XDG_DATA_HOME=data, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    process = subprocess.Popen([program], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        app = wait_for(lambda: next((a for a in children(desktop) if a.get_name() == "理栏宝"), None), what="the program")
        strip = wait_for(lambda: find(app, lambda n: n.get_role_name() == "menu bar"), what="the menu bar strip")
        own = wait_for(lambda: find(strip, lambda n: n.get_role_name() == "menu item" and n.get_name() == "理栏宝"
                                    and "ShowMenu" in actions(n)), what="the program's status item")
        # The first scan finds the icons that do not fit; the drawer then has their tab.
        time.sleep(2)
        press(own)
        drawer = wait_for(lambda: find(app, lambda n: n.get_role_name() == "frame" and n.get_name() == "收纳的菜单栏项目"
                                       and showing(n)), seconds=10, what="the drawer")
        tab = wait_for(lambda: find(drawer, lambda n: n.get_role_name() == "page tab" and n.get_name().startswith("放不下")),
                       seconds=10, what="the 放不下 tab")
        press(tab)
        pump(0.5)
        icons = wait_for(lambda: find_all(drawer, lambda n: n.get_role_name() == "push button"
                                          and n.get_name().startswith("打开 ") and showing(n)), what="an icon that does not fit")
        press(icons[round_number % len(icons)])
        if not poll(lambda: home.switched_off(), 10):
            return f"round {round_number}: no room was made"
        made = home.switched_off()
    finally:
        process.send_signal(signal.SIGKILL)
        process.wait()
    with open(home.journal, encoding="utf-8") as f:
        journal = set(json.load(f))
    if not made <= journal:
        return f"round {round_number}: switched off {sorted(made)} but the journal holds {sorted(journal)}"

    # A plain start restores the journal; nothing is collected, so every switch comes back on.
    quiet = dict(os.environ, XDG_DATA_HOME=data, QT_QPA_PLATFORM="offscreen")
    again = subprocess.Popen([program], env=quiet, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not poll(lambda: not home.switched_off(), 10):
            return f"round {round_number}: after a start these switches are still off: {sorted(home.switched_off())}"
    finally:
        again.send_signal(signal.SIGTERM)
        again.wait(timeout=30)
    print(f"round {round_number}: killed with {len(made)} switched off for room; the next start turned them on")
    return None


def main():
    program = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    data = tempfile.mkdtemp(prefix="lilanbao-kill-room-")
    home = Home(data)
    home.write_settings({bundle: "显示" for bundle in KNOWN})
    desktop = Atspi.get_desktop(0)
    desktop.get_child_count()
    home.lay_out_and_grant(program, dict(os.environ, XDG_DATA_HOME=data, QT_QPA_PLATFORM="offscreen"))

    def with_housing(scenario):
        scenario["displays"][0]["notch"] = 190
        # Menus that cannot be read while closed: no rebuilt copy at the drawer, so opening one
        # needs the icon on screen.
        for application in scenario["applications"]:
            for item in application.get("items", []):
                item["menuReadableWhenClosed"] = False

    home.edit_scenario(with_housing)
    failures = [problem for n in range(1, rounds + 1) if (problem := one_round(program, home, data, desktop, n))]
    still_off = home.switched_off()
    if still_off:
        failures.append(f"after the last quit these switches are still off: {sorted(still_off)}")
    if os.path.exists(home.journal):
        with open(home.journal, encoding="utf-8") as f:
            if json.load(f) != []:
                failures.append("after the last quit the journal is not []")
    if failures:
        print("\n".join(failures))
        print(f"the home is kept for a look: {data}")
        return 1
    subprocess.run(["rm", "-rf", data])
    print(f"kill while making room: {rounds} rounds, every switch came back on")
    return 0


if __name__ == "__main__":
    sys.exit(main())
