#include "runtime/real80.h"

namespace kalk::Runtime {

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
