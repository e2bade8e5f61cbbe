#!/usr/bin/python3
"""Reads the running program as a screen reader does: through AT-SPI, the Linux accessibility bus.

Starts the built program on a virtual Mac home with a few icons collected and one hidden, then
prints the settings window, the virtual Mac's menu bar strip, the program's status item menu, the
About window (opened from that menu) and the drawer (opened by pressing the status item), all
through AT-SPI, as a screen reader user would; then it works the group editor, the batch sheet and a
settings row purely through AT-SPI actions (Press to open a popup, Toggle on an option and a check
box) and reads back what was saved. With --check it also fails (exit status 1) on what
would leave such a user stuck: a control without a name, a list row whose controls are not under
it, the program's status item missing from the strip, a drawer that opens without the focus in
it, a status line that changes unheard, a child its parent does not list, the program ending, a
sanitizer report.

Needs a display, a session bus and the accessibility bus: scripts/accessibility-tree.sh provides
them. Usage: accessibility_tree.py <program> [--check]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

warnings.filterwarnings("ignore", category=DeprecationWarning)  # Atspi.Action names, still the way in 2.46
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kill_loop import Home  # noqa: E402

INTERACTIVE = {"push button", "toggle button", "check box", "radio button", "combo box", "menu item", "text", "list item",
               "page tab", "slider", "spin button"}
STATES = [(Atspi.StateType.FOCUSED, "有焦点"), (Atspi.StateType.CHECKED, "已勾选"), (Atspi.StateType.SELECTED, "已选中")]


def wait_for(find, seconds=20.0, what="something"):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        pump(0.1)
    raise SystemExit(f"accessibility-tree: timed out waiting for {what}")


def pump(seconds):
    """Runs the GLib loop for a while, so events arrive."""
    loop = GLib.MainLoop()
    GLib.timeout_add(int(seconds * 1000), loop.quit)
    loop.run()


def children(node):
    try:
        return [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:
        return []


def showing(node):
    states = node.get_state_set()
    return states.contains(Atspi.StateType.SHOWING) or states.contains(Atspi.StateType.VISIBLE)


def find(node, test, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if test(node):
            return node
    except GLib.Error:
        return None
    for child in children(node):
        found = find(child, test, depth + 1)
        if found:
            return found
    return None


def find_all(node, test, depth=0, found=None):
    found = [] if found is None else found
    if node is None or depth > 40:
        return found
    try:
        if test(node):
            found.append(node)
    except GLib.Error:
        return found
    for child in children(node):
        find_all(child, test, depth + 1, found)
    return found


def label_of(node):
    """The name a screen reader speaks for a control: a combo box's labelling label, else its name."""
    if node.get_role_name() == "combo box":
        for relation in node.get_relation_set():
            if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY and relation.get_n_targets():
                return relation.get_target(0).get_name()
        return ""
    return node.get_name()


def actions(node):
    try:
        return [node.get_action_name(i) for i in range(node.get_n_actions())]
    except (GLib.Error, AttributeError):
        return []


def line(node):
    role = node.get_role_name()
    text = f"{role} “{label_of(node)}”"
    if role == "combo box":
        text += f" = {node.get_name()}"
    description = node.get_description()
    if description and description != node.get_name():
        text += f" — {description}"
    states = node.get_state_set()
    flags = [word for state, word in STATES if states.contains(state)]
    if role in INTERACTIVE and not states.contains(Atspi.StateType.ENABLED):
        flags.append("不可用")
    if flags:
        text += f" [{'，'.join(flags)}]"
    names = actions(node)
    if names and role in INTERACTIVE:
        text += f" ⟨{', '.join(names)}⟩"
    return text


def render(node, depth=0, out=None):
    """The tree under `node` as a screen reader walks it: what is shown, roles and names."""
    out = [] if out is None else out
    if depth > 40 or not showing(node):
        return out
    role = node.get_role_name()
    # Unnamed containers are read through; their content is what matters.
    if not (role in {"filler", "panel"} and not node.get_name()) or depth == 0:
        out.append("  " * depth + "- " + line(node))
        depth += 1
    if role == "combo box":
        return out  # its drop-down list is read only when opened
    for child in children(node):
        render(child, depth, out)
    return out


def press(node, action="Press"):
    names = actions(node)
    if action not in names:
        raise SystemExit(f"accessibility-tree: “{node.get_name()}” has no {action} action ({names})")
    node.do_action(names.index(action))


def popup_menus():
    """Pop-up menus as they show, heard as a screen reader hears them; a node may be gone by the time
    its event is read."""
    menus = []

    def hear(event):
        try:
            if event.source.get_role_name() == "popup menu":
                menus.append(event.source)
        except GLib.Error:
            pass

    watch = Atspi.EventListener.new(hear)
    watch.register("object:state-changed:showing")
    return menus, watch


def menu_entry(menus, title, what):
    def entry():
        for menu in menus:
            try:
                found = find(menu, lambda n: n.get_role_name() in {"menu item", "check menu item"} and n.get_name() == title)
            except GLib.Error:
                found = None
            if found:
                return found
        return None
    return wait_for(entry, seconds=10, what=what)


def choose_from_menu(opener, title):
    """Opens a menu by pressing `opener` and presses its entry `title`."""
    menus, watch = popup_menus()
    press(opener)
    entry = menu_entry(menus, title, f"the menu entry {title}")
    watch.deregister("object:state-changed:showing")
    press(entry)


def unnamed_controls(window):
    faults = []
    for node in find_all(window, lambda n: n.get_role_name() in INTERACTIVE and showing(n)):
        if not label_of(node).strip() and node.get_role_name() != "text":
            faults.append(f"{node.get_role_name()} without a name under “{node.get_parent().get_name()}”")
    return faults


def controls_outside(window):
    """Controls that claim to be showing while they lie outside their window, as scrolled-out rows would."""
    def box(node):
        extents = node.get_extents(Atspi.CoordType.SCREEN)
        return extents.x, extents.y, extents.x + extents.width, extents.y + extents.height

    left, top, right, bottom = box(window)
    faults = []

    def walk(node, depth=0):
        if depth > 40:
            return
        try:
            role = node.get_role_name()
            if role in INTERACTIVE and node.get_state_set().contains(Atspi.StateType.SHOWING):
                x0, y0, x1, y1 = box(node)
                if x1 <= left or x0 >= right or y1 <= top or y0 >= bottom:
                    faults.append(f"{role} “{label_of(node)}” says it is showing at {x0},{y0}, outside its window")
        except GLib.Error:
            return
        if role == "combo box":
            return  # its drop-down list is read only when opened
        for child in children(node):
            walk(child, depth + 1)

    walk(window)
    return faults


def check_rows(window, faults):
    rows = find(window, lambda n: n.get_role_name() == "list" and n.get_name() == "应用列表")
    if rows is None:
        faults.append("the item list is not a list named 应用列表")
        return
    items = [n for n in children(rows) if n.get_role_name() == "list item"]
    if not items:
        faults.append("the item list has no rows")
    for item in items:
        owner = item.get_name().split("，")[0]
        popups = find_all(item, lambda n: n.get_role_name() == "combo box")
        if not popups or label_of(popups[0]) != f"设置{owner}的位置":
            faults.append(f"row “{owner}”: no position popup named 设置{owner}的位置 under it")
        if find(item, lambda n: n.get_role_name() == "push button" and n.get_name() == f"删除 {owner}") is None:
            faults.append(f"row “{owner}”: no 删除 {owner} button under it")


def text_of(node):
    """What a screen reader reads as a control's value: its text interface (Orca drops a combo box's name)."""
    try:
        return node.get_text(0, -1)
    except (GLib.Error, AttributeError, TypeError):
        return None


def gone(node):
    """Whether the control behind `node` no longer exists (a row rebuilt after a choice)."""
    try:
        return node.get_state_set().contains(Atspi.StateType.DEFUNCT) or node.get_role_name() in ("", "invalid")
    except GLib.Error:
        return True


def choose_option(app, popup, option, faults, what):
    """Opens `popup` with its Press action and takes `option` with the option's Toggle, as a screen reader does.
    The popup must tell that it expanded and, after the choice, that it collapsed: a reader that keeps the
    states it has seen (Orca does) otherwise calls an open popup collapsed."""
    told = []

    focused = []

    def hear_focus(event):
        try:
            if event.detail1 and event.source.get_role_name() in ("list item", "table cell"):
                focused.append(event.source.get_name())
        except GLib.Error:
            pass  # a node already gone by the time its event is read

    # Only popups tell these; the popup may be gone by the time its last event is read.
    listener = Atspi.EventListener.new(lambda event: told.append((event.type.split(":")[-1], event.detail1)))
    listener.register("object:state-changed:expanded")
    listener.register("object:state-changed:collapsed")
    focus_listener = Atspi.EventListener.new(hear_focus)
    focus_listener.register("object:state-changed:focused")
    value = text_of(popup)
    press(popup)
    if not wait_until(lambda: ("expanded", 1) in told, 5):
        faults.append(f"{what}: the popup opened without telling it expanded (told {told})")
    # The option it opens on takes the focus, so its value is heard as the menu opens.
    if not wait_until(lambda: value in focused, 5):
        faults.append(f"{what}: the popup opened without its value, {value}, taking the focus (focused {focused})")
    focus_listener.deregister("object:state-changed:focused")
    try:
        entry = wait_for(lambda: find(popup, lambda n: n.get_role_name() in ("list item", "table cell", "menu item")
                                      and n.get_name() == option and showing(n)), seconds=5, what=f"{what}: option {option}")
    except SystemExit as error:
        faults.append(str(error))
        return False
    press(entry, "Toggle")
    if not wait_until(lambda: text_of(popup) == option, 5):
        faults.append(f"{what}: choosing {option} through Toggle left the value “{text_of(popup)}”")
        return False
    if not wait_until(lambda: ("collapsed", 1) in told or gone(popup), 5):
        faults.append(f"{what}: the popup closed without telling it collapsed (told {told})")
    listener.deregister("object:state-changed:expanded")
    listener.deregister("object:state-changed:collapsed")
    return True


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            if condition():
                return True
        except GLib.Error:
            pass
        pump(0.1)
    return False


def organize(app, window, entry_name, title):
    """Opens a sheet from the settings window's 整理… menu through AT-SPI; the sheet's node."""
    menus = []
    watch = Atspi.EventListener.new(lambda event: menus.append(event.source)
                                    if event.source.get_role_name() == "popup menu" else None)
    watch.register("object:state-changed:showing")
    press(find(window, lambda n: n.get_role_name() == "push button" and n.get_name() == "整理…"))
    entry = wait_for(lambda: next((item for menu in menus for item in [find(
        menu, lambda n: n.get_role_name() == "menu item" and n.get_name() == entry_name)] if item), None),
        seconds=10, what=f"{entry_name} in the 整理… menu")
    watch.deregister("object:state-changed:showing")
    press(entry)
    return wait_for(lambda: find(app, lambda n: n.get_role_name() in ("dialog", "frame") and n.get_name() == title
                                 and showing(n)), seconds=10, what=f"the sheet {title}")


def control(sheet, role, name):
    return find(sheet, lambda n: n.get_role_name() == role and label_of(n) == name)


def check_sheets(app, window, home, faults):
    """Works the group editor, the batch sheet and a settings row purely through AT-SPI actions, and reads
    back what was saved."""
    editor = organize(app, window, "编辑收纳分组…", "编辑收纳分组")
    print("\n## 编辑收纳分组\n")
    print("\n".join(render(editor)))
    tab = find(editor, lambda n: n.get_role_name() in ("push button", "toggle button", "page tab", "check box",
                                                       "radio button") and n.get_name() == "未分组")
    press(tab, "Toggle" if "Toggle" in actions(tab) else "Press")
    pump(0.5)
    print("\n## 编辑收纳分组（未分组）\n")
    print("\n".join(render(editor)))
    faults += unnamed_controls(editor)
    for owner in ("ClipNest", "CloudDock", "番茄钟"):
        if control(editor, "combo box", f"{owner}的分组") is None:
            faults.append(f"group editor: no popup named {owner}的分组")
    clipnest = control(editor, "combo box", "ClipNest的分组")
    if clipnest is not None:
        choose_option(app, clipnest, "音乐", faults, "group editor")
    press(find(editor, lambda n: n.get_role_name() == "push button" and n.get_name() == "完成"))
    wait_until(lambda: not showing(editor), 5)
    organization = home.read_settings()["profiles"][0].get("organization", {})
    if organization.get("memberships", {}).get("com.clipnest.app") != "music":
        faults.append(f"group editor: ClipNest's group chosen over AT-SPI was not saved ({organization})")

    batch = organize(app, window, "批量整理…", "批量整理菜单栏")
    print("\n## 批量整理菜单栏\n")
    print("\n".join(render(batch)))
    faults += unnamed_controls(batch)
    rows = find(batch, lambda n: n.get_role_name() == "list" and n.get_name() == "应用")
    if rows is None:
        faults.append("batch sheet: its rows are not a list named 应用")
    for owner in ("ClipNest", "CloudDock", "番茄钟", "SnapGrid"):
        if control(batch, "check box", f"选择 {owner}") is None or control(batch, "combo box", f"批量整理 {owner}的位置") is None:
            faults.append(f"batch sheet: row {owner} has no check box or position popup in the tree")
    own = control(batch, "combo box", "批量整理 ClipNest的位置")
    if own is not None:
        choose_option(app, own, "显示", faults, "batch sheet row")
    for owner in ("CloudDock", "番茄钟"):
        box = control(batch, "check box", f"选择 {owner}")
        if box is not None:
            press(box, "Toggle")
    bulk = control(batch, "combo box", "批量设置位置")
    if bulk is not None:
        choose_option(app, bulk, "隐藏", faults, "batch sheet")
    press(find(batch, lambda n: n.get_role_name() == "push button" and n.get_name() == "设置"))
    pump(0.3)
    press(find(batch, lambda n: n.get_role_name() == "push button" and n.get_name() == "应用更改"))
    wait_until(lambda: not showing(batch), 5)
    sections = home.read_settings()["profiles"][0]["sections"]
    wanted = {"com.clipnest.app": "显示", "com.clouddock.mac": "隐藏", "io.tomatotimer.mac": "隐藏"}
    if any(sections.get(bundle) != position for bundle, position in wanted.items()):
        faults.append(f"batch sheet: what was chosen over AT-SPI was not saved ({sections})")

    # A settings row's popup: its value is read, a choice made through actions is saved, the row reads it.
    # The filter is a page tab list: choosing a tab is heard on it and on the tab it replaces.
    every = find(window, lambda n: n.get_name() == "全部图标" and n.get_role_name() == "page tab")
    if every is None:
        faults.append("settings window: the filter 全部图标 is not a page tab")
        every = find(window, lambda n: n.get_name() == "全部图标" and n.get_role_name() in ("check box", "radio button"))
    selections = []

    def hear_selection(event):
        try:
            selections.append((event.source.get_name(), event.detail1))
        except GLib.Error:
            pass

    heard = Atspi.EventListener.new(hear_selection)
    heard.register("object:state-changed:selected")
    press(every, "Toggle" if "Toggle" in actions(every) else "Press")
    wait_until(lambda: ("全部图标", 1) in selections and any(name != "全部图标" and on == 0 for name, on in selections), 3)
    heard.deregister("object:state-changed:selected")
    if ("全部图标", 1) not in selections or not any(name != "全部图标" and on == 0 for name, on in selections):
        faults.append(f"settings window: choosing the filter 全部图标 was not heard on both tabs ({selections})")
    popup = wait_for(lambda: control(window, "combo box", "设置SnapGrid的位置"), seconds=10, what="SnapGrid's row")
    if text_of(popup) != "隐藏":
        faults.append(f"settings list: SnapGrid's popup reads “{text_of(popup)}”, not 隐藏")
    said = []

    def hear_notification(event):
        try:
            if event.source.get_role_name() == "notification" and event.detail1:
                said.append(event.source.get_name())
        except GLib.Error:
            pass

    notifications = Atspi.EventListener.new(hear_notification)
    notifications.register("object:state-changed:showing")
    choose_option(app, popup, "收纳", faults, "settings list")
    if not wait_until(lambda: any(text.startswith("已将“SnapGrid”设为收纳，") for text in said), 5):
        faults.append(f"settings list: choosing a position was not said (heard {said})")
    notifications.deregister("object:state-changed:showing")
    if not wait_until(lambda: home.read_settings()["profiles"][0]["sections"].get("com.snapgrid.app") == "收纳", 5):
        faults.append("settings list: the position chosen over AT-SPI was not saved")
    if not wait_until(lambda: find(window, lambda n: n.get_role_name() == "list item" and n.get_name().startswith("SnapGrid，收纳")), 5):
        faults.append("settings list: SnapGrid's row does not read its new position")


def add_collected_applications(home, count):
    """More collected applications than the settings list shows at once, so some rows are scrolled out."""
    extras = [(f"filler{n:02}", f"net.filler.app{n:02}", f"填充应用{n:02}") for n in range(count)]

    def with_extras(scenario):
        model = next(a for a in scenario["applications"] if a["bundleIdentifier"] == "com.clouddock.mac")
        for identifier, bundle, name in extras:
            application = json.loads(json.dumps(model))
            application.update(id=identifier, bundleIdentifier=bundle, name=name, bundlePath=f"Applications/{name}.app",
                               executableName=identifier)
            application["items"][0].update(identifier=f"{identifier}Status", label=name)
            scenario["applications"].append(application)

    home.edit_scenario(with_extras)
    settings = home.read_settings()
    settings["profiles"][0]["sections"].update({bundle: "收纳" for _, bundle, _ in extras})
    settings["additions"]["catalog"]["knownBundles"] += [bundle for _, bundle, _ in extras]
    with open(home.settings, "w", encoding="utf-8") as f:
        json.dump(settings, f, ensure_ascii=False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()

    data = tempfile.mkdtemp(prefix="lilanbao-accessibility-")
    home = Home(data)
    home.write_settings({"com.clouddock.mac": "收纳", "com.clipnest.app": "收纳", "io.tomatotimer.mac": "收纳",
                         "com.snapgrid.app": "隐藏"},
                        organization={"groups": [{"id": "tools", "name": "工具"}, {"id": "music", "name": "音乐"}],
                                      "memberships": {}})
    # The accessibility bus is up before the program looks for it.
    desktop = Atspi.get_desktop(0)
    desktop.get_child_count()
    quiet = dict(os.environ, XDG_DATA_HOME=data, QT_QPA_PLATFORM="offscreen")
    home.lay_out_and_grant(args.program, quiet)
    add_collected_applications(home, 16)
    environment = dict(os.environ, XDG_DATA_HOME=data, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    # What the program prints goes to a file: under the sanitizers a fault while its trees are read
    # shows there.
    log = open(os.path.join(data, "program.log"), "w+", encoding="utf-8", errors="replace")
    process = subprocess.Popen([args.program, "--show-window"], env=environment, stdout=log, stderr=log)
    faults = []
    try:
        app = wait_for(lambda: next((a for a in children(desktop) if a.get_name() == "理栏宝"), None), what="the program")
        window = wait_for(lambda: find(app, lambda n: n.get_role_name() == "frame" and n.get_name() == "理栏宝设置"),
                          what="the settings window")
        wait_for(lambda: find(window, lambda n: n.get_role_name() == "list item"), what="the list's rows")
        pump(0.5)
        print("## 设置窗口\n")
        print("\n".join(render(window)))

        strip = wait_for(lambda: find(app, lambda n: n.get_role_name() == "menu bar"), what="the menu bar strip")
        print("\n## 虚拟 Mac 菜单栏\n")
        print("\n".join(render(strip)))

        heard = []
        def hear(event):
            try:
                heard.append((event.type, event.source.get_role_name()))
            except GLib.Error:
                pass  # a node already gone by the time its event is read

        listener = Atspi.EventListener.new(hear)
        listener.register("object:property-change:accessible-name")
        refresh = find(window, lambda n: n.get_role_name() == "push button" and n.get_name() == "刷新图标")
        press(refresh)
        pump(1.5)
        if ("object:property-change:accessible-name", "status bar") not in heard:
            faults.append(f"a new status line was not heard (heard {heard})")

        # The program's status item, not its application menu's title of the same name.
        own = find(strip, lambda n: n.get_role_name() == "menu item" and n.get_name() == "理栏宝" and "ShowMenu" in actions(n))
        if own is None:
            faults.append("the program's status item is not in the strip")
        else:
            # The About window from the item's menu; its tree is read for a while after it opens.
            menus = []
            watch = Atspi.EventListener.new(lambda event: menus.append(event.source)
                                            if event.source.get_role_name() == "popup menu" else None)
            # A screen reader learns of a pop-up menu as it shows, and finds it among the application's children.
            watch.register("object:state-changed:showing")
            press(own, "ShowMenu")
            entry = wait_for(lambda: next((item for menu in menus for item in [find(
                menu, lambda n: n.get_role_name() == "menu item" and n.get_name() == "关于理栏宝…")] if item), None),
                seconds=10, what="the status item's menu")
            watch.deregister("object:state-changed:showing")
            if not any(child.get_role_name() == "popup menu" and find(child, lambda n: n.get_name() == "关于理栏宝…")
                       for child in children(app)):
                faults.append("the status item's open menu is not among the application's children")
            print("\n## 理栏宝的菜单\n")
            print("\n".join(render(menus[-1])))
            press(entry)
            about = wait_for(lambda: find(app, lambda n: n.get_name() == "关于理栏宝" and n.get_role_name() == "frame"
                                          and showing(n)), seconds=10, what="the About window")
            for _ in range(4):
                pump(1.0)
                about_lines = render(about)
            print("\n## 关于理栏宝\n")
            print("\n".join(about_lines))
            faults += unnamed_controls(about)

            press(own)
            drawer = wait_for(lambda: find(app, lambda n: n.get_role_name() == "frame" and n.get_name() == "收纳的菜单栏项目"
                                           and showing(n)), seconds=10, what="the drawer")
            pump(0.5)
            print("\n## 收纳栏\n")
            print("\n".join(render(drawer)))
            faults += unnamed_controls(drawer)
            if find(drawer, lambda n: n.get_state_set().contains(Atspi.StateType.FOCUSED)) is None:
                faults.append("the drawer opened without the focus in it")

        faults += unnamed_controls(window)
        faults += controls_outside(window)
        check_rows(window, faults)
        check_sheets(app, window, home, faults)
        if process.poll() is not None:
            faults.append(f"the program ended while its trees were read (status {process.returncode})")
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
    log.seek(0)
    # Qt's complaint about a child its parent does not list marks a control lost to screen readers.
    faults += [f"the program reported: {line.strip()}" for line in log
               if "AddressSanitizer" in line or "runtime error:" in line or "Fix my children" in line]
    log.close()
    if args.check and faults:
        print("\n".join(["", "FAULTS:"] + faults), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
