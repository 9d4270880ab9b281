#!/usr/bin/env bash
# Runs every fuzz target for FUZZ_SECONDS (default 60), side by side, each on a work copy of its
# seed corpus in fuzz/corpus-work/ (outside git). Exits non-zero when any target finds a fault;
# the input that caused it is left in fuzz/corpus-work/artifacts/.
#   usage: FUZZ_SECONDS=N bash fuzz/run.sh BIN_DIR
set -uo pipefail

bin_dir=$(cd "${1:-build-fuzz/bin}" && pwd) || { echo "run.sh: no folder ${1:-build-fuzz/bin}" >&2; exit 2; }
seconds=${FUZZ_SECONDS:-60}
here=$(cd "$(dirname "$0")" && pwd)
work="$here/corpus-work"
mkdir -p "$work/artifacts"

# The longest input of each target: a session of lines up to 300 bytes (fuzz_evaluate and
# fuzz_fast_paths), a whole session loop of up to 4 KiB (long lines come from its runs), 14 bytes
# of real, width and decimals, a text of up to 255 bytes, a history file of 20,000 bytes (more
# than 1,000 lines, or lines longer than a session keeps), a program's 7 bytes of parameters and
# changes with 8 rows of 3 values of up to 11 bytes and a text of 250.
declare -A max_len=([fuzz_evaluate]=300 [fuzz_session]=4096 [fuzz_format]=14 [fuzz_parse]=255
                    [fuzz_history]=20000 [fuzz_program]=521 [fuzz_fast_paths]=300)

# The whole session loop, the programs and the fast paths read the same language as the line
# handling: one dictionary for the four, its tokens and the built-in functions' from their
# catalogue, put together in the work folder.
declare -A dictionary=([fuzz_session]=fuzz_evaluate [fuzz_program]=fuzz_evaluate
                       [fuzz_fast_paths]=fuzz_evaluate)
if [ ! -x "$bin_dir/fuzz_function_tokens" ]; then
  echo "run.sh: $bin_dir/fuzz_function_tokens is missing" >&2
  exit 2
fi
{ cat "$here/fuzz_evaluate.dict"; "$bin_dir/fuzz_function_tokens"; } >"$work/fuzz_evaluate.dict"

pids=()
targets=()
for target in fuzz_evaluate fuzz_session fuzz_format fuzz_parse fuzz_history fuzz_program fuzz_fast_paths; do
  if [ ! -x "$bin_dir/$target" ]; then
    echo "run.sh: $bin_dir/$target is missing" >&2
    exit 2
  fi
  mkdir -p "$work/$target"
  cp -n "$here/corpus/$target/"* "$work/$target/" 2>/dev/null || true
  dict=()
  dict_name="${dictionary[$target]:-$target}.dict"
  dict_file="$here/$dict_name"
  [ -f "$work/$dict_name" ] && dict_file="$work/$dict_name"
  [ -f "$dict_file" ] && dict=(-dict="$dict_file")
  "$bin_dir/$target" "$work/$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" \
    "${dict[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/$target-" >"$work/$target.log" 2>&1 &
  pids+=($!)
  targets+=("$target")
done

status=0
for i in "${!pids[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    # The last status line and the final figures: executions, coverage and features.
    summary=$(grep -E '^#[0-9]+' "$work/$target.log" | tail -1)
    runs=$(grep -E 'stat::number_of_executed_units' "$work/$target.log" | awk '{print $2}')
    echo "$target: ok, ${runs:-?} runs; ${summary:-no status line}"
    # a target's own figures at its exit (fuzz_program: the runs and batch rows it checked)
    grep -E "^$target: " "$work/$target.log" | tail -1
  else
    echo "$target: FAULT FOUND (log: $work/$target.log)" >&2
    grep -E -A12 'ERROR: |broken: |deadly signal|timeout' "$work/$target.log" | head -40 >&2
    status=1
  fi
done
exit $status
