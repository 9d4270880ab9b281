/*
 * Builds a Real80 from its stored fields and prints one as hex, handling only the bits.
 */
#include "runtime/real80.h"

#include <cstring>

namespace kalk::Runtime {

Real80 MakeReal80(bool negative, uint16_t biasedExponent, uint64_t significand) {
  Real80 x;
  std::memset(&x, 0, sizeof x);  // the bytes past the format are zero too
  StoreReal80(negative, biasedExponent, significand, x);
  return x;
}

int FormatReal80Bits(Real80 x, char* out) {
  static const char hex[] = "0123456789ABCDEF";
  Real80Fields f = SplitReal80(x);
  // Sign and exponent share one 16-bit word: -1 has 8000 | 3FFF = BFFF and prints as
  // BFFF:8000000000000000.
  unsigned head = (f.Negative ? 0x8000u : 0u) | f.BiasedExponent;
  for (int i = 0; i < 4; ++i) out[i] = hex[(head >> (12 - 4 * i)) & 0xF];
  out[4] = ':';
  for (int i = 0; i < 16; ++i) out[5 + i] = hex[(f.Significand >> (60 - 4 * i)) & 0xF];
  out[21] = '\0';
  return 21;
}

}  // namespace kalk::Runtime
