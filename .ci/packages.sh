#!/usr/bin/env bash
# The Debian packages as a user gets them: make deb, lintian on every package (an error or a
# warning fails; the packages' own overrides say why each one they hold is there), the
# dependencies between the packages, every file of the install in one package, and then the
# packages unpacked into a temporary root: kalk and lister run from there, bash-completion
# finds kalk's completion there, and the C example and the C++ example are built against the
# unpacked libkalk-dev alone (kalk.pc and the CMake package relocated to that root) and print
# what the unpacked kalk gives.
#   usage: bash .ci/packages.sh [DEB_BUILD_DIR]   (default build-deb)
set -euo pipefail
root_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$root_dir"
build=${1:-build-deb}

log=$(mktemp)
make deb DEBBUILD="$build" >"$log" 2>&1 || { cat "$log"; rm -f "$log"; exit 1; }
rm -f "$log"
packages=$(cd "$build/packages" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
for package in kalk libkalk1 libkalk-dev; do
  [ -f "$packages/${package}_${version}_${arch}.deb" ] ||
    { echo "packages: make deb made no ${package}_${version}_${arch}.deb" >&2; exit 1; }
done
# and python3-kalk, where the build has the Python module
debs=("$packages"/*.deb)

lintian --fail-on error,warning "${debs[@]}"

# kalk carries the engine inside and needs no libkalk1 (were it linked with libkalk.so.1, the
# Depends that dpkg-shlibdeps gives would name libkalk1); the -dev package needs the library
# of its own version
field() { dpkg-deb --field "$packages/${1}_${version}_${arch}.deb" "$2"; }
if readelf -d "$build/bin/kalk" | grep -q 'NEEDED.*libkalk'; then
  field kalk Depends | grep -q 'libkalk1' || { echo "packages: kalk needs libkalk.so.1 but not libkalk1" >&2; exit 1; }
elif field kalk Depends | grep -q 'libkalk1'; then
  echo "packages: kalk depends on libkalk1 without needing it" >&2
  exit 1
fi
field libkalk-dev Depends | grep -qF "libkalk1 (= $version)" ||
  { echo "packages: libkalk-dev does not depend on libkalk1 (= $version): $(field libkalk-dev Depends)" >&2; exit 1; }
[ "$(dpkg-deb --ctrl-tarfile "$packages/libkalk1_${version}_${arch}.deb" | tar -xO ./shlibs)" = \
  "libkalk 1 libkalk1 (>= $version)" ] || { echo "packages: libkalk1's shlibs file is not the soname's" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
for deb in "${debs[@]}"; do
  dpkg-deb -x "$deb" "$root"
done

# Every file that make install puts under the prefix is in a package, and the packages hold
# nothing else but what Debian asks for: share/doc, lintian's overrides, the manual pages
# compressed
cmake --install "$build" --prefix "$work/install/usr" >/dev/null
(cd "$work/install" && find . ! -type d | sed 's|^\./usr/share/man/\(.*\)|./usr/share/man/\1.gz|' | sort) \
  >"$work/installed.txt"
(cd "$root" && find . ! -type d ! -path './usr/share/doc/*' ! -path './usr/share/lintian/*' | sort) >"$work/packaged.txt"
diff -u "$work/installed.txt" "$work/packaged.txt" ||
  { echo "packages: the packages do not hold what make install installs (- install, + packages)" >&2; exit 1; }

# The programs from the root
libdir="$root/usr/lib/$multiarch"
[ "$(LD_LIBRARY_PATH="$libdir" "$root/usr/bin/kalk" 1+1)" = 2 ] || { echo "packages: kalk 1+1 is not 2" >&2; exit 1; }
"$root/usr/bin/lister" | grep -q '^PI= 3.14159265358979324' || { echo "packages: lister shows no PI" >&2; exit 1; }

# bash-completion finds the completion in the root's share/ and completes kalk's options
if [ -f /usr/share/bash-completion/bash_completion ]; then
  completed=$(PATH="$root/usr/bin:$PATH" XDG_DATA_DIRS="$root/usr/share" bash -c '
    source /usr/share/bash-completion/bash_completion
    _completion_loader kalk
    COMP_LINE="kalk --ang" COMP_POINT=10 COMP_WORDS=(kalk --ang) COMP_CWORD=1
    _kalk kalk --ang kalk
    echo "${COMPREPLY[*]}"')
  [ "$completed" = --angle ] || { echo "packages: the packaged completion gives [$completed] for kalk --ang" >&2; exit 1; }
fi

# The Python module from the root, where it is packaged: the unpacked one, with kalk's bits
if [ -f "$packages/python3-kalk_${version}_${arch}.deb" ]; then
  site="$root/usr/lib/python3/dist-packages"
  # the interpreter the module and its dependencies were made for (Debian's python3, the one
  # the package's Depends name), which need not be the first python3 on the PATH
  python=$(sed -n 's/^Python3_EXECUTABLE:FILEPATH=//p' "$build/CMakeCache.txt")
  got=$(PYTHONPATH="$site" "$python" -s -c 'import kalk; print(kalk.__file__); print(kalk.bits(kalk.evaluate("2pi*sin(30)")))')
  [ "$(realpath "$(head -1 <<<"$got")")" = "$(realpath "$site/kalk/__init__.py")" ] ||
    { echo "packages: python3 imports kalk from $(head -1 <<<"$got"), not from the unpacked package" >&2; exit 1; }
  expected=$("$root/usr/bin/kalk" --json '2pi*sin(30)' | sed -n 's/.*"bits":"\([^"]*\)".*/\1/p')
  [ "$(tail -1 <<<"$got")" = "$expected" ] ||
    { echo "packages: the packaged module gives $(tail -1 <<<"$got") for 2pi*sin(30), kalk $expected" >&2; exit 1; }
fi

# The C example with the README's pkg-config line against the unpacked -dev package (its
# prefix found from where kalk.pc lies), run with the rpath to the unpacked libkalk.so.1; the C++
# example through find_package(Kalk) in the root alone, with Kalk::kalk and Kalk::kalk_static
line=$(sed -n 's/^    \(cc app\.c .*\)$/\1/p' README.md)
[ -n "$line" ] || { echo "packages: README.md shows no line 'cc app.c ...'" >&2; exit 1; }
# whether the program loads the unpacked libkalk.so.1 (its path as the loader shows it, resolved)
loads_unpacked() {
  local loaded
  loaded=$(env -u LD_LIBRARY_PATH ldd "$1" | sed -n 's/^[[:space:]]*libkalk\.so\.1 => \(.*\) (0x[0-9a-f]*)$/\1/p')
  [ -n "$loaded" ] && [ "$(realpath "$loaded")" = "$(realpath "$libdir/libkalk.so.1")" ]
}
cp examples/embed.c "$work/embed.c"
(cd "$work" && PKG_CONFIG_PATH="$libdir/pkgconfig" eval "${line/app.c/embed.c} -std=c99 -Wall -Wextra -Werror -o embed_c")
loads_unpacked "$work/embed_c" ||
  { echo "packages: embed.c does not load the unpacked libkalk.so.1" >&2; ldd "$work/embed_c" >&2; exit 1; }
cmake -S examples -B "$work/cmake" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$root/usr" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF >/dev/null
cmake --build "$work/cmake" --target embed embed_static >/dev/null
loads_unpacked "$work/cmake/embed" ||
  { echo "packages: Kalk::kalk from the root is not the unpacked libkalk.so.1" >&2; exit 1; }

env -u LD_LIBRARY_PATH "$work/embed_c" >"$work/embed_c.out"
env -u LD_LIBRARY_PATH "$work/cmake/embed" >"$work/embed.out"
env -u LD_LIBRARY_PATH "$work/cmake/embed_static" >"$work/embed_static.out"
texts=$(cut -f1 "$work/embed_c.out")
{ echo "r=2.5"; echo "$texts"; } | "$root/usr/bin/kalk" --json >"$work/kalk.json" || true
PYTHONPATH="$root_dir/examples" PYTHONDONTWRITEBYTECODE=1 python3 - "$work/kalk.json" "$work/embed_c.out" "$work/embed.out" \
  "$work/embed_static.out" <<'PY'
import json, sys
from compare import agrees, example_line
objects = [json.loads(line) for line in open(sys.argv[1])][1:]  # the assignment comes first
expected = [example_line(o) for o in objects]
sys.exit(0 if all([agrees(path, open(path).read().splitlines(), expected) for path in sys.argv[2:]]) else 1)
PY

echo "packages: ${debs[*]##*/} lintian-clean, their dependencies right, make install's files all packaged;" \
  "kalk and lister run from the unpacked root, the completion is found there, embed.c (pkg-config) and" \
  "embed.cpp (find_package, shared and static) built against the unpacked libkalk-dev print what the unpacked kalk gives"
