#!/usr/bin/python3
"""Works the program from the keyboard with Orca running and checks what Orca said.

Needs a display and a session bus (scripts/screen-reader-transcript.sh provides them). Starts the
accessibility bus, Orca with a private settings folder and a debug log, and the program on a
virtual Mac home with three icons collected and one hidden. Keys go through XTEST (xdotool) to
the window that has the keyboard. For each task the lines Orca spoke are read from its debug log
("SPEECH OUTPUT") and printed; the task fails when an expected phrase is missing.
Usage: screen_reader_transcript.py <program>
"""
import datetime
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kill_loop import Home  # noqa: E402

SPOKEN = re.compile(r"^(\d\d):(\d\d):(\d\d\.\d+) - SPEECH OUTPUT: '(.*?)'\{", re.MULTILINE)
# Orca's echo of a key pressed, not what the program says.
ECHO = re.compile(r"^(space|left shift|right shift|tab|return|down|up|left|right) $", re.IGNORECASE)


class Orca:
    def __init__(self, data):
        self.log = os.path.join(data, "orca.debug")
        prefs = os.path.join(data, "orca")
        os.makedirs(prefs, exist_ok=True)
        self.process = subprocess.Popen(["orca", "-u", prefs, f"--debug-file={self.log}"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def spoken(self):
        """Everything Orca said, as (seconds since midnight, text); complete once Orca has stopped, as
        it writes its log in blocks."""
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8", errors="replace") as f:
            text = f.read()
        return [(int(m.group(1)) * 3600 + int(m.group(2)) * 60 + float(m.group(3)), m.group(4).rstrip("."))
                for m in SPOKEN.finditer(text) if not ECHO.match(m.group(4))]

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()


def now():
    moment = datetime.datetime.now()
    return moment.hour * 3600 + moment.minute * 60 + moment.second + moment.microsecond / 1e6


def keys(*names, pause=0.7):
    for name in names:
        subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)
        time.sleep(pause)


def main():
    program = sys.argv[1]
    data = tempfile.mkdtemp(prefix="lilanbao-orca-")
    run = os.path.join(data, "run")
    os.makedirs(run, mode=0o700)
    config = os.path.join(data, "config")
    os.makedirs(os.path.join(config, "speech-dispatcher"))
    with open(os.path.join(config, "speech-dispatcher", "speechd.conf"), "w") as f:
        f.write('AudioOutputMethod "libao"\nDefaultModule dummy\nAddModule "dummy" "sd_dummy" ""\n')
    with open(os.path.join(data, ".libao"), "w") as f:
        f.write("default_driver=null\n")
    os.environ.update(XDG_RUNTIME_DIR=run, XDG_CONFIG_HOME=config, HOME=data)

    home = Home(data)
    home.write_settings({"com.clouddock.mac": "收纳", "com.clipnest.app": "收纳", "io.tomatotimer.mac": "收纳",
                         "com.snapgrid.app": "隐藏"})
    home.lay_out_and_grant(program, dict(os.environ, XDG_DATA_HOME=data, QT_QPA_PLATFORM="offscreen"))

    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    orca = Orca(data)
    time.sleep(4)
    environment = dict(os.environ, XDG_DATA_HOME=data, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    log = open(os.path.join(data, "program.log"), "w")
    process = subprocess.Popen([program, "--show-window"], env=environment, stdout=log, stderr=log)
    # Each task: its name, the keys, what must be said, and when its keys were sent.
    tasks = []

    def task(name, expected, *pressed):
        tasks.append((name, pressed, expected, now()))
        keys(*pressed)
        time.sleep(2.5)

    try:
        # Keys are sent only once the window and its rows are up, as a screen reader reads them.
        import accessibility_tree as tree  # needs the accessibility bus, which is up by now
        desktop = tree.Atspi.get_desktop(0)
        app = tree.wait_for(lambda: next((a for a in tree.children(desktop) if a.get_name() == "理栏宝"), None),
                            seconds=60, what="the program")
        tree.wait_for(lambda: tree.find(app, lambda n: n.get_role_name() == "list item"), seconds=60, what="the list's rows")
        time.sleep(2)
        window = subprocess.run(["xdotool", "search", "--name", "^理栏宝设置$"], capture_output=True,
                                text=True).stdout.split()
        if not window:
            raise SystemExit("screen-reader-transcript: the settings window did not appear")
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], check=False)
        time.sleep(4)
        # From the list: a row, its popup opened and a position taken; then Shift-Tab up through the
        # search field and the filter tabs to the profile popup.
        task("a row of the list", ["，收纳"], "Up")
        task("the row's position popup opened", ["设置", "的位置", "expanded", "收纳"], "space")
        task("a position taken in the open popup", ["隐藏", "已将"], "Down", "Return")
        task("Shift-Tab to the search field", ["搜索应用或图标"], "shift+Tab")
        task("Shift-Tab to the filter tabs", ["page tab"], "shift+Tab")
        task("another filter tab chosen", ["全部图标"], "Left", "Left", "Left", "space")
        task("Shift-Tab to 整理…", ["整理…"], "shift+Tab")
        task("Shift-Tab to 编辑分组…", ["编辑分组…"], "shift+Tab")
        task("Shift-Tab to 配置选项", ["配置选项"], "shift+Tab")
        task("Shift-Tab to the profile popup", ["当前配置", "默认配置"], "shift+Tab")
        # The drawer from the strip's status item, then closed: the keyboard goes back to where it was.
        task("Ctrl-F2 to the menu bar strip", ["菜单栏"], "ctrl+F2")
        task("End, then Left past the system's items to the program's status item", ["理栏宝"], "End", "Left", "Left",
             "Left", "Left", "Left")
        task("Return opens the drawer", ["打开"], "Return")
        task("Escape closes the drawer: the keyboard is back on the strip", ["菜单栏"], "Escape")
        task("Escape leaves the strip; Tab moves on in the settings window", ["配置选项"], "Escape", "Tab")
        # A file panel from 配置选项's menu, cancelled: the keyboard comes back to the settings window.
        task("配置选项's menu, then 导出配置…", ["导出配置"], "space", "Down", "Down", "Down", "Return")
        task("Escape cancels the file panel; Tab moves on in the settings window", ["编辑分组…"], "Escape", "Tab")
        tasks.append(("(end)", (), [], now()))
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
        orca.stop()
        bus.terminate()
    spoken = orca.spoken()
    faults = []
    for (name, pressed, expected, start), (_, _, _, end) in zip(tasks, tasks[1:]):
        said = [text for moment, text in spoken if start <= moment < end]
        print(f"- {name} [{' '.join(pressed)}]")
        for line in said:
            print(f"    “{line}”")
        heard = " ".join(said)
        faults += [f"{name}: “{phrase}” was not said" for phrase in expected if phrase not in heard]
    if faults:
        print("\n".join(["", "FAULTS:"] + faults), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
