#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds the examples as separate projects against
# that prefix alone (C++ through find_package, C through pkg-config), runs them, and compares
# what they print with kalk --json for the same texts: the same display forms, bits and errors.
#   usage: bash examples/check.sh [BUILD_DIR]   (default build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
for tool in cmake cc pkg-config python3; do
  command -v "$tool" >/dev/null || { echo "examples: $tool is missing" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

# C++: a CMake project that knows nothing of the source tree
cmake -S "$root/examples" -B "$work/cpp" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
cmake --build "$work/cpp" >/dev/null

# C: one compiler call with the flags of the pkg-config file
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
libdir=$(pkg-config --variable=libdir kalk)
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror "$root/examples/embed.c" -o "$work/embed_c" $(pkg-config --cflags --libs kalk) \
  -Wl,-rpath,"$libdir"

"$work/cpp/embed" >"$work/embed_cpp.out"
"$work/embed_c" >"$work/embed_c.out"
"$work/cpp/embed_threads" >"$work/threads.out"

# The same texts through the installed kalk, after the same variable
texts=$(cut -f1 "$work/embed_cpp.out")
{ echo "r=2.5"; echo "$texts"; } | "$prefix/bin/kalk" --json >"$work/kalk.json" || true

python3 - "$work/kalk.json" "$work/embed_cpp.out" "$work/embed_c.out" <<'PY'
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
tail -1 "$work/threads.out"
echo "examples: embed.cpp and embed.c print what kalk --json gives ($(wc -l <"$work/embed_cpp.out") texts), the threaded example agrees"
