#!/usr/bin/env bash
# Builds the controller, program, end-to-end and dispatch tests with ThreadSanitizer (GCC,
# `build/tsan`) and runs them with only Qt's own code suppressed (`scripts/tsan.supp`). Every
# process writes its reports to a file of its own under `build/tsan/tsan-reports`, the built
# program the end-to-end tests start included. Prints how many processes reported what, and fails
# on any report and on any failing test.
#
#   --threaded  also the other suites that run our work on real threads: the update service and a
#               whole update against an HTTPS site on 127.0.0.1, and the virtual Mac's file watcher
#   --run       skips configuring and building, for a tree already built
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/tsan"
run_only=false
# The executables, which are also the CTest labels of their tests; app_tests depends on the
# program it starts, so the program is built with it.
suites=(controller_tests program_tests app_tests qt_platform_tests)
for argument in "$@"; do
  case "$argument" in
    --run) run_only=true ;;
    --threaded) suites+=(update_service_tests program_update_tests platform_tests) ;;
    *) echo "usage: scripts/thread-sanitizer.sh [--threaded] [--run]" >&2; exit 64 ;;
  esac
done

export QT_QPA_PLATFORM=offscreen
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true

started=$(date +%s)
if ! $run_only; then
  echo "== build (ThreadSanitizer) =="
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLILANBAO_THREAD_SANITIZE=ON \
    -DLILANBAO_BUILD_BENCH=OFF >/dev/null
  ninja -C "$build" -j2 "${suites[@]}"
fi
built=$(date +%s)

reports="$build/tsan-reports"
rm -rf "$reports"
mkdir -p "$reports"
labels="^($(IFS='|'; echo "${suites[*]}"))\$"
echo "== tests under ThreadSanitizer =="
status=0
# exitcode=66 (the default) also makes a child that reported exit with it, so the test that
# started it fails as well; the files are what is counted.
TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp halt_on_error=0 second_deadlock_stack=1 log_path=$reports/process" \
  ctest --test-dir "$build" -L "$labels" -j2 --output-on-failure >"$build/tsan-ctest.log" 2>&1 || status=$?
finished=$(date +%s)

shopt -s nullglob
# The sanitizer opens a process's file only to write to it: any file is a finding.
files=("$reports"/process.*)
warnings=0
if ((${#files[@]})); then
  warnings=$(cat "${files[@]}" | grep -c '^WARNING: ThreadSanitizer' || true)
fi
tests=$(grep -o '[0-9]*% tests passed, [0-9]* tests failed out of [0-9]*' "$build/tsan-ctest.log" | tail -1 || true)

echo "== summary =="
echo "tests (one process each, the end-to-end ones start the program too): ${tests:-see $build/tsan-ctest.log}"
echo "processes that reported: ${#files[@]}; reports: $warnings"
if ((${#files[@]})); then
  cat "${files[@]}" | grep -o '^WARNING: ThreadSanitizer: [a-z -]*' | sort | uniq -c | sort -rn || true
  echo "in: $reports"
fi
echo "time: build $((built - started)) s, tests $((finished - built)) s"
if ((status)); then
  sed -n '/The following tests FAILED/,$p' "$build/tsan-ctest.log"
fi
if ((${#files[@]} || status)); then
  exit 1
fi
