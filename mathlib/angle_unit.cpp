#include "mathlib/angle_unit.h"

namespace kalk::AngleUnit {

constinit thread_local uint8_t AngleMode = Degrees;

// The conversions between the units keep their own orders of operations too.

// An angle given in radians is what FromRadians converts.
Real80 RadiansToCurrent(Real80 x) { return FromRadians(x); }

Real80 DegreesToCurrent(Real80 x) {
  switch (AngleMode) {
    case Radians:
      return (x * Pi) / 180.0L;
    case Grads:
      return (x * 10.0L) / 9.0L;
    default:
      return x;
  }
}

// The radian case multiplies first, unlike ToRadians in grads.
Real80 GradsToCurrent(Real80 x) {
  switch (AngleMode) {
    case Degrees:
      return (x * 9.0L) / 10.0L;
    case Radians:
      return (x * Pi) / 200.0L;
    default:
      return x;
  }
}

void AngleUnitInit() {}

}  // namespace kalk::AngleUnit
