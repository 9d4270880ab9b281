// Private to NumText and to the evaluator's reading of literals: the Real80 operations of the
// number conversions done in integer arithmetic, each rounded exactly as the x87 unit rounds it
// (64-bit significand, to nearest, ties to even). Integer work raises no floating-point flag,
// so the conversions never need the slow clearing of the exception flags, and does not depend
// on the caller's control word; the results carry the same bits as the Real80 operations.
// Only positive normal values whose results stay normal are handled here.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/real80.h"

namespace kalk::NumText::Soft {

__extension__ using Uint128 = unsigned __int128;

constexpr uint64_t TopBit = Runtime::IntegerBit;

// Significand * 2^Exponent, the significand with its top bit set.
struct Real {
  uint64_t Significand;
  int Exponent;
};

// A nonzero integer, exactly.
constexpr Real FromInteger(uint64_t integer) {
  const int shift = __builtin_clzll(integer);
  return {integer << shift, -shift};
}

// Writes the bits of v, a normal positive value, into x.
inline void StoreReal80(Real v, Real80& x) {
  Runtime::StoreReal80(false, static_cast<uint16_t>(v.Exponent + 63 + Runtime::ExponentBias), v.Significand,
                       x);
}

// The Real80 with these bits: a normal positive value.
inline Real80 ToReal80(Real v) {
  Real80 x;
  StoreReal80(v, x);
  return x;
}

// Rounds the bits below the kept 64 (left-aligned in rest): to nearest, ties to even.
inline Real RoundKept(uint64_t kept, uint64_t rest, int exponent) {
  if (rest > TopBit || (rest == TopBit && (kept & 1))) {
    if (++kept == 0) return {TopBit, exponent + 1};
  }
  return {kept, exponent};
}

inline Real Multiply(Real a, Real b) {
  const Uint128 product = static_cast<Uint128>(a.Significand) * b.Significand;
  uint64_t high = static_cast<uint64_t>(product >> 64);
  uint64_t low = static_cast<uint64_t>(product);
  int exponent = a.Exponent + b.Exponent + 64;
  if ((high & TopBit) == 0) {
    high = (high << 1) | (low >> 63);
    low <<= 1;
    --exponent;
  }
  return RoundKept(high, low, exponent);
}

inline Real Divide(Real a, Real b) {
  // A 128-bit dividend whose quotient by b fills exactly 64 bits.
  uint64_t high, low;
  int exponent;
  if (a.Significand >= b.Significand) {
    high = a.Significand >> 1;
    low = a.Significand << 63;
    exponent = a.Exponent - b.Exponent - 63;
  } else {
    high = a.Significand;
    low = 0;
    exponent = a.Exponent - b.Exponent - 64;
  }
  uint64_t quotient, remainder;
  asm("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(b.Significand) : "cc");
  const uint64_t toNext = b.Significand - remainder;
  if (remainder > toNext || (remainder == toNext && (quotient & 1))) {
    if (++quotient == 0) return {TopBit, exponent + 1};
  }
  return {quotient, exponent};
}

// a + digit for an integer a of at least 2^63 (a * 10 in the reading of a long number).
inline Real AddDigit(Real a, unsigned digit) {
  // From 2^68 on half a unit of the last place is at least 16: a digit changes nothing.
  if (digit == 0 || a.Exponent >= 5) return a;
  const Uint128 sum = (static_cast<Uint128>(a.Significand) << a.Exponent) + digit;
  const uint64_t high = static_cast<uint64_t>(sum >> 64);
  if (high == 0) return {static_cast<uint64_t>(sum), 0};
  const int shift = 64 - __builtin_clzll(high);  // 1 .. 5 bits beyond 64
  const uint64_t kept = static_cast<uint64_t>(sum >> shift);
  const uint64_t rest = static_cast<uint64_t>(sum << (64 - shift));
  return RoundKept(kept, rest, shift);
}

// The nearest integer, ties to even, of a value below 2^64.
inline uint64_t RoundToInteger(Real v) {
  if (v.Exponent >= 0) return v.Exponent == 0 ? v.Significand : ~0ULL;
  if (v.Exponent < -64) return 0;
  if (v.Exponent == -64) return v.Significand > TopBit ? 1 : 0;
  const int shift = -v.Exponent;
  const uint64_t whole = v.Significand >> shift;
  const uint64_t rest = v.Significand << (64 - shift);
  return whole + (rest > TopBit || (rest == TopBit && (whole & 1)) ? 1 : 0);
}

// 10^0 .. 10^7 and 10^(8 * 2^k) for k = 0 .. 9, the latter each rounded to the nearest Real80.
inline constexpr Real ExactPowers[8] = {FromInteger(1),       FromInteger(10),      FromInteger(100),
                                        FromInteger(1000),    FromInteger(10000),   FromInteger(100000),
                                        FromInteger(1000000), FromInteger(10000000)};
inline constexpr Real LargePowers[10] = {
    {0xBEBC200000000000ULL, -37},    // 10^8
    {0x8E1BC9BF04000000ULL, -10},    // 10^16
    {0x9DC5ADA82B70B59EULL, 43},     // 10^32
    {0xC2781F49FFCFA6D5ULL, 149},    // 10^64
    {0x93BA47C980E98CE0ULL, 362},    // 10^128
    {0xAA7EEBFB9DF9DE8EULL, 787},    // 10^256
    {0xE319A0AEA60E91C7ULL, 1637},   // 10^512
    {0xC976758681750C17ULL, 3338},   // 10^1024
    {0x9E8B3B5DC53D5DE5ULL, 6740},   // 10^2048
    {0xC46052028A20979BULL, 13543},  // 10^4096
};

// 10^0 .. 10^27, exact: 5^n below 2^64, times 2^n. They are the values that Scale's products of
// ExactPowers and LargePowers give for these n, whose every step is exact.
struct ExactPowerTable {
  Real Of[28];
};

constexpr ExactPowerTable MakeExactPowerTable() {
  ExactPowerTable table{};
  uint64_t five = 1;
  for (int n = 0; n < 28; ++n, five *= 5) {
    const Real odd = FromInteger(five);
    table.Of[n] = {odd.Significand, odd.Exponent + n};
  }
  return table;
}

inline constexpr ExactPowerTable ExactPowersToTwentySeven = MakeExactPowerTable();

// ScaleByPowerOfTen for a positive normal x whose every intermediate result stays normal.
inline Real Scale(Real x, int n) {
  // Up to 10^27 the power is exact and needs no product.
  if (n >= -27 && n <= 27) {
    if (n == 0) return x;
    return n > 0 ? Multiply(x, ExactPowersToTwentySeven.Of[n]) : Divide(x, ExactPowersToTwentySeven.Of[-n]);
  }
  if (n > 4096) {
    x = Multiply(x, LargePowers[9]);
    n -= 4096;
  }
  if (n < -4096) {
    x = Divide(x, LargePowers[9]);
    n += 4096;
  }
  if (n == 0) return x;
  const int a = n < 0 ? -n : n;
  Real p = ExactPowers[a & 7];
  unsigned large = static_cast<unsigned>(a >> 3) & 0x3FFu;  // only k = 0 .. 9 exist
  for (int k = 0; large != 0; ++k, large >>= 1) {
    if (large & 1u) p = Multiply(p, LargePowers[k]);
  }
  return n > 0 ? Multiply(x, p) : Divide(x, p);
}

// A decimal read as the exact nonzero integer of its digits, afterPoint of them after the point:
// the integer scaled by 10^-afterPoint, one rounding while afterPoint is at most 27 (where the
// power is exact, and Scale divides by it alone).
inline Real DecimalBits(uint64_t integer, int afterPoint) {
  const Real x = FromInteger(integer);
  if (afterPoint == 0) return x;
  if (afterPoint <= 27) return Divide(x, ExactPowersToTwentySeven.Of[afterPoint]);
  return Scale(x, -afterPoint);
}

// The value of a decimal read as the exact integer of its digits, afterPoint of them after the
// point, as DecimalBits gives it; 0 for a zero integer. A whole number below 2^63 is loaded as
// an integer instead, which the x87 unit does exactly, whatever its control word, and faster
// than it loads an 80-bit pattern.
inline Real80 Decimal(uint64_t integer, int afterPoint) {
  if (integer == 0) return 0;
  if (afterPoint == 0 && integer < TopBit) return static_cast<Real80>(static_cast<int64_t>(integer));
  return ToReal80(DecimalBits(integer, afterPoint));
}

}  // namespace kalk::NumText::Soft
