#!/usr/bin/env bash
# Lays out every C++ file under version control by `.clang-format`. `--check` changes nothing and
# fails, listing the files, when any of them is laid out differently.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find src tests bench fuzz tools -name '*.cpp' -o -name '*.h' | sort)
fi
case "${1:-}" in
  --check)
    report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1 || true)
    if [ -n "$report" ]; then
      printf '%s\n' "$report" | grep -o '^[^:]*\.\(cpp\|h\)' | sort -u | sed 's/^/not formatted: /' >&2
      exit 1
    fi ;;
  "") clang-format -i "${files[@]}" ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 64 ;;
esac
