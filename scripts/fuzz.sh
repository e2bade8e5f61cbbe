#!/usr/bin/env bash
# Runs every libFuzzer target of build/fuzz (made by scripts/test.sh) on its corpus.
#   scripts/fuzz.sh --short     the bounded times CI uses
#   scripts/fuzz.sh <seconds>   each target for that long (600 for a real session)
# Prints each target's executions; a finding stops it with the crash input under build/fuzz.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fuzz_dir="$root/build/fuzz"
seconds=${1:---short}

# target, seconds in CI, seed folder, extra options
targets=(
  "switch_plan_fuzzer 45 tests/fixtures/plist -max_len=16384 -dict=$root/fuzz/switch_plan.dict"
  "plist_amplification_fuzzer 30 fuzz/seeds/plist-amplification -max_len=128"
  "update_input_fuzzer 30 fuzz/update-seeds -max_len=65536"
  "settings_document_fuzzer 20 fuzz/seeds/settings -max_len=65536"
  "import_merge_fuzzer 20 fuzz/seeds/settings -max_len=65536"
  "recovery_journal_fuzzer 15 fuzz/seeds/journal -max_len=16384"
  "spacing_record_fuzzer 10 fuzz/seeds/spacing-record -max_len=4096"
  "virtual_mac_inputs_fuzzer 20 fuzz/seeds/virtual-mac -max_len=65536"
  "helper_messages_fuzzer 15 fuzz/seeds/helper-messages -max_len=65536"
)
for entry in "${targets[@]}"; do
  read -r name short seeds options <<<"$entry"
  time=$([ "$seconds" = "--short" ] && echo "$short" || echo "$seconds")
  corpus="$fuzz_dir/corpus-$name"
  mkdir -p "$corpus"
  log="$fuzz_dir/$name.log"
  # shellcheck disable=SC2086
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$fuzz_dir/fuzz/$name" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$fuzz_dir/$name-" $options "$corpus" "$root/$seeds" 2> "$log" \
    || { tail -n 60 "$log"; exit 1; }
  echo "$name: $(grep -a '^stat::number_of_executed_units' "$log" | awk '{print $2}') executions in ${time} s, no finding"
done
