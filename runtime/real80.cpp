#include "runtime/real80.h"

#include <cstring>

namespace kalk::Runtime {

Real80 MakeReal80(bool negative, uint16_t biasedExponent, uint64_t significand) {
  unsigned char bytes[sizeof(Real80)] = {};
  uint16_t signAndExponent = static_cast<uint16_t>((negative ? 0x8000 : 0) | (biasedExponent & 0x7FFF));
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &signAndExponent, 2);
  Real80 x;
  std::memcpy(&x, bytes, sizeof(Real80));
  return x;
}

Real80Fields SplitReal80(Real80 x) {
  unsigned char bytes[sizeof(Real80)];
  std::memcpy(bytes, &x, sizeof(Real80));
  uint64_t significand;
  uint16_t signAndExponent;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&signAndExponent, bytes + 8, 2);
  return {(signAndExponent & 0x8000) != 0, static_cast<uint16_t>(signAndExponent & 0x7FFF), significand};
}

int FormatReal80Bits(Real80 x, char* out) {
  static const char hex[] = "0123456789ABCDEF";
  Real80Fields f = SplitReal80(x);
  unsigned head = (f.Negative ? 0x8000u : 0u) | f.BiasedExponent;
  for (int i = 0; i < 4; ++i) out[i] = hex[(head >> (12 - 4 * i)) & 0xF];
  out[4] = ':';
  for (int i = 0; i < 16; ++i) out[5 + i] = hex[(f.Significand >> (60 - 4 * i)) & 0xF];
  out[21] = '\0';
  return 21;
}

}  // namespace kalk::Runtime
