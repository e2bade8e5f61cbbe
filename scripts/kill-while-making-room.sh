#!/usr/bin/env bash
# Kills the program while it has switched icons off to make room for one that does not fit, and
# checks that the next start switches them on again. Runs under a virtual display with a private
# session bus and the accessibility bus, through which the script works the program.
# Usage: scripts/kill-while-making-room.sh <program> [rounds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
xvfb-run -a -s "-screen 0 1512x982x24" dbus-run-session -- \
  /usr/bin/python3 "$root/scripts/kill_while_making_room.py" "$@" 2> >(grep -v "dbus-daemon" >&2) \
  | grep -v "^SpiRegistry daemon"
