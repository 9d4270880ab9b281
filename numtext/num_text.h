// NumText: the display form of reals, the reading of numeric text, token cutting and
// upper-casing. Pure functions: the module keeps no state.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/real80.h"
#include "runtime/short_text.h"

namespace kalk::NumText {

// --- display ---

// The exact powers 10^0 .. 10^7.
extern const int32_t DecimalPowersExact[8];
// 10^(8 * 2^k) for k = 0 .. 9, each the Real80 nearest to it.
extern const Real80 DecimalPowersLarge[10];

// Below this magnitude FormatNumber switches to the scientific form: the Real80 nearest to
// 1e-10 (3FDD:DBE6FECEBDEDD5BF).
inline constexpr Runtime::Real80Fields FixedLowBoundFields = {false, 0x3FDD, 0xDBE6FECEBDEDD5BFULL};
inline constexpr Real80 FixedLowBound =
    Runtime::NormalReal80(FixedLowBoundFields.BiasedExponent, FixedLowBoundFields.Significand);
// Above this magnitude FormatNumber switches to the scientific form: exactly 1e9
// (401C:EE6B280000000000).
inline constexpr Runtime::Real80Fields FixedHighBoundFields = {false, 0x401C, 0xEE6B280000000000ULL};
inline constexpr Real80 FixedHighBound =
    Runtime::NormalReal80(FixedHighBoundFields.BiasedExponent, FixedHighBoundFields.Significand);
static_assert(FixedHighBound == 1000000000.0L && FixedLowBound == 0xDBE6FECEBDEDD5BFp-97L);

// x * 10^n, by the exact-integer and large-power tables, rounded once at the end.
Real80 ScaleByPowerOfTen(Real80 x, int16_t n);

// x as text in a field of width characters (right-aligned, never cut): the fixed form with
// decimals digits after the point, or for decimals < 0 the scientific form with width - 8
// significant digits (2 to 18). Width -1 with decimals -1 means the scientific form, width 23.
ShortText FormatFixed(Real80 x, int16_t width, int16_t decimals);

// The compact display form of x: one blank, then the number with no trailing zeros, fixed
// between 1e-10 and 1e9, scientific (15 digits, short exponent) outside.
ShortText FormatNumber(Real80 x);

// --- reading ---

// Reads an unsigned decimal number (digits, at most one point after surplus points are
// dropped) into value. Returns 0 when the whole text was read, else the position of the first
// refused character; value is then 0.
int16_t ParseNumber(const ShortText& text, Real80& value);
// The same on any run of bytes (at most 255 of them), without copying it into a ShortText.
int16_t ParseNumber(std::string_view text, Real80& value);

// How many bytes of text equal c.
uint8_t CountChar(char c, const ShortText& text);

// The first run of characters that are not token delimiters (blank % ( ) * + , - / ; = \ ^).
ShortText ExtractToken(const ShortText& text);

// text with a..z turned into A..Z; every other byte unchanged.
ShortText UpperText(const ShortText& text);

}  // namespace kalk::NumText
