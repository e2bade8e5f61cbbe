#!/usr/bin/env bash
# Runs the program under a virtual display with the accessibility bus and prints its settings
# window, the virtual Mac's menu bar strip and the drawer as a screen reader reads them (AT-SPI).
# `--check` also fails on what would leave a screen reader user stuck; the test suite runs it so.
# Usage: scripts/accessibility-tree.sh [--check] [program]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=()
if [ "${1:-}" = "--check" ]; then
  check=(--check)
  shift
fi
program=${1:-}
if [ -z "$program" ]; then
  "$root/scripts/install-deps.sh"
  "$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release \
    -DLILANBAO_BUILD_TESTS=OFF -DLILANBAO_BUILD_BENCH=OFF
  program="$root/build/release/理栏宝.app/Contents/MacOS/lilanbao"
fi
# A session bus of its own, on which the accessibility bus is started on demand; the display is
# virtual. What the bus daemons say about themselves is dropped.
xvfb-run -a -s "-screen 0 1512x982x24" dbus-run-session -- \
  /usr/bin/python3 "$root/scripts/accessibility_tree.py" "${check[@]}" "$program" 2> >(grep -v "dbus-daemon" >&2) \
  | grep -v "^SpiRegistry daemon"
