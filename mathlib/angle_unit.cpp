#include "mathlib/angle_unit.h"

namespace kalk::AngleUnit {

constinit thread_local uint8_t AngleMode = Degrees;

// Each conversion keeps its own order of operations: it fixes which roundings happen. In grads
// the two directions differ on purpose (ToRadians divides first, FromRadians multiplies first).

Real80 ToRadians(Real80 x) {
  switch (AngleMode) {
    case Degrees:
      return (x * Pi) / 180.0L;
    case Grads:
      return (x / 200.0L) * Pi;
    default:
      return x;
  }
}

Real80 FromRadians(Real80 x) {
  switch (AngleMode) {
    case Degrees:
      return (x * 180.0L) / Pi;
    case Grads:
      return (x * 200.0L) / Pi;
    default:
      return x;
  }
}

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
