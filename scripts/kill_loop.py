#!/usr/bin/env python3
"""Kills the built program at random moments, over and over, on one virtual Mac home.

Each round may first change positions through the settings file, starts the program, launches or
quits an application through the scenario file while it runs, and SIGKILLs it at a random moment
between 0 and 3 seconds. After every round: settings.json parses and holds the positions last
written (the program never invents one), and the recovery journal parses. After the last round a
clean start and quit must leave every menu bar switch on and the journal empty.

Usage: scripts/kill_loop.py <rounds> [program] [--seed N]
"""
import argparse
import json
import os
import plistlib
import random
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MANAGED = ["com.clouddock.mac", "com.clipnest.app", "io.tomatotimer.mac", "com.snapgrid.app", "net.quickjot.app"]
POSITIONS = ["显示", "收纳", "隐藏"]
KNOWN = ["app.skycast.weather", "com.clipnest.app", "com.clouddock.mac", "com.dropdeck.helper", "com.linguabar.translator",
         "com.netpulse.menubar", "com.powerpeek.mac", "com.safetunnel.client", "com.snapgrid.app", "fm.tunetray.player",
         "io.tomatotimer.mac", "net.quickjot.app"]


class Home:
    def __init__(self, data):
        self.home = os.path.join(data, "lilanbao", "virtual-mac")
        self.support = os.path.join(self.home, "Library", "Application Support", "理栏宝")
        self.settings = os.path.join(self.support, "settings.json")
        self.journal = os.path.join(self.support, "visibility-recovery.json")
        self.scenario = os.path.join(self.home, "virtual-mac-scenario.json")
        self.preferences = os.path.join(self.home, "Library", "Group Containers", "group.com.apple.controlcenter", "Library",
                                        "Preferences", "group.com.apple.controlcenter.plist")
        os.makedirs(self.support, exist_ok=True)

    def write_settings(self, sections, organization=None):
        profile = {"id": "P", "name": "默认配置", "sections": sections}
        if organization is not None:
            profile["organization"] = organization
        document = {"version": 1, "activeID": "P",
                    "profiles": [profile],
                    "additions": {"catalog": {"seeded": True, "knownBundles": KNOWN, "pending": {}}, "newIconPolicy": "show",
                                  "scenes": {"enabled": False, "manuallyPaused": False}, "onboardingComplete": True}}
        temporary = self.settings + ".kill-loop"
        with open(temporary, "w", encoding="utf-8") as f:
            json.dump(document, f, ensure_ascii=False)
        os.replace(temporary, self.settings)

    def read_settings(self):
        with open(self.settings, encoding="utf-8") as f:
            return json.load(f)

    def switched_off(self):
        """Bundle identifiers whose menu bar switch is off in the Control Center preference file."""
        with open(self.preferences, "rb") as f:
            root = plistlib.load(f)
        pairs = plistlib.loads(root["trackedApplications"])
        off = set()
        for identity, state in zip(pairs[0::2], pairs[1::2]):
            identity = identity.get("location", identity)
            bundle = identity.get("bundle", {}).get("_0")
            if bundle and not state.get("isAllowed", True):
                off.add(bundle)
        return off

    def lay_out_and_grant(self, program, environment):
        """A first start lays out the virtual Mac; then the access grant a person gives once."""
        process = start(program, environment)
        for _ in range(100):
            if os.path.exists(self.preferences):
                break
            time.sleep(0.1)
        time.sleep(1)
        process.kill()
        process.wait()
        with open(os.path.join(self.support, "menu-bar-access.bookmark"), "w") as f:
            f.write(f"lilanbao-virtual-bookmark\n{self.preferences}\n{os.stat(self.preferences).st_ino}\n")

    def edit_scenario(self, change):
        with open(self.scenario, encoding="utf-8") as f:
            scenario = json.load(f)
        change(scenario)
        temporary = self.scenario + ".kill-loop"
        with open(temporary, "w", encoding="utf-8") as f:
            json.dump(scenario, f, ensure_ascii=False, indent=2)
        os.replace(temporary, self.scenario)


def poll(condition, seconds):
    """Whether `condition` came to hold within `seconds`, looking ten times a second."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return False


def start(program, environment):
    return subprocess.Popen([program], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("rounds", type=int)
    parser.add_argument("program", nargs="?", default=os.path.join(ROOT, "build", "ci", "理栏宝.app", "Contents", "MacOS", "lilanbao"))
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    rng = random.Random(args.seed)
    data = tempfile.mkdtemp(prefix="lilanbao-kill-loop-")
    home = Home(data)
    environment = dict(os.environ, XDG_DATA_HOME=data, QT_QPA_PLATFORM="offscreen")
    print(f"kill loop: {args.rounds} rounds, seed {args.seed}, home {home.home}")

    sections = {bundle: "收纳" for bundle in MANAGED[:2]}
    home.write_settings(sections)
    home.lay_out_and_grant(args.program, environment)

    failures = []
    ever_off = set()
    for round_number in range(1, args.rounds + 1):
        if rng.random() < 0.5:
            # The first application stays collected, so every start has a switch to turn off.
            for bundle in rng.sample(MANAGED[1:], 2):
                sections[bundle] = rng.choice(POSITIONS)
            home.write_settings(sections)
        process = start(args.program, environment)
        moment = rng.uniform(0, 3)
        if rng.random() < 0.5:
            time.sleep(moment / 2)
            target = rng.choice(["clouddock", "clipnest", "tomatotimer"])
            home.edit_scenario(lambda s: [a.update(running=not a.get("running", True))
                                          for a in s["applications"] if a.get("id") == target])
            time.sleep(moment / 2)
        else:
            time.sleep(moment)
        process.send_signal(signal.SIGKILL)
        process.wait()
        problems = []
        try:
            with open(home.settings, encoding="utf-8") as f:
                document = json.load(f)
            profile = next(p for p in document["profiles"] if p["id"] == document["activeID"])
            if profile["sections"] != sections:
                problems.append(f"settings.json holds positions never written: {profile['sections']}")
        except (OSError, ValueError, KeyError, StopIteration) as error:
            problems.append(f"settings.json does not read: {error!r}")
        if os.path.exists(home.journal):
            try:
                with open(home.journal, encoding="utf-8") as f:
                    journal = json.load(f)
                if not isinstance(journal, list) or not all(isinstance(b, str) for b in journal):
                    problems.append(f"the journal is no list of identifiers: {journal!r}")
            except (OSError, ValueError) as error:
                problems.append(f"the journal does not read: {error!r}")
        try:
            ever_off |= home.switched_off()
        except (OSError, ValueError, KeyError, plistlib.InvalidFileException) as error:
            problems.append(f"the preference file does not read: {error!r}")
        for problem in problems:
            failures.append(f"round {round_number} (killed after {moment:.2f} s): {problem}")
        if round_number % 10 == 0 or problems:
            print(f"round {round_number}: {'ok' if not problems else '; '.join(problems)}", flush=True)

    # Every application back in the scenario, then one clean start and quit.
    home.edit_scenario(lambda s: [a.update(running=True) for a in s["applications"]])
    process = start(args.program, environment)
    time.sleep(5)
    ever_off |= home.switched_off()
    if MANAGED[0] not in ever_off:
        failures.append(f"the clean start never switched {MANAGED[0]} off")
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        failures.append("the clean start did not quit on SIGTERM")
    still_off = home.switched_off()
    if still_off:
        failures.append(f"after the final quit these switches are still off: {sorted(still_off)}")
    try:
        with open(home.journal, encoding="utf-8") as f:
            if json.load(f) != []:
                failures.append("after the final quit the journal is not []")
    except (OSError, ValueError) as error:
        failures.append(f"after the final quit the journal does not read: {error!r}")

    print(f"switches the program turned off at some point: {len(ever_off)} ({', '.join(sorted(ever_off))})")
    if failures:
        print(f"{len(failures)} failures:")
        for failure in failures:
            print("  " + failure)
        print(f"the home is kept for a look: {data}")
        return 1
    subprocess.run(["rm", "-rf", data])
    print(f"kill loop: {args.rounds} rounds, every check held; after the final quit every switch is on and the journal is []")
    return 0


if __name__ == "__main__":
    sys.exit(main())
