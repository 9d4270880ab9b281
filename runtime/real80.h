// The engine's one number type: the x87 80-bit extended real.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

namespace kalk {

using Real80 = long double;

static_assert(std::numeric_limits<Real80>::radix == 2 && std::numeric_limits<Real80>::digits == 64 &&
                  std::numeric_limits<Real80>::max_exponent == 16384 &&
                  std::numeric_limits<Real80>::min_exponent == -16381 && sizeof(Real80) >= 10,
              "Real80 must be the x87 80-bit extended format with a 64-bit significand");

// The Real80 nearest to pi (4000:C90FDAA22168C235): the constant PI and the angle unit's pi.
inline constexpr Real80 NearestToPi = 0xC90FDAA22168C235p-62L;

namespace Runtime {

// The bit fields of a Real80, written and read here alone.

// The three fields of a Real80 as stored: sign, exponent biased by 3FFF, significand with its
// explicit integer bit.
struct Real80Fields {
  bool Negative;
  uint16_t BiasedExponent;  // 15 bits
  uint64_t Significand;
};

inline constexpr uint16_t ExponentBias = 0x3FFF;
inline constexpr uint64_t IntegerBit = 0x8000000000000000ULL;  // the significand's explicit integer bit
inline constexpr uint16_t SpecialExponent = 0x7FFF;            // infinities and NaNs

// Reads the fields of x back (any pattern). Inline and with integer loads: the display of a
// number starts here.
inline Real80Fields SplitReal80(const Real80& x) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&x);
  uint64_t significand;
  uint16_t signAndExponent;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&signAndExponent, bytes + 8, 2);
  return {(signAndExponent & 0x8000) != 0, static_cast<uint16_t>(signAndExponent & 0x7FFF), significand};
}

// Writes exactly these fields into x with integer stores, cheaper than building the value in
// the x87 unit and storing it from there when x is all it is wanted for. The bytes of x past
// the ten of the format are left alone.
inline void StoreReal80(bool negative, uint16_t biasedExponent, uint64_t significand, Real80& x) {
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&x);
  const uint16_t signAndExponent = static_cast<uint16_t>((negative ? 0x8000 : 0) | (biasedExponent & 0x7FFF));
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &signAndExponent, 2);
}

// Builds the Real80 with exactly these fields (any pattern, NaNs and denormals included).
Real80 MakeReal80(bool negative, uint16_t biasedExponent, uint64_t significand);

// significand * 2^exponent, exactly, at compile time too: for a value that is normal, so that
// each halving or doubling is exact.
constexpr Real80 ScaledSignificand(uint64_t significand, int exponent) {
  Real80 x = static_cast<Real80>(significand);
  for (int e = exponent; e > 0; --e) x *= 2;
  for (int e = exponent; e < 0; ++e) x /= 2;
  return x;
}

// The positive normal Real80 of these fields, at compile time too.
constexpr Real80 NormalReal80(uint16_t biasedExponent, uint64_t significand) {
  return ScaledSignificand(significand, static_cast<int>(biasedExponent) - ExponentBias - 63);
}

// Whether x is finite: zero, denormal or normal, read from the x87 unit's own classification of
// the value where it stands, without a compare against a constant loaded from memory. Infinities,
// NaNs and the patterns the unit does not support (unnormals, pseudo-infinities) are not.
inline bool IsFinite(Real80 x) {
  uint16_t status;
  asm("fxam\n\tfnstsw %0" : "=a"(status) : "t"(x));
  // C0 (bit 8) marks NaNs and infinities; C3 (bit 14) and C2 (bit 10) both clear, unsupported.
  return (status & 0x0100) == 0 && (status & 0x4400) != 0;
}

// Writes the bits of x as "SEEE:MMMMMMMMMMMMMMMM" (sign with biased exponent, a colon, the
// significand; upper-case hex) into out, which must hold 22 bytes; returns 21, the length.
int FormatReal80Bits(Real80 x, char* out);

}  // namespace Runtime

}  // namespace kalk
