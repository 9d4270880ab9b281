#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the examples as a host builds them:
# the C++ project both ways a host takes the library (find_package against that prefix alone,
# and add_subdirectory of the source tree), the C program with the README's pkg-config line.
# Runs them, checks that Kalk::kalk is the shared library and Kalk::kalk_static the static one
# both ways, and compares what they print with kalk --json for the same texts: the same display
# forms, bits and errors (for the pool of threads, after the same lines of configuration and
# counting; for the host functions, against their sums written out in kalk's own operations;
# for the batch of rows, against the formula with each row's values written in).
#   usage: bash examples/check.sh [BUILD_DIR]   (default build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
for tool in cmake cc pkg-config python3 readelf; do
  command -v "$tool" >/dev/null || { echo "examples: $tool is missing" >&2; exit 2; }
done
jobs=$(nproc)
# the comparisons' helpers (compare.py), with no compiled copy left in the source tree
export PYTHONPATH="$root/examples" PYTHONDONTWRITEBYTECODE=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

# C++: a CMake project that knows nothing of the source tree, and one that builds it inside
cmake -S "$root/examples" -B "$work/installed" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
cmake -S "$root/examples" -B "$work/in-tree" -DCMAKE_BUILD_TYPE=Release -DKALK_SOURCE_DIR="$root" >/dev/null
for way in installed in-tree; do
  cmake --build "$work/$way" -j "$jobs" >/dev/null
done

# C: built with the README's pkg-config line (the one that embed.c names too), and run as
# it was built, from a prefix that is no system folder
line=$(sed -n 's/^    \(cc app\.c .*\)$/\1/p' "$root/README.md")
[ -n "$line" ] || { echo "examples: README.md shows no line 'cc app.c ...'" >&2; exit 1; }
[ "$(sed -n 's|^ *\(cc embed\.c .*\) \*/$|\1|p' "$root/examples/embed.c")" = "${line/app.c/embed.c}" ] ||
  { echo "examples: embed.c does not name the README's line: $line" >&2; exit 1; }
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
cp "$root/examples/embed.c" "$work/app.c"
(cd "$work" && eval "$line -std=c99 -Wall -Wextra -Werror -o embed_c")

# build_c FILE END OUT [FLAG ...]: the C program FILE names the README's line in its comment
# (the line's end, END, after it), and is built with that line and the flags into OUT
build_c() {
  local file=$1 end=$2 out=$3
  shift 3
  [ "$(sed -n "s|^ *\(cc ${file%.c}\.c .*\) $end\$|\1|p" "$root/examples/$file")" = "${line/app.c/$file}" ] ||
    { echo "examples: $file does not name the README's line: $line" >&2; exit 1; }
  cp "$root/examples/$file" "$work/$file"
  (cd "$work" && eval "${line/app.c/$file} $* -std=c99 -Wall -Wextra -Werror -o $out")
}
# the C program of the double calls, with long double made double, as for a host whose
# language has none: it needs none
build_c embed_double.c '\*/' embed_double -mlong-double-64
# the C program of the host functions, with the maths library, which its callbacks use
build_c embed_host.c -lm embed_host -lm
# the C program of a batch of rows
build_c embed_batch.c '\*/' embed_batch

# Kalk::kalk needs libkalk.so.1, Kalk::kalk_static does not
needs_libkalk() { readelf -d "$1" | grep -q 'NEEDED.*\[libkalk\.so\.1\]'; }
for way in installed in-tree; do
  needs_libkalk "$work/$way/embed" || { echo "examples: Kalk::kalk is not libkalk.so.1 ($way)" >&2; exit 1; }
  if needs_libkalk "$work/$way/embed_static"; then
    echo "examples: Kalk::kalk_static is not libkalk.a ($way)" >&2
    exit 1
  fi
done

outputs=()
for way in installed in-tree; do
  for program in embed embed_static; do
    env -u LD_LIBRARY_PATH "$work/$way/$program" >"$work/$way-$program.out"
    outputs+=("$work/$way-$program.out")
  done
  env -u LD_LIBRARY_PATH "$work/$way/embed_threads" >"$work/$way-threads.out"
  env -u LD_LIBRARY_PATH "$work/$way/embed_pool" >"$work/$way-pool.out"
done
env -u LD_LIBRARY_PATH "$work/embed_c" >"$work/embed_c.out"
outputs+=("$work/embed_c.out")

# The same texts through the installed kalk, after the same variable
texts=$(cut -f1 "$work/installed-embed.out")
{ echo "r=2.5"; echo "$texts"; } | "$prefix/bin/kalk" --json >"$work/kalk.json" || true

python3 - "$work/kalk.json" "${outputs[@]}" <<'PY'
import json, sys
from compare import agrees, example_line
objects = [json.loads(line) for line in open(sys.argv[1])][1:]  # the assignment comes first
expected = [example_line(o) for o in objects]
results = [agrees(path, open(path).read().splitlines(), expected) for path in sys.argv[2:]]
sys.exit(0 if all(results) else 1)
PY

# The double example against the same texts through kalk: each value is kalk's 80-bit value
# rounded once to the nearest double, worked out here from its bits; one beyond double's range
# is kalk's error 4, whose message kalk gives for an infinite value
env -u LD_LIBRARY_PATH "$work/embed_double" >"$work/embed_double.out"
double_texts=$(cut -f1 "$work/embed_double.out")
{ echo "r=2.5"; echo "$double_texts"; echo "1~4000*1~4000"; } | "$prefix/bin/kalk" --json >"$work/kalk_double.json" || true
python3 - "$work/kalk_double.json" "$work/embed_double.out" <<'PY'
import json, struct, sys
from fractions import Fraction
from compare import agrees, example_line
objects = [json.loads(line) for line in open(sys.argv[1])][1:]  # the assignment comes first
infinite = objects.pop()
not_finite = f'error {infinite["error"]["code"]} at 1: {infinite["message"]}'

def nearest_double(bits):
    # "SEEE:MMMMMMMMMMMMMMMM"; a biased exponent of 0 is 2^-16382 without the integer bit
    head, significand = int(bits[:4], 16), int(bits[5:], 16)
    magnitude = Fraction(significand) * Fraction(2) ** (max(head & 0x7FFF, 1) - 16383 - 63)
    value = float(magnitude)  # the nearest double, ties to even; OverflowError beyond the range
    return -value if head & 0x8000 else value

expected = []
for o in objects:
    if "error" in o:
        expected.append(example_line(o))
        continue
    try:
        x = nearest_double(o["bits"])
    except OverflowError:
        expected.append(f'{o["input"]}\t{not_finite}')
        continue
    bits = struct.unpack("<Q", struct.pack("<d", x))[0]
    expected.append(f'{o["input"]}\t{x:.17g}\t{bits:016X}')
sys.exit(0 if agrees(sys.argv[2], open(sys.argv[2]).read().splitlines(), expected,
                     "kalk --json rounded to double") else 1)
PY

# The pool against kalk given the same lines in one session: its configuration, its texts, then
# one "count = count + 1" for each text, as the workers counted, and the count
python3 - "$prefix/bin/kalk" "$work/installed-pool.out" "$work/in-tree-pool.out" <<'PY'
import sys
from compare import agrees, example_line, kalk_json
results = []
for path in sys.argv[2:]:
    got = open(path).read().splitlines()
    lines = [g.split("\t")[0] for g in got]
    if lines[-1:] != ["count"]:
        sys.exit(f"examples: {path} does not end with the count")
    lines.pop()
    texts = [line for line in lines if "=" not in line]
    objects = kalk_json(sys.argv[1], lines + ["count = count + 1"] * len(texts) + ["count"])
    expected = [example_line(o) for o in objects[: len(lines)]] + [example_line(objects[-1])]
    results.append(agrees(path, got, expected))
sys.exit(0 if all(results) else 1)
PY

# The host functions against kalk: HYPOT(a, b) and LEG(c, a) written out in kalk's operations in
# the callbacks' order, sqrt(a*a+b*b) and sqrt(c*c-a*a), which must give the same bits; an
# infinite result is kalk's error 4 at 1 as well. A refusal has no counterpart in kalk: it is
# error 37 just after the name, where SQRT(-4) has its error 14 (at 5, after four letters), with
# the callback's text; a missing comma is error 8 where the comma should stand, as for LOG(3).
env -u LD_LIBRARY_PATH "$work/embed_host" >"$work/embed_host.out"
python3 - "$prefix/bin/kalk" "$work/embed_host.out" <<'PY'
import re, sys
from compare import agrees, example_line, kalk_json
refused = "Funkce hostitele odmitla argumenty"
fixed = {
    "leg(3, -4)": f"error 37 at 4: {refused}: zaporna delka",
    "1+leg(-3, 4)": f"error 37 at 6: {refused}: zaporna delka",
    "leg(3, 4)": f"error 37 at 4: {refused}: odvesna delsi nez prepona",
    "hypot(3)": "error 8 at 8: Mezi argumenty chybi carka",
}

def written_out(text):
    argument = r"([^,()]+)"
    text = re.sub(rf"hypot\({argument}, {argument}\)", r"sqrt((\1)*(\1)+(\2)*(\2))", text)
    return re.sub(rf"leg\({argument}, {argument}\)", r"sqrt((\1)*(\1)-(\2)*(\2))", text)

got = open(sys.argv[2]).read().splitlines()
texts = [g.split("\t")[0] for g in got]
missing = [t for t in fixed if t not in texts]
if missing:
    sys.exit(f"examples: embed_host printed no line for {', '.join(missing)}")
computed = [t for t in texts if t not in fixed]
objects = iter(kalk_json(sys.argv[1], [written_out(t) for t in computed]))
expected = [f"{t}\t{fixed[t]}" if t in fixed else example_line(next(objects), t) for t in texts]
sys.exit(0 if agrees(sys.argv[2], got, expected, "kalk --json and the refusals expected") else 1)
PY

# The batch: on 8 threads and on one it prints the same checksum of every row, the same count of
# failed rows and the same rows; that count is the count of the rows whose x*y is negative (the
# square root's error 14), and each row printed is what kalk gives for the formula with the row's
# values written in
env -u LD_LIBRARY_PATH "$work/embed_batch" >"$work/embed_batch.out"
env -u LD_LIBRARY_PATH "$work/embed_batch" 1 >"$work/embed_batch_1.out"
cmp -s "$work/embed_batch.out" "$work/embed_batch_1.out" ||
  { echo "examples: embed_batch prints otherwise on 8 threads than on one:" >&2;
    diff "$work/embed_batch.out" "$work/embed_batch_1.out" >&2; exit 1; }
python3 - "$prefix/bin/kalk" "$work/embed_batch.out" <<'PY'
import sys
from compare import agrees, example_line, kalk_json
got = open(sys.argv[2]).read().splitlines()
summary, rows = got[:2], got[2:]
if [line.split("\t")[0] for line in summary] != ["checksum", "failed"]:
    sys.exit(f"examples: {sys.argv[2]} does not start with the checksum and the count of failed rows")
# row r: x = (r % 1000) / 8 - 62.5, y = (r // 1000) / 4 - 125
negative = sum(1 for i in range(1000) for j in range(1000) if (i / 8 - 62.5) * (j / 4 - 125) < 0)
if summary[1] != f"failed\t{negative} of 1000000":
    sys.exit(f"examples: {sys.argv[2]} says \"{summary[1]}\"; {negative} rows have x*y < 0")
objects = kalk_json(sys.argv[1], [row.split("\t")[0] for row in rows])
sys.exit(0 if agrees(sys.argv[2], rows, [example_line(o) for o in objects]) else 1)
PY

tail -1 "$work/installed-threads.out"
tail -1 "$work/in-tree-threads.out"
echo "examples: embed.cpp (find_package and add_subdirectory, Kalk::kalk and Kalk::kalk_static) and embed.c" \
  "(the README's pkg-config line) print what kalk --json gives ($(wc -l <"$work/installed-embed.out") texts)," \
  "the threaded example agrees, embed_double.c prints kalk's values rounded to double" \
  "($(wc -l <"$work/embed_double.out") texts), embed_pool.cpp's eight workers agree with kalk both ways" \
  "($(wc -l <"$work/installed-pool.out") lines), embed_host.c's host functions give kalk's bits" \
  "($(wc -l <"$work/embed_host.out") texts), embed_batch.c's million rows agree on 8 threads and one and with kalk" \
  "($(($(wc -l <"$work/embed_batch.out") - 2)) rows shown)"
