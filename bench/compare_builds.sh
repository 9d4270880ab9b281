#!/usr/bin/env bash
# Runs two builds of kalk (or of its earlier self, calc) on the same generated texts with --json
# and compares their outputs byte for byte: every value's bits, every error's code, position
# and text. Prints how many texts were compared and how often each outcome occurred. Two builds
# of bench/eval_dump compare the same way, with the Cursor after each evaluation besides.
#
# Usage: bench/compare_builds.sh REFERENCE_BINARY NEW_BINARY [COUNT [SEED ...]]
#   COUNT texts for each SEED (default 100000 texts, seeds 1 2 3).
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 REFERENCE_BINARY NEW_BINARY [COUNT [SEED ...]]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
reference=$1
new=$2
count=${3:-100000}
shift $(($# < 3 ? $# : 3))
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(1 2 3)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

total=0
failed=0
for seed in "${seeds[@]}"; do
  python3 "$here/gen_texts.py" "$count" "$seed" >"$work/texts"
  # Exit status 1 only says that some line failed, as many do on purpose.
  "$reference" --json <"$work/texts" >"$work/reference.json" || [ $? -eq 1 ]
  "$new" --json <"$work/texts" >"$work/new.json" || [ $? -eq 1 ]
  lines=$(wc -l <"$work/new.json")
  if cmp -s "$work/reference.json" "$work/new.json"; then
    echo "seed $seed: $count texts, $lines results, identical"
  else
    failed=1
    echo "seed $seed: the outputs DIFFER; the first differing results:"
    diff "$work/reference.json" "$work/new.json" | head -20
  fi
  total=$((total + count))
  # The outcomes met: kalk's error codes, values and deletions, or eval_dump's.
  { grep -o '"code":[0-9]*\|"value"\|"deleted"\|error [0-9]*\| ok ' "$work/new.json" || true; } |
    tr -d ' "' | sort | uniq -c | sort -rn |
    awk '{printf "%s%s %s", (NR > 1 ? ", " : "  outcomes: "), $2, $1} END {print ""}'
done
echo "compared $total texts in all"
exit $failed
