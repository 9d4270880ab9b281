#include "mathlib/angle_unit.h"

namespace kalk::AngleUnit {

// The conversions between the units keep their own orders of operations too.

// An angle given in radians is what FromRadians converts.
Real80 RadiansToCurrent(Real80 x, uint8_t unit) { return FromRadians(x, unit); }

Real80 DegreesToCurrent(Real80 x, uint8_t unit) {
  switch (unit) {
    case Radians:
      return (x * Pi) / 180.0L;
    case Grads:
      return (x * 10.0L) / 9.0L;
    default:
      return x;
  }
}

// The radian case multiplies first, unlike ToRadians in grads.
Real80 GradsToCurrent(Real80 x, uint8_t unit) {
  switch (unit) {
    case Degrees:
      return (x * 9.0L) / 10.0L;
    case Radians:
      return (x * Pi) / 200.0L;
    default:
      return x;
  }
}

}  // namespace kalk::AngleUnit
