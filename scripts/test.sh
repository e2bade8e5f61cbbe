#!/usr/bin/env bash
# Installs what is missing, checks the layout of the sources, builds everything with warnings as
# errors and runs the whole test suite, then builds and runs it again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then fuzzes. `scripts/test.sh --quick` stops after the first build
# and run, for the edit–test loop; CI and the README run the whole thing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quick=false
case "${1:-}" in
  --quick) quick=true ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 64 ;;
esac
"$root/scripts/install-deps.sh"

export QT_QPA_PLATFORM=offscreen
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Checkouts in other folders (CI clones afresh) share the compiler cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true

echo "== layout (clang-format) =="
"$root/scripts/format.sh" --check
echo "== build (warnings as errors) =="
"$root/scripts/build.sh" "$root/build/ci" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLILANBAO_WERROR=ON
echo "== tests =="
ctest --test-dir "$root/build/ci" --output-on-failure -j2
if $quick; then
  exit 0
fi

echo "== build (address and undefined-behaviour sanitizers) =="
"$root/scripts/build.sh" "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DLILANBAO_WERROR=ON \
  -DLILANBAO_SANITIZE=ON -DLILANBAO_BUILD_BENCH=OFF
echo "== tests under sanitizers =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
LSAN_OPTIONS=suppressions="$root/scripts/lsan.supp":print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build/sanitize" --output-on-failure -j2

echo "== fuzz: every reader of outside data (libFuzzer, about 3 minutes) =="
# A clang tree with only the core libraries and the fuzz targets; each corpus grows in the build
# folder, seeded with committed inputs. `scripts/fuzz.sh <seconds>` runs them for longer.
fuzz_dir="$root/build/fuzz"
cmake -S "$root" -B "$fuzz_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLILANBAO_FUZZ=ON -DLILANBAO_SANITIZE=ON -DLILANBAO_WERROR=ON \
  -DLILANBAO_BUILD_APP=OFF -DLILANBAO_BUILD_TESTS=OFF -DLILANBAO_BUILD_BENCH=OFF >/dev/null
ninja -C "$fuzz_dir"
"$root/scripts/fuzz.sh" --short

echo "== kill loop: 20 rounds of SIGKILL at random moments, then a clean start and quit =="
python3 "$root/scripts/kill_loop.py" 20 "$root/build/ci/理栏宝.app/Contents/MacOS/lilanbao"
echo "== killed while making room for an icon that does not fit, 3 rounds =="
"$root/scripts/kill-while-making-room.sh" "$root/build/ci/理栏宝.app/Contents/MacOS/lilanbao" 3
echo "== log out and in through the virtual Mac with the program as a login item =="
"$root/scripts/log-out-and-in.sh" "$root/build/ci/理栏宝.app/Contents/MacOS/lilanbao"
echo "== menu bar spacing beside a camera housing: 紧凑, the applications reopened, then restored and logged out and in =="
"$root/scripts/menu-bar-spacing.sh" "$root/build/ci/理栏宝.app/Contents/MacOS/lilanbao"
echo "== SIGTERM while a sheet's menu or a file panel's question is open =="
"$root/scripts/quit-in-nested-loops.sh" "$root/build/ci/理栏宝.app/Contents/MacOS/lilanbao"
