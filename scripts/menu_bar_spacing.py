#!/usr/bin/python3
"""Tightens the menu bar spacing of the virtual Mac through the program, as a person would.

The program runs under scripts/session.sh, the virtual Mac's login session, on a built-in display
with a camera housing: the system's items, the program's own and 22 icons of 25 points set to 显示,
of which 7 do not fit. Through the accessibility bus this script reads the status line and its
收紧间距… button, chooses 菜单栏间距… in the settings window's ⋯ menu, takes 紧凑, applies it and
reopens the 22 applications the sheet names, confirming the question. Then no icon may be off
screen, every one must open its menu from the virtual Mac's strip, the system's agents and the
program must have kept running, and the status file must show both keys and what each application
read. Last, 恢复系统默认 and 下次登录时生效, and 注销并重新登录 from the gear menu: after the log in the
keys are gone and the bar is laid out as it first was.

Needs a display, a session bus and the accessibility bus: scripts/menu-bar-spacing.sh provides them.
Usage: menu_bar_spacing.py <program>
"""
import json
import os
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessibility_tree import (Atspi, actions, children, choose_from_menu, find, menu_entry, popup_menus,  # noqa: E402
                                press, showing, wait_for, wait_until)
from kill_loop import Home, poll  # noqa: E402
from log_out_and_in import SESSION, program_pid, status  # noqa: E402

COUNT = 22
BUNDLES = [f"com.example.app{n:02}" for n in range(1, COUNT + 1)]
SPACING, PADDING = "NSStatusItemSpacing", "NSStatusItemSelectionPadding"


def prepare(home):
    """The scenario: the default one's system applications, 22 applications with one icon of 25
    points each, and a 190-point camera housing; every icon set to 显示."""
    def beside_the_housing(scenario):
        kept = [a for a in scenario["applications"]
                if not a.get("items") or a.get("bundleIdentifier", "").startswith("com.apple.")]
        glyphs = "☁✂◔⇅☀✎◆⚡文♫▦⬇✦☂♞✈☕⌘✿☎♨⚑"
        colours = ["#3478F6", "#FF9500", "#FF3B30", "#34C759", "#FFCC00", "#AF52DE", "#5856D6", "#30B0C7"]
        for n, bundle in enumerate(BUNDLES, start=1):
            kept.append({"id": f"app{n:02}", "bundleIdentifier": bundle, "name": f"应用{n:02}",
                         "icon": {"glyph": glyphs[n - 1], "color": colours[n % len(colours)]},
                         "activationPolicy": "accessory", "bundlePath": f"Applications/应用{n:02}.app",
                         "executableName": f"app{n:02}", "running": True, "registered": True,
                         "items": [{"identifier": f"app{n:02}", "width": 25,
                                    "menu": [{"title": "打开"}, {"title": "退出"}]}]})
        scenario["applications"] = kept
        scenario["displays"][0]["notch"] = 190
    home.edit_scenario(beside_the_housing)
    document = {"version": 1, "activeID": "P",
                "profiles": [{"id": "P", "name": "默认配置", "sections": {bundle: "显示" for bundle in BUNDLES}}],
                "additions": {"catalog": {"seeded": True, "knownBundles": BUNDLES, "pending": {}}, "newIconPolicy": "show",
                              "scenes": {"enabled": False, "manuallyPaused": False}, "onboardingComplete": True}}
    with open(home.settings, "w", encoding="utf-8") as f:
        json.dump(document, f, ensure_ascii=False)


def off_screen(state):
    return sorted(item["bundleIdentifier"] for item in state.get("menuBar", [])
                  if not item["onScreen"] and item.get("bundleIdentifier") in BUNDLES)


def layout(state):
    return [(item["title"], item["x"], item["width"], item["onScreen"]) for item in state.get("menuBar", [])]


def pids(state):
    return {process["id"]: process["pid"] for process in state.get("running", [])}


def status_line(window):
    bar = find(window, lambda n: n.get_role_name() == "status bar")
    return bar.get_name() if bar is not None else ""


def choose(node):
    press(node, "Toggle" if "Toggle" in actions(node) else "Press")


def button(root, name):
    return find(root, lambda n: n.get_role_name() == "push button" and n.get_name() == name and showing(n))


def open_sheet(app, window):
    more = wait_for(lambda: find(window, lambda n: n.get_role_name() == "push button" and n.get_name() == "配置选项"),
                    what="the ⋯ button")
    choose_from_menu(more, "菜单栏间距…")
    return wait_for(lambda: find(app, lambda n: n.get_role_name() in ("dialog", "frame") and n.get_name() == "菜单栏间距"
                                 and showing(n)), seconds=10, what="the 菜单栏间距 sheet")


def main():
    program = sys.argv[1]
    data = tempfile.mkdtemp(prefix="lilanbao-spacing-")
    home = Home(data)
    desktop = Atspi.get_desktop(0)
    desktop.get_child_count()
    home.lay_out_and_grant(program, dict(os.environ, XDG_DATA_HOME=data, QT_QPA_PLATFORM="offscreen"))
    prepare(home)
    environment = dict(os.environ, XDG_DATA_HOME=data, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    log = open(os.path.join(data, "session.log"), "w+", encoding="utf-8", errors="replace")
    session = subprocess.Popen([SESSION, program, "--show-window"], env=environment, stdout=log, stderr=log,
                               start_new_session=True)
    failures = []
    try:
        app = wait_for(lambda: next((a for a in children(desktop) if a.get_name() == "理栏宝"), None), what="the program")
        window = wait_for(lambda: find(app, lambda n: n.get_role_name() == "frame" and n.get_name() == "理栏宝设置"),
                          what="the settings window")
        if not poll(lambda: len(off_screen(status(home))) == 7, 20):
            raise SystemExit(f"at the start 7 icons should not fit: {off_screen(status(home))}")
        first = layout(status(home))
        before = pids(status(home))
        hint = "7 个显示的图标在菜单栏放不下，收紧菜单栏间距后可全部放下"
        if not wait_until(lambda: hint in status_line(window), 10):
            failures.append(f"the status line does not say a tighter spacing fits them all: {status_line(window)!r}")
        if button(window, "收紧间距…") is None or button(window, "全部收纳") is None:
            failures.append("收紧间距… is not beside 全部收纳")
        print("start: 7 of the 22 icons do not fit; the status line says a tighter spacing fits them all")

        # The ⋯ menu's 菜单栏间距…, then 紧凑, 应用 and 重新打开 22 个应用, confirmed.
        login = wait_for(lambda: find(window, lambda n: n.get_role_name() == "push button" and n.get_name() == "配置选项"),
                         what="the ⋯ button")
        choose_from_menu(login, "登录时打开理栏宝")
        if not poll(lambda: [i.get("state") for i in status(home).get("loginItems", [])] == ["enabled"], 10):
            raise SystemExit(f"no login item after choosing 登录时打开理栏宝: {status(home).get('loginItems')}")
        sheet = open_sheet(app, window)
        compact = wait_for(lambda: find(sheet, lambda n: n.get_role_name() == "radio button" and n.get_name() == "紧凑"),
                           what="the choice 紧凑")
        if compact.get_description() != "重新打开应用后，显示的 22 个图标全部放得下":
            failures.append(f"紧凑 does not say all 22 fit once reopened: {compact.get_description()!r}")
        choose(compact)
        press(wait_for(lambda: button(sheet, "应用"), what="应用"))
        reopen = wait_for(lambda: button(sheet, f"重新打开 {COUNT} 个应用"), seconds=10, what="重新打开 22 个应用")
        if not poll(lambda: status(home).get("hostGlobalPreferences") == {SPACING: 8, PADDING: 8}, 5):
            failures.append(f"the keys were not written: {status(home).get('hostGlobalPreferences')}")
        press(reopen)
        confirm = wait_for(lambda: find(app, lambda n: n.get_role_name() == "push button" and n.get_name() == "重新打开"
                                        and showing(n)), seconds=10, what="the confirmation")
        press(confirm)
        done = wait_for(lambda: button(sheet, "完成"), seconds=60, what="the end of reopening")

        def relaunched():
            after = pids(status(home))
            return [f"app{n:02}" for n in range(1, COUNT + 1) if after.get(f"app{n:02}") not in (None, before.get(f"app{n:02}"))]
        poll(lambda: len(relaunched()) == COUNT, 10)
        if not poll(lambda: not off_screen(status(home)) and len(status(home).get("menuBar", [])) == len(first), 20):
            failures.append(f"after reopening, icons still do not fit: {off_screen(status(home))}")
        state = status(home)
        after = pids(state)
        if len(relaunched()) != COUNT:
            failures.append(f"not every application was reopened: {sorted(set(f'app{n:02}' for n in range(1, COUNT + 1)) - set(relaunched))}")
        for kept in ("controlcenter", "menubaragent", "__self__"):
            if after.get(kept) != before.get(kept):
                failures.append(f"{kept} was quit or relaunched: {before.get(kept)} → {after.get(kept)}")
        read = {p["id"]: p["statusItemSpacing"] for p in state.get("running", [])}
        if any(read.get(f"app{n:02}") != 8 for n in range(1, COUNT + 1)) or read.get("controlcenter") != 16:
            failures.append(f"what the applications read at launch: {read}")
        press(done)
        print(f"紧凑: {len(relaunched())} applications reopened, no icon off screen, the system's agents and the program kept running")

        # Every icon opens its menu from the strip.
        strip = wait_for(lambda: find(app, lambda n: n.get_role_name() == "menu bar"), what="the menu bar strip")
        opened = []
        for n in range(1, COUNT + 1):
            item = wait_for(lambda: find(strip, lambda x: x.get_role_name() == "menu item" and x.get_name() == f"app{n:02}"),
                            seconds=5, what=f"app{n:02} in the strip")
            menus, watch = popup_menus()
            press(item)
            entry = menu_entry(menus, "打开", f"the menu of app{n:02}")
            watch.deregister("object:state-changed:showing")
            press(entry)
            if wait_until(lambda: f"menu entry chosen: 应用{n:02} 打开" in status(home).get("events", []), 5):
                opened.append(n)
        if len(opened) != COUNT:
            failures.append(f"icons that did not open their menu: {sorted(set(range(1, COUNT + 1)) - set(opened))}")
        print(f"every one of the {len(opened)} icons opened its menu from the strip")

        # 恢复系统默认, 下次登录时生效, then the log out and in.
        sheet = open_sheet(app, window)
        press(wait_for(lambda: button(sheet, "恢复系统默认"), what="恢复系统默认"))
        press(wait_for(lambda: button(sheet, "下次登录时生效"), seconds=10, what="下次登录时生效"))
        if not poll(lambda: status(home).get("hostGlobalPreferences") == {SPACING: None, PADDING: None}, 5):
            failures.append(f"恢复系统默认 left keys behind: {status(home).get('hostGlobalPreferences')}")
        if off_screen(status(home)):
            failures.append("the bar changed before the log in")
        running = program_pid(session)
        strip = wait_for(lambda: find(app, lambda n: n.get_role_name() == "menu bar"), what="the menu bar strip")
        gear = wait_for(lambda: find(strip, lambda n: n.get_name() == "虚拟 Mac"), what="the gear")
        choose_from_menu(gear, "注销并重新登录")
        if not poll(lambda: program_pid(session) not in (None, running), 30):
            raise SystemExit("the program was not started again after the log in")
        if not poll(lambda: "logged in" in status(home).get("events", []) and len(off_screen(status(home))) == 7, 30):
            failures.append(f"after the log in, not the first layout: {off_screen(status(home))}")
        elif layout(status(home)) != first:
            failures.append(f"after the log in the bar differs from the first layout:\n{first}\n{layout(status(home))}")
        else:
            print("恢复系统默认 and a log out and in: the first layout, 7 icons off screen again")
    finally:
        if session.poll() is None:
            session.send_signal(signal.SIGTERM)
            try:
                session.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(session.pid, signal.SIGKILL)
    log.seek(0)
    output = log.read()
    log.close()
    failures += [f"the program reported: {line.strip()}" for line in output.splitlines()
                 if "AddressSanitizer" in line or "runtime error:" in line]
    if failures:
        print("\n".join(failures))
        print(f"the home is kept for a look: {data}")
        return 1
    subprocess.run(["rm", "-rf", data])
    return 0


if __name__ == "__main__":
    sys.exit(main())
