// AngleUnit: the unit of the trigonometric functions, and conversions to and from radians.
#pragma once

#include <cstdint>

#include "runtime/real80.h"

namespace kalk::AngleUnit {

inline constexpr uint8_t Degrees = 0;
inline constexpr uint8_t Radians = 1;
inline constexpr uint8_t Grads = 2;

// Every conversion takes the unit it converts from or to: the engine's, which it holds with its
// other state. Degrees unless the engine's host chooses another.

// Pi as the conversions use it: the Real80 nearest to pi.
inline constexpr Real80 Pi = NearestToPi;

// Each conversion keeps its own order of operations: it fixes which roundings happen. In grads
// the two directions differ on purpose (ToRadians divides first, FromRadians multiplies first).
// These two are inline: every trigonometric function takes one, and a value passed to a call
// goes through memory.

// An angle in the unit, in radians.
inline Real80 ToRadians(Real80 x, uint8_t unit) {
  switch (unit) {
    case Degrees:
      return (x * Pi) / 180.0L;
    case Grads:
      return (x / 200.0L) * Pi;
    default:
      return x;
  }
}

// An angle in radians, in the unit.
inline Real80 FromRadians(Real80 x, uint8_t unit) {
  switch (unit) {
    case Degrees:
      return (x * 180.0L) / Pi;
    case Grads:
      return (x * 200.0L) / Pi;
    default:
      return x;
  }
}

// An angle given in radians, degrees or grads, in the unit ("RAD", "DEG", "GRAD").
Real80 RadiansToCurrent(Real80 x, uint8_t unit);
Real80 DegreesToCurrent(Real80 x, uint8_t unit);
Real80 GradsToCurrent(Real80 x, uint8_t unit);

}  // namespace kalk::AngleUnit
