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

echo "== fuzz: property lists and the switch plan (45 s), the updater's inputs (30 s) (libFuzzer) =="
# A clang tree with only the core libraries and the fuzz target; the corpus grows in the build
# folder, seeded with the committed fixtures.
fuzz_dir="$root/build/fuzz"
cmake -S "$root" -B "$fuzz_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLILANBAO_FUZZ=ON -DLILANBAO_SANITIZE=ON -DLILANBAO_WERROR=ON \
  -DLILANBAO_BUILD_APP=OFF -DLILANBAO_BUILD_TESTS=OFF -DLILANBAO_BUILD_BENCH=OFF >/dev/null
ninja -C "$fuzz_dir" switch_plan_fuzzer update_input_fuzzer
mkdir -p "$fuzz_dir/corpus"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$fuzz_dir/fuzz/switch_plan_fuzzer" -max_total_time=45 -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -dict="$root/fuzz/switch_plan.dict" -print_final_stats=1 \
  "$fuzz_dir/corpus" "$root/tests/fixtures/plist" 2> "$fuzz_dir/last-run.log" \
  || { tail -n 60 "$fuzz_dir/last-run.log"; exit 1; }
grep '^stat::number_of_executed_units\|^Done' "$fuzz_dir/last-run.log" || true
mkdir -p "$fuzz_dir/update-corpus"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$fuzz_dir/fuzz/update_input_fuzzer" -max_total_time=30 -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 "$fuzz_dir/update-corpus" "$root/fuzz/update-seeds" 2> "$fuzz_dir/update-last-run.log" \
  || { tail -n 60 "$fuzz_dir/update-last-run.log"; exit 1; }
grep '^stat::number_of_executed_units\|^Done' "$fuzz_dir/update-last-run.log" || true
