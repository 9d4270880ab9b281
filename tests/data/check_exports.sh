#!/bin/sh
# What the shared library exports: every defined dynamic symbol is a function of the public
# interface, kalk:: (C++) or kalk_ (C); nothing of the engine's modules or of the C++ runtime.
#   usage: check_exports.sh LIBKALK_SO
set -eu
symbols=$(nm -D --defined-only "$1" | awk '{ print $3 }' | c++filt)
[ -n "$symbols" ] || { echo "no symbols exported from $1" >&2; exit 1; }
others=$(printf '%s\n' "$symbols" | grep -v -E '^kalk_[a-z_]+$|^kalk::[A-Z][A-Za-z]*\(' | grep -v -E '^kalk::(ExprEval|NameStore|NumText|Runtime|Engine|AngleUnit|MathKernel)::' || true)
internal=$(printf '%s\n' "$symbols" | grep -E '^kalk::(ExprEval|NameStore|NumText|Runtime|Engine|AngleUnit|MathKernel)::' || true)
if [ -n "$others$internal" ]; then
  echo "exported beyond the public interface:" >&2
  printf '%s\n%s\n' "$others" "$internal" >&2
  exit 1
fi
echo "$(printf '%s\n' "$symbols" | wc -l) symbols, all of the public interface"
