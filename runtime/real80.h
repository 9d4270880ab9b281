// The engine's one number type: the x87 80-bit extended real.
#pragma once

#include <cstdint>
#include <limits>

namespace kalk {

using Real80 = long double;

static_assert(std::numeric_limits<Real80>::radix == 2 && std::numeric_limits<Real80>::digits == 64 &&
                  std::numeric_limits<Real80>::max_exponent == 16384 &&
                  std::numeric_limits<Real80>::min_exponent == -16381 && sizeof(Real80) >= 10,
              "Real80 must be the x87 80-bit extended format with a 64-bit significand");

namespace Runtime {

// The three fields of a Real80 as stored: sign, exponent biased by 3FFF, significand with its
// explicit integer bit.
struct Real80Fields {
  bool Negative;
  uint16_t BiasedExponent;  // 15 bits
  uint64_t Significand;
};

// Builds the Real80 with exactly these fields (any pattern, NaNs and denormals included).
Real80 MakeReal80(bool negative, uint16_t biasedExponent, uint64_t significand);

// Reads the fields of x back.
Real80Fields SplitReal80(Real80 x);

// Writes the bits of x as "SEEE:MMMMMMMMMMMMMMMM" (sign with biased exponent, a colon, the
// significand; upper-case hex) into out, which must hold 22 bytes; returns 21, the length.
int FormatReal80Bits(Real80 x, char* out);

}  // namespace Runtime

}  // namespace kalk
