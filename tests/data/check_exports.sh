#!/bin/sh
# What the shared library exports: every defined dynamic symbol is a function of the public
# interface, kalk:: (C++) or kalk_ (C); nothing of the engine's modules or of the C++ runtime.
# With the C header, the kalk_ functions exported are exactly those it declares, so that a host
# finds every call it is promised and a call once exported cannot go without the header saying so.
#   usage: check_exports.sh LIBKALK_SO [KALK_C_H]
set -eu
symbols=$(nm -D --defined-only "$1" | awk '{ print $3 }' | c++filt)
[ -n "$symbols" ] || { echo "no symbols exported from $1" >&2; exit 1; }
others=$(printf '%s\n' "$symbols" | grep -v -E '^kalk_[a-z_]+$|^kalk::[A-Z][A-Za-z]*\(|^kalk::(Engine|Program)::(~?[A-Z][A-Za-z]*|operator=|operator\(\))\(' | grep -v -E '^kalk::(ExprEval|NameStore|NumText|Runtime|Startup|AngleUnit|MathKernel)::' || true)
internal=$(printf '%s\n' "$symbols" | grep -E '^kalk::(ExprEval|NameStore|NumText|Runtime|Startup|AngleUnit|MathKernel)::' || true)
if [ -n "$others$internal" ]; then
  echo "exported beyond the public interface:" >&2
  printf '%s\n%s\n' "$others" "$internal" >&2
  exit 1
fi
if [ $# -ge 2 ]; then
  # the declarations start at the line's beginning; comments and typedefs are left out
  declared=$(grep -E '^[A-Za-z]' "$2" | grep -v '^typedef' | grep -o -E 'kalk_[a-z_]+\(' | tr -d '(' | sort -u)
  exported=$(printf '%s\n' "$symbols" | grep -E '^kalk_[a-z_]+$' | sort -u)
  [ -n "$declared" ] || { echo "no kalk_ function declared in $2" >&2; exit 1; }
  missing=$(printf '%s\n' "$declared" | grep -v -x -F "$exported" || true)
  undeclared=$(printf '%s\n' "$exported" | grep -v -x -F "$declared" || true)
  if [ -n "$missing$undeclared" ]; then
    [ -z "$missing" ] || printf 'declared in %s but not exported:\n%s\n' "$2" "$missing" >&2
    [ -z "$undeclared" ] || printf 'exported but not declared in %s:\n%s\n' "$2" "$undeclared" >&2
    exit 1
  fi
  echo "$(printf '%s\n' "$declared" | wc -l) C functions, each declared and exported"
fi
echo "$(printf '%s\n' "$symbols" | wc -l) symbols, all of the public interface"
