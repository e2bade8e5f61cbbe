#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it on the virtual Mac.
# Extra arguments go to the program (it accepts only --show-window).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release \
  -DLILANBAO_BUILD_TESTS=OFF -DLILANBAO_BUILD_BENCH=OFF
program="$root/build/release/src/lilanbao"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ "${QT_QPA_PLATFORM:-}" = offscreen ]; then
  exec "$program" "$@"
fi
# No screen attached: run inside a virtual X server (screenshots: xwd or import on :99).
exec xvfb-run -a -s "-screen 0 1728x1117x24" "$program" "$@"
