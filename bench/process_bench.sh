#!/usr/bin/env bash
# Whole-process figures, timed with hyperfine, peak memory beside the times:
#   lister               against a bare program that writes the same 43 lines;
#   kalk EXPR            against a bare program that reads one number with strtold and prints it;
#   kalk on 10,000 lines against bc -l on the same lines (when bc is installed);
#   kalk on 100,000 assignments v1=1 .. v100000=100000 and then 100,000 reads v1 .. v100000,
#   against its target of 2 us a line.
# The bare programs are built here the same way as ours: dynamic C++, g++ -O2.
#
# Usage: bench/process_bench.sh [BIN_DIR]   (BIN_DIR holds lister and kalk; default build/bin)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$root/build/bin}" && pwd)
runs=${RUNS:-300}

for tool in hyperfine g++ awk; do
  if ! command -v "$tool" >/dev/null; then
    echo "process_bench: $tool is missing (Debian: apt-get install hyperfine g++ gawk)" >&2
    exit 2
  fi
done
for program in lister kalk; do
  if [ ! -x "$bin/$program" ]; then
    echo "process_bench: $bin/$program not found; build first (make build)" >&2
    exit 2
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- the helpers: the floors and the peak-memory probe ---

"$bin/lister" >"$work/lister.out"
lines=$(wc -l <"$work/lister.out")
{
  echo '#include <cstdio>'
  echo 'static const char* const Lines[] = {'
  tr -d '\r' <"$work/lister.out" | sed 's/\\/\\\\/g; s/"/\\"/g; s/.*/  "&\\r\\n",/'
  echo '};'
  echo 'int main() {'
  echo '  for (const char* line : Lines) std::fputs(line, stdout);'
  echo '  return 0;'
  echo '}'
} >"$work/bare_lister.cpp"

cat >"$work/bare_strtold.cpp" <<'EOF'
#include <cstdio>
#include <cstdlib>
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  long double x = std::strtold(argv[1], nullptr);
  std::printf("%.18Lg\n", x);
  return 0;
}
EOF

# Runs a command and prints the peak resident set of the child, in KiB.
cat >"$work/peak_rss.cpp" <<'EOF'
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  std::fprintf(stderr, "%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
EOF

for name in bare_lister bare_strtold peak_rss; do
  g++ -std=c++20 -O2 "$work/$name.cpp" -o "$work/$name"
done
# lister is linked statically: its floor is the bare program linked the same way
g++ -std=c++20 -O2 -static "$work/bare_lister.cpp" -o "$work/bare_lister_static"
# kalk needs libm, which the bare strtold program does not: its twin with a call into libm
# that never runs shows what loading libm alone costs
sed 's|^  long double x = std::strtold(argv\[1\], nullptr);|&\n  if (argc > 2) x = sinl(x);|; s|^#include <cstdlib>|&\n#include <cmath>|' \
  "$work/bare_strtold.cpp" >"$work/bare_strtold_libm.cpp"
g++ -std=c++20 -O2 "$work/bare_strtold_libm.cpp" -o "$work/bare_strtold_libm"

"$work/bare_lister" >"$work/bare.out"
if ! cmp -s "$work/lister.out" "$work/bare.out"; then
  echo "process_bench: the bare program's output differs from lister's" >&2
  exit 1
fi

# Peak memory in KiB: the largest of five runs. Arguments: stdin file, command...
peak_kib() {
  local input=$1 best=0 kib
  shift
  for _ in 1 2 3 4 5; do
    kib=$("$work/peak_rss" "$@" <"$input" 2>&1 >/dev/null | tail -n 1)
    [ "$kib" -gt "$best" ] && best=$kib
  done
  echo "$best"
}

# The median time of each command of a hyperfine CSV, in seconds, one per line.
medians() { awk -F, 'NR > 1 { print $4 }' "$1"; }

# Times short programs against each other in rounds: each round runs every command
# runs/rounds times, and the least median of each command over the rounds is kept, one per
# line. On a shared machine the load comes in bursts that one long series of one command
# would take in full. Arguments: a name for the CSV files, the commands.
rounds=${ROUNDS:-6}
least_medians() {
  local name=$1 round
  shift
  for ((round = 1; round <= rounds; round++)); do
    hyperfine -N --style basic --warmup 10 --runs $((runs / rounds)) --export-csv "$work/$name.$round.csv" "$@" \
      >/dev/null
    medians "$work/$name.$round.csv" >"$work/$name.$round.txt"
  done
  paste "$work/$name".*.txt | awk '{ m = $1; for (i = 2; i <= NF; i++) if ($i < m) m = $i; print m }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
verdict() { awk -v r="$1" -v t="$2" -v dir="$3" 'BEGIN { ok = dir == "le" ? r <= t : r >= t; print ok ? "ok" : "MISSED" }'; }

echo "machine: $(lscpu 2>/dev/null | awk -F: '/Model name/ { gsub(/^ +/, "", $2); print $2; exit }'), $(nproc) cores"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "programs: $bin; lister writes $lines lines"
libraries() { ldd "$1" 2>/dev/null | awk '/=>|ld-linux/ { print $1 }' | sort | tr '\n' ' '; }
echo "libraries of lister:       $(libraries "$bin/lister")(none: static)"
echo "libraries of kalk:         $(libraries "$bin/kalk")"
echo "libraries of bare strtold: $(libraries "$work/bare_strtold")"
echo "libraries of its twin:     $(libraries "$work/bare_strtold_libm")"
echo

# --- lister against its floor ---

read -r lister_s bare_s bare_dynamic_s <<<"$(least_medians lister "$bin/lister" "$work/bare_lister_static" \
  "$work/bare_lister" | tr "\n" " ")"
lister_kib=$(peak_kib /dev/null "$bin/lister")
bare_kib=$(peak_kib /dev/null "$work/bare_lister_static")

# --- kalk one-shot against a bare strtold program ---

expression='2pi*SIN(30)'
read -r kalk_s strtold_s strtold_libm_s <<<"$(least_medians oneshot "$bin/kalk $expression" \
  "$work/bare_strtold 3.14159265358979324" "$work/bare_strtold_libm 3.14159265358979324" | tr "\n" " ")"
kalk_kib=$(peak_kib /dev/null "$bin/kalk" "$expression")
strtold_kib=$(peak_kib /dev/null "$work/bare_strtold" 3.14159265358979324)

# --- kalk on a pipe of 10,000 lines against bc -l ---

count=10000
awk -v n=$count 'BEGIN {
  for (i = 1; i <= n; i++) {
    k = i % 5
    if (k == 0) printf "SIN(%d)*COS(%d/2)\n", i, i
    else if (k == 1) printf "SQRT(%d)*2+1/3\n", i
    else if (k == 2) printf "LN(%d+1)-EXP(1)*%d/100\n", i, i
    else if (k == 3) printf "ARCTG(%d/1000)+2^10\n", i
    else printf "(%d.125-1/8)*(%d+2)/(3+%d)\n", i, i, i % 13
  }
}' >"$work/kalk_lines.txt"
# The same lines in bc's notation, with bc's angles in radians: p is pi, set on a first line
# that prints nothing.
{
  echo 'p=4*a(1)'
  sed -E 's/SIN\(([^)]*)\)/s(\1*p\/180)/; s/COS\(([^)]*)\)/c(\1*p\/180)/; s/SQRT\(/sqrt(/; s/LN\(/l(/;
          s/EXP\(/e(/; s/ARCTG\(([^)]*)\)/(a(\1)*180\/p)/' "$work/kalk_lines.txt"
} >"$work/bc_lines.txt"

kalk_out=$("$bin/kalk" <"$work/kalk_lines.txt" | wc -l)
if [ "$kalk_out" -ne "$count" ]; then
  echo "process_bench: kalk printed $kalk_out lines for $count" >&2
  exit 1
fi
pipe_commands=("$bin/kalk < $work/kalk_lines.txt")
have_bc=no
export BC_LINE_LENGTH=0
if command -v bc >/dev/null; then
  # Both must print the same values, line by line, to kalk's 18 digits.
  "$bin/kalk" <"$work/kalk_lines.txt" >"$work/kalk.out"
  bc -l <"$work/bc_lines.txt" >"$work/bc.out"
  if ! paste "$work/kalk.out" "$work/bc.out" | awk -v n=$count '
      { a = $1 + 0; b = $2 + 0; d = a - b; if (d < 0) d = -d; m = a < 0 ? -a : a; if (m < 1) m = 1
        if (d > 1e-12 * m) { print "line " NR ": kalk " $1 ", bc " $2; bad = 1 } }
      END { if (NR != n) { print NR " lines of output for " n; bad = 1 }; exit bad }' >&2; then
    echo "process_bench: kalk and bc -l disagree" >&2
    exit 1
  fi
  have_bc=yes
  pipe_commands+=("bc -l < $work/bc_lines.txt")
fi
hyperfine --style basic --warmup 3 --runs 20 --export-csv "$work/pipe.csv" "${pipe_commands[@]}"
read -r pipe_kalk_s pipe_bc_s <<<"$(medians "$work/pipe.csv" | tr "\n" " ")"
pipe_kalk_kib=$(peak_kib "$work/kalk_lines.txt" "$bin/kalk")
if [ "$have_bc" = yes ]; then pipe_bc_kib=$(peak_kib "$work/bc_lines.txt" bc -l); fi

# --- kalk on a pipe of 1,000,000 simple lines: lines a second ---

million=1000000
awk -v n=$million 'BEGIN { print "x=3"; for (i = 1; i < n; i++) { k = i % 3; print k == 0 ? "1+1" : (k == 1 ? "2*3.5" : "x*2") } }' \
  >"$work/million.txt"
if [ "$("$bin/kalk" <"$work/million.txt" | wc -l)" -ne $million ]; then
  echo "process_bench: kalk did not answer each of the $million lines" >&2
  exit 1
fi
hyperfine --style basic --warmup 2 --runs 10 --export-csv "$work/million.csv" "$bin/kalk < $work/million.txt" \
  "$bin/kalk --json < $work/million.txt"
read -r million_s million_json_s <<<"$(medians "$work/million.csv" | tr "\n" " ")"

# --- kalk on 100,000 assignments and then 100,000 reads: the store at scale ---

store_count=100000
awk -v n=$store_count 'BEGIN { for (i = 1; i <= n; i++) print "v" i "=" i; for (i = 1; i <= n; i++) print "v" i }' \
  >"$work/store_lines.txt"
# Every assignment announces its new variable, every read gives its value back.
if ! "$bin/kalk" <"$work/store_lines.txt" | awk -v n=$store_count '
    NR <= n && $0 != "Nova promenna V" NR "= " NR { bad = 1 }
    NR > n && $0 != NR - n { bad = 1 }
    END { exit bad || NR != 2 * n }'; then
  echo "process_bench: kalk answered the $store_count assignments and reads wrongly" >&2
  exit 1
fi
hyperfine --style basic --warmup 1 --runs 10 --export-csv "$work/store.csv" "$bin/kalk < $work/store_lines.txt"
store_s=$(medians "$work/store.csv")
store_kib=$(peak_kib "$work/store_lines.txt" "$bin/kalk")

# --- the table ---

us() { awk -v s="$1" -v n="${2:-1}" 'BEGIN { printf "%.2f", s * 1e6 / n }'; }
echo
echo "=== Whole-process figures (median wall time of hyperfine, the least of $rounds rounds for the short programs; peak RSS, largest of 5 runs) ==="
printf '%-34s %14s %14s %9s %10s %10s %9s  %s\n' "job" "ours" "peer" "time x" "ours KiB" "peer KiB" "memory x" "target"
r=$(ratio "$lister_s" "$bare_s")
m=$(ratio "$lister_kib" "$bare_kib")
printf '%-34s %11s us %11s us %8sx %10s %10s %8sx  <= 1.1x: time %s, memory %s\n' "lister vs bare static 43 lines" \
  "$(us "$lister_s")" "$(us "$bare_s")" "$r" "$lister_kib" "$bare_kib" "$m" "$(verdict "$r" 1.1 le)" \
  "$(verdict "$m" 1.1 le)"
r=$(ratio "$kalk_s" "$strtold_s")
m=$(ratio "$kalk_kib" "$strtold_kib")
printf '%-34s %11s us %11s us %8sx %10s %10s %8sx  <= 1.2x: %s\n' "kalk EXPR vs bare strtold program" \
  "$(us "$kalk_s")" "$(us "$strtold_s")" "$r" "$kalk_kib" "$strtold_kib" "$m" "$(verdict "$r" 1.2 le)"
printf '%-34s %11s us %9s\n' "(bare strtold loading libm too)" "$(us "$strtold_libm_s")" \
  "$(ratio "$strtold_libm_s" "$strtold_s")x"
if [ "$have_bc" = yes ]; then
  r=$(ratio "$pipe_bc_s" "$pipe_kalk_s")
  m=$(ratio "$pipe_kalk_kib" "$pipe_bc_kib")
  printf '%-34s %8s us/ln %8s us/ln %8sx %10s %10s %8sx  >= 50x faster: %s\n' "kalk pipe vs bc -l, $count lines" \
    "$(us "$pipe_kalk_s" $count)" "$(us "$pipe_bc_s" $count)" "$r" "$pipe_kalk_kib" "$pipe_bc_kib" "$m" \
    "$(verdict "$r" 50 ge)"
else
  printf '%-34s %8s us/ln %14s\n' "kalk pipe, $count lines (no bc)" "$(us "$pipe_kalk_s" $count)" "-"
fi
printf '%-34s %11s us %14s %9s\n' "(bare 43 lines, dynamic)" "$(us "$bare_dynamic_s")" "" \
  "$(ratio "$lister_s" "$bare_dynamic_s")x"
rate() { awk -v s="$1" -v n="$2" 'BEGIN { printf "%.2f", n / s / 1e6 }'; }
million_rate=$(rate "$million_s" $million)
million_json_rate=$(rate "$million_json_s" $million)
printf '%-34s %8s M ln/s %14s %9s %10s %10s %9s  >= 1.5 M lines/s: %s\n' "kalk, 1,000,000 lines on a pipe" \
  "$million_rate" "-" "-" "-" "-" "-" "$(verdict "$million_rate" 1.5 ge)"
printf '%-34s %8s M ln/s\n' "kalk --json, the same lines" "$million_json_rate"
store_us=$(us "$store_s" $((2 * store_count)))
printf '%-34s %8s us/ln %14s %9s %10s %10s %9s  <= 2 us a line: %s\n' "kalk, 100,000 v=N then 100,000 v" \
  "$store_us" "-" "-" "$store_kib" "-" "-" "$(verdict "$store_us" 2 le)"
echo "(time x and memory x: ours over the peer, but for the pipe row: bc's time over ours)"
