#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs the whole test
# suite, then builds and runs it again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

export QT_QPA_PLATFORM=offscreen
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}

echo "== build (warnings as errors) =="
"$root/scripts/build.sh" "$root/build/ci" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLILANBAO_WERROR=ON
echo "== tests =="
ctest --test-dir "$root/build/ci" --output-on-failure -j2

echo "== build (address and undefined-behaviour sanitizers) =="
"$root/scripts/build.sh" "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DLILANBAO_WERROR=ON \
  -DLILANBAO_SANITIZE=ON -DLILANBAO_BUILD_BENCH=OFF
echo "== tests under sanitizers =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
LSAN_OPTIONS=suppressions="$root/scripts/lsan.supp":print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build/sanitize" --output-on-failure -j2
