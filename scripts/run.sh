#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it on the virtual Mac.
# Extra arguments go to the program (it accepts only --show-window).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release \
  -DLILANBAO_BUILD_TESTS=OFF -DLILANBAO_BUILD_BENCH=OFF
# The program runs from its bundle, whose information file carries its version and update channel.
program="$root/build/release/理栏宝.app/Contents/MacOS/lilanbao"
echo "The virtual Mac lives in ${XDG_DATA_HOME:-$HOME/.local/share}/lilanbao/virtual-mac;"
echo "edit virtual-mac-scenario.json there to launch or quit applications, read virtual-mac-status.json to see the menu bar."
# The session script keeps the program alive across 注销并重新登录 when it is a login item.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec "$root/scripts/session.sh" "$program" "$@"
fi
# No screen attached: serve the windows over VNC instead.
echo "No display: connect a VNC viewer to localhost:5900 to see the menu bar strip and windows. Stop with Ctrl-C."
QT_QPA_PLATFORM="vnc:size=1512x982:port=5900" exec "$root/scripts/session.sh" "$program" "$@"
