// The double ends of the library's calls: a double taken in as the engine's 80-bit real, and a
// result given back as a double, each under the engine's x87 settings.
#pragma once

#include <cmath>

#include "runtime/runtime.h"

namespace kalk {

// The double as the engine's 80-bit real, exactly. Loaded under the engine's x87 settings, so
// that a denormal or a signalling NaN leaves no flag that the host's word would trap on.
inline long double FromDouble(double value) {
  Runtime::FpuGuard guard;
  long double extended;
  // in the guard's order (a conversion in C++ could be moved past it)
  asm volatile("fldl %1" : "=t"(extended) : "m"(value));
  return extended;
}

// value rounded once to the nearest double, ties to even, under the engine's x87 settings
// whatever the host's. False when a finite value rounds past the largest double: rounded is
// then an infinity of its sign.
inline bool RoundToDouble(long double value, double& rounded) {
  Runtime::FpuGuard guard;
  asm volatile("fstpl %0" : "=m"(rounded) : "t"(value) : "st");
  return !std::isinf(rounded) || !Runtime::IsFinite(value);
}

}  // namespace kalk
