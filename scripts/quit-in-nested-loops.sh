#!/usr/bin/env bash
# Sends SIGTERM to the program while a sheet's menu or a file panel's question is open, and checks
# that it quits through its quit path with every switch on. Runs under a virtual display with a
# private session bus and the accessibility bus, through which the script works the program.
# Usage: scripts/quit-in-nested-loops.sh <program>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
xvfb-run -a -s "-screen 0 1512x982x24" dbus-run-session -- \
  /usr/bin/python3 "$root/scripts/quit_in_nested_loops.py" "$@" 2> >(grep -v "dbus-daemon" >&2) \
  | grep -v "^SpiRegistry daemon"
