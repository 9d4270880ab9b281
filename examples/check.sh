#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the examples as a host builds them:
# the C++ project both ways a host takes the library (find_package against that prefix alone,
# and add_subdirectory of the source tree), the C program with the README's pkg-config line.
# Runs them, checks that Kalk::kalk is the shared library and Kalk::kalk_static the static one
# both ways, and compares what they print with kalk --json for the same texts: the same display
# forms, bits and errors.
#   usage: bash examples/check.sh [BUILD_DIR]   (default build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
for tool in cmake cc pkg-config python3 readelf; do
  command -v "$tool" >/dev/null || { echo "examples: $tool is missing" >&2; exit 2; }
done
jobs=$(nproc)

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
done
env -u LD_LIBRARY_PATH "$work/embed_c" >"$work/embed_c.out"
outputs+=("$work/embed_c.out")

# The same texts through the installed kalk, after the same variable
texts=$(cut -f1 "$work/installed-embed.out")
{ echo "r=2.5"; echo "$texts"; } | "$prefix/bin/kalk" --json >"$work/kalk.json" || true

python3 - "$work/kalk.json" "${outputs[@]}" <<'PY'
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1])][1:]  # the assignment comes first
expected = []
for o in objects:
    if "error" in o:
        e = o["error"]
        expected.append(f'{o["input"]}\terror {e["code"]} at {e["pos"]}: {o["message"]}')
    else:
        expected.append(f'{o["input"]}\t{o["value"]}\t{o["bits"]}')
bad = 0
for path in sys.argv[2:]:
    got = open(path).read().splitlines()
    if got != expected:
        bad = 1
        print(f"examples: {path} differs from kalk --json:", file=sys.stderr)
        for g, e in zip(got, expected):
            if g != e:
                print(f"  example: {g}\n  kalk:    {e}", file=sys.stderr)
        if len(got) != len(expected):
            print(f"  {len(got)} lines against {len(expected)}", file=sys.stderr)
sys.exit(bad)
PY
tail -1 "$work/installed-threads.out"
tail -1 "$work/in-tree-threads.out"
echo "examples: embed.cpp (find_package and add_subdirectory, Kalk::kalk and Kalk::kalk_static) and embed.c" \
  "(the README's pkg-config line) print what kalk --json gives ($(wc -l <"$work/installed-embed.out") texts)," \
  "the threaded example agrees"
