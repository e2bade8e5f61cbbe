#!/usr/bin/env bash
# Tightens the virtual Mac's menu bar spacing through the program beside a camera housing, reopens
# the applications it names, checks that every icon then fits and opens, and that 恢复系统默认 and a
# log out and in bring the first layout back. Runs under a virtual display with a private session
# bus and the accessibility bus, through which the script works the program.
# Usage: scripts/menu-bar-spacing.sh <program>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
xvfb-run -a -s "-screen 0 1512x982x24" dbus-run-session -- \
  /usr/bin/python3 "$root/scripts/menu_bar_spacing.py" "$@" 2> >(grep -v "dbus-daemon" >&2) \
  | grep -v "^SpiRegistry daemon"
