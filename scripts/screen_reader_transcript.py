#!/usr/bin/python3
"""Works the program from the keyboard with Orca running and checks what Orca said.

Needs a display and a session bus (scripts/screen-reader-transcript.sh provides them). Starts the
accessibility bus, Orca with a private settings folder and a debug log, and the program on a
virtual Mac home with three icons collected and one hidden. Keys go through XTEST (xdotool) to
the window that has the keyboard. For each task the lines Orca spoke are read from its debug log
("SPEECH OUTPUT") and printed; the task fails when an expected phrase is missing.
Usage: screen_reader_transcript.py <program>
"""
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kill_loop import Home  # noqa: E402

SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'")


class Orca:
    def __init__(self, data):
        self.log = os.path.join(data, "orca.debug")
        self.read = 0
        prefs = os.path.join(data, "orca")
        os.makedirs(prefs, exist_ok=True)
        self.process = subprocess.Popen(["orca", "-u", prefs, f"--debug-file={self.log}"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def spoken(self):
        """What Orca said since the last call."""
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8", errors="replace") as f:
            f.seek(self.read)
            text = f.read()
            self.read = f.tell()
        return [m.group(1) for m in SPOKEN.finditer(text)]

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()


def keys(*names, pause=0.7):
    for name in names:
        subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)
        time.sleep(pause)


def settle(orca, seconds=1.5):
    """Waits until Orca has been quiet for a while; what it said meanwhile."""
    said = []
    quiet_since = time.monotonic()
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and time.monotonic() - quiet_since < seconds:
        time.sleep(0.2)
        new = orca.spoken()
        if new:
            said += new
            quiet_since = time.monotonic()
    return said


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
    faults = []
    transcript = []

    def task(name, expected, *pressed):
        if pressed:
            keys(*pressed)
        said = settle(orca)
        transcript.append((name, pressed, said))
        heard = " ".join(said)
        for phrase in expected:
            if phrase not in heard:
                faults.append(f"{name}: “{phrase}” was not said (said: {said})")

    try:
        time.sleep(5)
        window = subprocess.run(["xdotool", "search", "--name", "^理栏宝设置$"], capture_output=True,
                                text=True).stdout.split()
        if not window:
            raise SystemExit("screen-reader-transcript: the settings window did not appear")
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], check=False)
        settle(orca)
        # Shift-Tab from the list reaches the search field, then the filter tabs and the popups above.
        task("the list, as the window opens", ["应用列表"])
        task("a row of the list", ["，收纳"], "Down")
        task("the row's position popup opened and a position taken", ["已将"], "space", "Down", "Return")
        task("the search field", ["搜索应用或图标"], "shift+Tab")
        task("the filter tabs", ["已隐藏"], "shift+Tab")
        task("another filter tab chosen", ["全部图标"], "Left", "Left", "Left", "space")
        for _ in range(12):
            keys("shift+Tab", pause=0.3)
            said = settle(orca, 1.0)
            transcript.append(("Shift-Tab", ("shift+Tab",), said))
            if any("当前配置" in line for line in said):
                break
        heard = " ".join(said)
        if "默认配置" not in heard:
            faults.append(f"the profile popup: its value 默认配置 was not said (said: {said})")
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
        orca.stop()
        bus.terminate()
    for name, pressed, said in transcript:
        keys_text = " ".join(pressed) if pressed else "—"
        print(f"- {name} [{keys_text}]")
        for line in said:
            print(f"    “{line}”")
    if faults:
        print("\n".join(["", "FAULTS:"] + faults), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
