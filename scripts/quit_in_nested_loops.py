#!/usr/bin/python3
"""Sends SIGTERM to the built program while a menu or a question runs an event loop of its own
inside a sheet or a file panel, and checks that it quits through its quit path.

Each case starts the program with three icons collected or hidden, works it over the
accessibility bus as a person would, and, once the innermost window is showing, sends SIGTERM:

- the group editor with its 分组选项 menu open;
- the export panel asking whether to replace an existing file;
- the 添加应用 panel saying a folder was not found;
- the blocking 导入配置… panel saying a file was not found.

The program must end with status 0 within 5 seconds, with every switch on, the journal `[]` and
no allocator or sanitizer message in its output.

Needs a display, a session bus and the accessibility bus: scripts/quit-in-nested-loops.sh
provides them. Usage: quit_in_nested_loops.py <program>
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessibility_tree import Atspi, GLib, children, find, press, pump, showing, wait_for  # noqa: E402
from kill_loop import Home  # noqa: E402

MANAGED = {"com.clouddock.mac", "com.clipnest.app", "io.tomatotimer.mac"}
ALARMS = ("double free", "munmap_chunk", "free(): invalid", "corrupted", "AddressSanitizer", "runtime error:",
          "Segmentation fault", "Aborted")


def click(node):
    """A real mouse click in the middle of `node`: unlike an accessible press, it does not wait for
    what the click starts (a blocking panel) to end."""
    extents = node.get_extents(Atspi.CoordType.SCREEN)
    Atspi.generate_mouse_event(extents.x + extents.width // 2, extents.y + extents.height // 2, "b1c")


def popup_entry(title):
    """The entry `title` of the pop-up menu that shows next (a pop-up menu is no child of the
    application: a screen reader learns of it as it shows)."""
    menus = []

    def showed(event):
        try:
            if event.source.get_role_name() == "popup menu":
                menus.append(event.source)
        except GLib.Error:
            pass  # gone again
    watch = Atspi.EventListener.new(showed)
    watch.register("object:state-changed:showing")

    def entry():
        return next((item for menu in menus for item in [find(
            menu, lambda n: n.get_role_name() == "menu item" and n.get_name() == title)] if item), None)
    return watch, entry


def button(root, name, enabled=False):
    """The push button `name` (a file panel's buttons carry their access key: "保存(S)")."""
    def matches(node):
        named = node.get_name() == name or node.get_name().startswith(f"{name}(")
        return (node.get_role_name() == "push button" and named and showing(node)
                and (not enabled or node.get_state_set().contains(Atspi.StateType.ENABLED)))
    return wait_for(lambda: find(root, matches), seconds=10, what=f"the button {name}")


def panel(app):
    return wait_for(lambda: find(app, lambda n: n.get_role_name() == "dialog" and showing(n)
                                 and find(n, lambda m: m.get_role_name() == "text") is not None),
                    seconds=10, what="the file panel")


def question(app, words):
    """The message box whose text holds `words`."""
    return wait_for(lambda: find(app, lambda n: n.get_role_name() in {"alert", "dialog"} and showing(n)
                                 and find(n, lambda m: words in (m.get_name() or "")) is not None),
                    seconds=10, what=f"the question “{words}”")


def type_into_panel(app, path, accept, vanishing=False):
    """Types `path` into the shown panel's name field and presses its accept button. A panel
    offers to open only what exists: with `vanishing`, `path` is made first and goes once the
    button is offered, as when another program removes it."""
    shown = panel(app)
    field = wait_for(lambda: find(shown, lambda n: n.get_role_name() == "text" and showing(n)
                                  and n.get_state_set().contains(Atspi.StateType.EDITABLE)), what="the name field")
    if vanishing:
        os.makedirs(path) if path.endswith(".app") else open(path, "w").close()
    field.set_text_contents(path)
    accept_button = button(shown, accept, enabled=True)
    if vanishing:
        subprocess.run(["rm", "-rf", path], check=True)
        pump(0.3)
    press(accept_button)


def from_options_menu(window, title, how):
    """Opens the settings window's ⋯ menu and chooses `title` with `how` (press or click)."""
    watch, entry = popup_entry(title)
    press(button(window, "配置选项"))
    found = wait_for(entry, seconds=10, what=f"the menu entry {title}")
    watch.deregister("object:state-changed:showing")
    how(found)


def group_editor_menu(app, window, data):
    press(button(window, "编辑分组…"))
    sheet = wait_for(lambda: find(app, lambda n: showing(n) and find(n, lambda m: m.get_name() == "分组选项") is not None
                                  and n.get_role_name() in {"dialog", "frame"}), seconds=10, what="the group editor")
    # A group first: the options are for the group shown.
    press(button(sheet, "新建分组"))
    prompt = wait_for(lambda: find(app, lambda n: n.get_role_name() == "dialog" and n.get_name() == "新建分组"
                                   and showing(n)), seconds=10, what="the name prompt")
    wait_for(lambda: find(prompt, lambda n: n.get_role_name() == "text"), what="its field").set_text_contents("工作")
    press(button(prompt, "确定"))
    watch, entry = popup_entry("删除分组")
    press(button(sheet, "分组选项", enabled=True))
    wait_for(entry, seconds=10, what="the 分组选项 menu")
    watch.deregister("object:state-changed:showing")


def export_replace(app, window, data):
    from_options_menu(window, "导出配置…", press)
    type_into_panel(app, os.path.join(data, "理栏宝配置.json"), "保存")
    question(app, "已存在")


def add_application_not_found(app, window, data):
    press(wait_for(lambda: find(window, lambda n: n.get_role_name() == "push button" and "添加应用" in n.get_name()),
                   what="the button 添加应用…"))
    type_into_panel(app, os.path.join(data, "消失.app"), "添加", vanishing=True)
    question(app, "未找到")


def import_not_found(app, window, data):
    # The import panel blocks until it closes: chosen with a click, so this script goes on.
    from_options_menu(window, "导入配置…", click)
    type_into_panel(app, os.path.join(data, "消失.json"), "打开", vanishing=True)
    question(app, "未找到")


CASES = [("the group editor's 分组选项 menu", group_editor_menu),
         ("the export panel's question whether to replace", export_replace),
         ("the 添加应用 panel's folder not found", add_application_not_found),
         ("the 导入配置… panel's file not found", import_not_found)]


def one_case(program, desktop, name, open_case):
    data = tempfile.mkdtemp(prefix="lilanbao-nested-")
    home = Home(data)
    home.write_settings({"com.clouddock.mac": "收纳", "com.clipnest.app": "收纳", "io.tomatotimer.mac": "隐藏"})
    home.lay_out_and_grant(program, dict(os.environ, XDG_DATA_HOME=data, QT_QPA_PLATFORM="offscreen"))
    with open(os.path.join(data, "理栏宝配置.json"), "w", encoding="utf-8") as f:
        f.write("{}")
    environment = dict(os.environ, XDG_DATA_HOME=data, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    log = open(os.path.join(data, "program.log"), "w+", encoding="utf-8", errors="replace")
    process = subprocess.Popen([program, "--show-window"], env=environment, stdout=log, stderr=log)
    failures = []
    try:
        app = wait_for(lambda: next((a for a in children(desktop) if a.get_name() == "理栏宝"
                                     and a.get_process_id() == process.pid), None), what="the program")
        window = wait_for(lambda: find(app, lambda n: n.get_role_name() == "frame" and n.get_name() == "理栏宝设置"),
                          what="the settings window")
        deadline = time.monotonic() + 20
        while home.switched_off() != MANAGED and time.monotonic() < deadline:
            pump(0.1)
        if home.switched_off() != MANAGED:
            return [f"{name}: the icons were not switched off at the start: {sorted(home.switched_off())}"]
        open_case(app, window, data)
        pump(0.3)
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            failures.append(f"{name}: the program did not end within 5 s of SIGTERM")
        if process.returncode not in (None, 0):
            failures.append(f"{name}: the program ended with status {process.returncode}")
        if home.switched_off():
            failures.append(f"{name}: switches left off: {sorted(home.switched_off())}")
        with open(home.journal, encoding="utf-8") as f:
            journal = f.read().strip()
        if journal != "[]":
            failures.append(f"{name}: the journal holds {journal}")
    except SystemExit as stop:
        failures.append(f"{name}: {stop}")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    log.seek(0)
    output = log.read()
    log.close()
    failures += [f"{name}: the program printed: {line.strip()}" for line in output.splitlines()
                 if any(alarm in line for alarm in ALARMS)]
    if failures:
        print(f"the home is kept for a look: {data}")
    else:
        subprocess.run(["rm", "-rf", data])
        print(f"SIGTERM with {name} open: quit with status 0, every switch on, journal []")
    return failures


def main():
    program = sys.argv[1]
    desktop = Atspi.get_desktop(0)
    desktop.get_child_count()
    failures = []
    for name, open_case in CASES:
        failures += one_case(program, desktop, name, open_case)
    if failures:
        print("\n".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
