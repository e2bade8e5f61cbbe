#!/usr/bin/env python3
"""Start time of the built program against a bare Qt program, side by side in one run.

The program starts as a returning user (settings and the access grant in place, window hidden) and
counts as started when the virtual Mac's status file shows its own status item; the status file is
written 0.2 s after the menu bar changed, which is taken off. The bare program counts as started
when it has painted its one label. Starts alternate, so both meet the same machine load; the
medians and their ratio are printed, with the libraries each maps.

Usage: bench/start_ratio.py <program> <bare program> [starts]   (default 9 each)
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "scripts"))
from kill_loop import Home  # noqa: E402  (the kill loop's virtual Mac home)

STATUS_COALESCING = 0.2  # seconds the virtual Mac waits before writing its status file


def mapped_libraries(pid):
    with open(f"/proc/{pid}/maps") as maps:
        return len({line.split()[-1] for line in maps if ".so" in line.split()[-1]})


def program_start(program, home, environment):
    status = os.path.join(home.home, "virtual-mac-status.json")
    if os.path.exists(status):
        os.remove(status)
    began = time.perf_counter()
    process = subprocess.Popen([program], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seen = None
    while time.perf_counter() - began < 20:
        try:
            with open(status, encoding="utf-8") as f:
                if any(item.get("own") for item in json.load(f)["menuBar"]):
                    seen = time.perf_counter() - began - STATUS_COALESCING
                    break
        except (OSError, ValueError, KeyError):
            pass
        time.sleep(0.002)
    libraries = mapped_libraries(process.pid)
    process.terminate()
    process.wait(timeout=20)
    if seen is None:
        raise SystemExit("the program's status item never appeared")
    return seen, libraries


def bare_start(bare, environment):
    began = time.perf_counter()
    process = subprocess.Popen([bare], env=environment, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = process.stdout.readline()
    took = time.perf_counter() - began
    libraries = mapped_libraries(process.pid) if process.poll() is None else 0
    process.wait(timeout=20)
    if line.strip() != "painted":
        raise SystemExit("the bare program did not paint")
    return took, libraries


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    program, bare = sys.argv[1], sys.argv[2]
    starts = int(sys.argv[3]) if len(sys.argv) > 3 else 9
    data = tempfile.mkdtemp(prefix="start-ratio-")
    environment = dict(os.environ, XDG_DATA_HOME=data, QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "offscreen"))
    home = Home(data)
    home.lay_out_and_grant(program, environment)
    home.write_settings({"com.clouddock.mac": "收纳", "com.clipnest.app": "收纳"})
    program_start(program, home, environment)  # a first start to warm the caches alike
    bare_start(bare, environment)
    ours, theirs = [], []
    libraries = {}
    for _ in range(starts):
        took, libraries["program"] = program_start(program, home, environment)
        ours.append(took)
        took, count = bare_start(bare, environment)
        libraries["bare"] = count or libraries.get("bare", 0)
        theirs.append(took)
    program_median = statistics.median(ours) * 1000
    bare_median = statistics.median(theirs) * 1000
    print(f"program: median {program_median:.1f} ms (of {starts}; {min(ours) * 1000:.1f}–{max(ours) * 1000:.1f}), "
          f"{libraries['program']} mapped libraries")
    print(f"bare Qt: median {bare_median:.1f} ms (of {starts}; {min(theirs) * 1000:.1f}–{max(theirs) * 1000:.1f}), "
          f"{libraries['bare']} mapped libraries")
    print(f"ratio:   {program_median / bare_median:.2f}")


if __name__ == "__main__":
    main()
