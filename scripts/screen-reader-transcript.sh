#!/usr/bin/env bash
# Runs the program with the Orca screen reader under a virtual display, works it from the keyboard
# alone (keys sent through XTEST) and prints what Orca said for each task, from its debug log;
# fails when a task was not heard as a person needs to hear it. Speech goes to
# speech-dispatcher's dummy module and libao's null driver, so nothing sounds.
# Usage: scripts/screen-reader-transcript.sh [program]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
missing=()
for tool in orca:orca speech-dispatcher:speech-dispatcher xdotool:xdotool; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
program=${1:-}
if [ -z "$program" ]; then
  "$root/scripts/install-deps.sh"
  "$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release \
    -DLILANBAO_BUILD_TESTS=OFF -DLILANBAO_BUILD_BENCH=OFF
  program="$root/build/release/理栏宝.app/Contents/MacOS/lilanbao"
fi
xvfb-run -a -s "-screen 0 1512x982x24" dbus-run-session -- \
  /usr/bin/python3 "$root/scripts/screen_reader_transcript.py" "$program" 2> >(grep -v "dbus-daemon" >&2) \
  | grep -v "^SpiRegistry daemon"
