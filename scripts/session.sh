#!/usr/bin/env bash
# Runs the program as the virtual Mac's login session does. When the person logs out through
# the virtual Mac (its gear menu: 注销并重新登录), the program quits through its ordinary quit
# path; this then logs in again and starts the program once more if it is a login item the
# person allowed, without its window, as a Mac opens login items. Any other end of the program
# ends the session, with the program's exit status.
#   scripts/session.sh <program> [arguments]
set -uo pipefail
program=$1
shift
# The virtual Mac's home, as the program finds it.
case "${XDG_DATA_HOME:-}" in
  /*) data=$XDG_DATA_HOME ;;
  *) data=$HOME/.local/share ;;
esac
marker="$data/lilanbao/virtual-mac/virtual-mac-logged-out"
# The bundle the program runs from: the login item record names it.
bundle=$(cd "$(dirname "$program")/../.." && pwd -P)
# SIGTERM to this script reaches the program, which quits through its quit path; Ctrl-C reaches
# it directly with the rest of the terminal's process group.
child=
trap '[ -n "$child" ] && kill -TERM "$child" 2>/dev/null' TERM
trap ':' INT
rm -f "$marker"
while :; do
  "$program" "$@" &
  child=$!
  # A signal handled above interrupts the wait; the program's own end is what counts.
  while kill -0 "$child" 2>/dev/null; do wait "$child"; done
  wait "$child"
  status=$?
  child=
  [ -f "$marker" ] || exit "$status"
  # Logged out: the file lists the login items to open, one bundle path a line.
  opens=false
  while IFS= read -r path || [ -n "$path" ]; do
    if [ -n "$path" ] && [ "$(cd "$path" 2>/dev/null && pwd -P)" = "$bundle" ]; then
      opens=true
    fi
  done < "$marker"
  if ! $opens; then
    rm -f "$marker"
    echo "已注销并重新登录；理栏宝不是登录项，没有打开。"
    exit 0
  fi
  echo "已重新登录：理栏宝是登录项，正在打开。"
  set --  # a login item opens without its window
done
