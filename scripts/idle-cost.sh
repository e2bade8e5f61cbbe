#!/usr/bin/env bash
# Measures what the program costs while idle on the virtual Mac: CPU time and wake-ups (context
# switches of all its threads) over a window of wall time, after it has settled.
#   scripts/idle-cost.sh [seconds] [program]
# Defaults: 600 seconds, the bundle in build/ci. The program runs headless with its access
# granted and only its status item shown, as it does most of its life. With IDLE_POINTER_OPTIONS=1
# the drawer opens on hover and scrolling over the menu bar reveals the collected icons.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
program=${2:-"$root/build/ci/理栏宝.app/Contents/MacOS/lilanbao"}
data=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$data"' EXIT
home="$data/lilanbao/virtual-mac"
support="$home/Library/Application Support/理栏宝"
mkdir -p "$support"
cat > "$support/settings.json" <<'JSON'
{"version":1,"activeID":"P","profiles":[{"id":"P","name":"默认配置","sections":{"com.clouddock.mac":"收纳","com.clipnest.app":"收纳","io.tomatotimer.mac":"隐藏"}}],"additions":{"catalog":{"seeded":true,"knownBundles":["app.skycast.weather","com.clipnest.app","com.clouddock.mac","com.dropdeck.helper","com.linguabar.translator","com.netpulse.menubar","com.powerpeek.mac","com.safetunnel.client","com.snapgrid.app","fm.tunetray.player","io.tomatotimer.mac","net.quickjot.app"],"pending":{}},"newIconPolicy":"show","scenes":{"enabled":false,"manuallyPaused":false},"onboardingComplete":true}}
JSON
if [ "${IDLE_POINTER_OPTIONS:-0}" = 1 ]; then
  sed -i 's/"onboardingComplete":true/"onboardingComplete":true,"openDrawerOnHover":true,"revealOnScroll":true/' "$support/settings.json"
fi
export XDG_DATA_HOME="$data" QT_QPA_PLATFORM=offscreen
# A first start lays out the virtual Mac's files; then the access grant a person would give.
"$program" >/dev/null 2>&1 & pid=$!
prefs="$home/Library/Group Containers/group.com.apple.controlcenter/Library/Preferences/group.com.apple.controlcenter.plist"
for _ in $(seq 100); do [ -f "$prefs" ] && break; sleep 0.1; done
sleep 1; kill -KILL "$pid"; wait "$pid" 2>/dev/null || true
printf 'lilanbao-virtual-bookmark\n%s\n%s\n' "$prefs" "$(stat -c %i "$prefs")" > "$support/menu-bar-access.bookmark"

"$program" >/dev/null 2>&1 & pid=$!
sleep "${IDLE_SETTLE:-20}"  # launch, first scan, switches and their on-screen check

# Context switches per thread: a pooled thread that ends during the window takes its count with
# it, so each thread's own difference is summed (a thread that started counts in full).
declare -A before
threads() {
  for status in /proc/"$pid"/task/*/status; do
    echo "${status%/status} $(awk '/^(voluntary|nonvoluntary)_ctxt_switches/ {s += $2} END {print s}' "$status" 2>/dev/null || echo 0)"
  done
}
ticks0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
while read -r task count; do before[$task]=$count; done < <(threads)
sleep "$seconds"
ticks1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
switches=0
while read -r task count; do switches=$((switches + count - ${before[$task]:-0})); done < <(threads)
hz=$(getconf CLK_TCK)
awk -v t="$((ticks1 - ticks0))" -v s="$switches" -v secs="$seconds" -v hz="$hz" 'BEGIN {
  printf "idle for %d s: CPU %.3f %% of a core (%.2f s), %.1f wake-ups a minute\n", secs, 100 * t / hz / secs, t / hz, 60 * s / secs }'
grep -c '"switchedOff": true' "$home/virtual-mac-status.json" | awk '{print "switched off while measured: " $1 " applications"}'
# The program rewrites a settings file it could not read; the options must still be there.
if [ "${IDLE_POINTER_OPTIONS:-0}" = 1 ]; then
  grep -q '"openDrawerOnHover":true,"revealOnScroll":true' "$support/settings.json" \
    && echo "with the drawer on hover and the scroll reveal on" || echo "the options were not kept"
fi
