#!/usr/bin/env bash
# Logs out of the virtual Mac and in again with the program as a login item, and checks that it
# comes back and hides its icons again; then that without the login item it stays closed. Runs
# under a virtual display with a private session bus and the accessibility bus, through which the
# script works the program. Usage: scripts/log-out-and-in.sh <program>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
xvfb-run -a -s "-screen 0 1512x982x24" dbus-run-session -- \
  /usr/bin/python3 "$root/scripts/log_out_and_in.py" "$@" 2> >(grep -v "dbus-daemon" >&2) \
  | grep -v "^SpiRegistry daemon"
