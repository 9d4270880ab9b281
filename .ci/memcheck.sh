#!/usr/bin/env bash
# valgrind memcheck over lister and over kalk sessions (assignments, errors, deletions, help
# requests, hints, a pipe, arguments, fixed decimals, and one interactive session on a
# pseudo-terminal with its history file and Tab completion): no invalid access, no
# uninitialised read, and nothing left on the heap at the end, reachable blocks included, since
# the store releases every entry on the way out.
#   usage: bash .ci/memcheck.sh [BIN_DIR]   (default build/bin)
set -uo pipefail

bin_dir=${1:-build/bin}
for program in lister-dynamic kalk kalk_example_pool; do
  if [ ! -x "$bin_dir/$program" ]; then
    echo "memcheck: $bin_dir/$program is missing" >&2
    exit 2
  fi
done
for tool in valgrind python3; do
  if ! command -v $tool >/dev/null; then
    echo "memcheck: $tool is not installed" >&2
    exit 2
  fi
done

log_dir=$(mktemp -d)
trap 'rm -rf "$log_dir"' EXIT
fault=99
failures=0

# The C++ runtime keeps one block for throwing exceptions when memory runs out; it lives as
# long as the program, and a statically linked runtime never gives it back.
cat >"$log_dir/runtime.supp" <<'SUPP'
{
   cxx-runtime-emergency-exception-pool
   Memcheck:Leak
   match-leak-kinds: reachable
   fun:malloc
   ...
   fun:_GLOBAL__sub_I_eh_alloc.cc
}
SUPP
# An interactive session opens libedit and keeps it, with the state of its line editor and
# history, until the program ends: the library has no call that gives that state back.
cat >>"$log_dir/runtime.supp" <<'SUPP'
{
   line-editor-library-loaded-for-the-session
   Memcheck:Leak
   match-leak-kinds: reachable
   ...
   fun:_dl_open
}
{
   line-editor-state-kept-for-the-session
   Memcheck:Leak
   match-leak-kinds: reachable
   ...
   obj:*/libedit.so*
}
SUPP

# kalk names the line editor it opens only when it was built with one.
reading=--plain-reading
grep -aq 'libedit\.so' "$bin_dir/kalk" && reading=--line-editing

# check NAME EXPECTED_STATUSES [--terminal] COMMAND... with standard input as given to check;
# with --terminal, COMMAND runs as an interactive session on a pseudo-terminal.
check() {
  local name=$1 expected=$2
  shift 2
  local log="$log_dir/$name.log" runner=()
  if [ "$1" = --terminal ]; then
    runner=(python3 "$(dirname "$0")/pty_session.py" "$reading")
    shift
  fi
  "${runner[@]}" valgrind --tool=memcheck --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=all \
    --track-origins=yes --suppressions="$log_dir/runtime.supp" --error-exitcode=$fault --log-file="$log" \
    "$@" >/dev/null 2>&1
  local status=$?
  if [ $status -eq $fault ] || ! [[ " $expected " == *" $status "* ]]; then
    echo "memcheck: $name FAILED (status $status, expected $expected)" >&2
    cat "$log" >&2
    failures=$((failures + 1))
  else
    echo "memcheck: $name clean ($(grep -E 'total heap usage' "$log" | sed 's/.*total heap usage: //'))"
  fi
}

session() {
  printf '%s\n' \
    'x = 2' 'x^10' 'ans+1' 'y=x*3' 'y=y+1' 'Y' 'pi*x' '1/0' 'q7' '(1+2' 'sin(30)!' \
    "$(printf 'a%.0s' {1..300})" 'bad name=1' 'sin=3' 'x=' 'x' 'x=' 'y =' '_t=1~4000' \
    'comb(5,2)' 'z=1/0' 'z' 'random' 'w=power(2,10)' 'w=' 'ans' \
    '?' '? sin' '? x' '? y' '?*' '? tan' '? nosuch' 'tan(45)' 'log(100)' '1e5' '0x1F'
  for i in $(seq 1 200); do echo "v$i=$i*2"; done
  for i in $(seq 1 2 200); do echo "v$i="; done
  echo 'v2+v200'
}

# lister itself is linked statically, where valgrind cannot see the heap: its dynamic twin is
# the same program
check lister "0" "$bin_dir/lister-dynamic" </dev/null
session >"$log_dir/session.txt"
check kalk-pipe "1" "$bin_dir/kalk" <"$log_dir/session.txt"
check kalk-json "1" "$bin_dir/kalk" --json <"$log_dir/session.txt"
check kalk-arguments "1" "$bin_dir/kalk" 'a=5' 'a*a' 'a=' 'a' '2pi*sin(30)' </dev/null
check kalk-fixed-quiet "1" "$bin_dir/kalk" --fixed 2 --quiet <"$log_dir/session.txt"
check kalk-help "0" "$bin_dir/kalk" --help </dev/null
check kalk-usage "2" "$bin_dir/kalk" --no-such-option </dev/null
# eight threads, each with its own store, half of them never stopped: all released at their end
check example-threads "0" "$bin_dir/kalk_example_threads" </dev/null
# eight workers on clones of one engine, and the shared engine under a mutex: all released
check example-pool "0" "$bin_dir/kalk_example_pool" </dev/null
# a program's machine code over a million rows on eight threads, its rows alone beside it
check example-batch "0" "$bin_dir/kalk_example_batch" 8 </dev/null
# the interactive session reads a history of more lines than it keeps, adds to it and cuts it,
# in a state folder of its own
export XDG_STATE_HOME="$log_dir/state"
unset KALK_HISTORY
mkdir -p "$XDG_STATE_HOME/kalk"
seq 1 1200 | sed 's/^/1+/' >"$XDG_STATE_HOME/kalk/history"
check kalk-terminal "0" --terminal "$bin_dir/kalk"
if [ "$reading" = --line-editing ] && [ "$(wc -l <"$XDG_STATE_HOME/kalk/history")" -ne 1000 ]; then
  echo "memcheck: kalk-terminal left $(wc -l <"$XDG_STATE_HOME/kalk/history") lines of history, not 1000" >&2
  failures=$((failures + 1))
fi

if [ $failures -gt 0 ]; then
  echo "memcheck: $failures run(s) failed" >&2
  exit 1
fi
echo "memcheck: all runs clean"
