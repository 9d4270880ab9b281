// The display forms of a real beside FormatNumber's, for a front end that is asked for them: a
// count of significant digits, engineering notation (with an exponent or an SI prefix), the
// shortest text that the engine reads back into the same bits, and whole numbers in base 16, 8
// or 2. The texts have no leading blank. Pure functions; nothing is allocated.
#pragma once

#include "runtime/real80.h"
#include "runtime/short_text.h"

namespace kalk::NumText {

// The most significant digits that FormatSignificant shows: more than a Real80 holds (every
// Real80 is told apart by 21), fewer than its exact decimal expansion may have.
inline constexpr int MaxSignificantDigits = 21;

// x with digits significant digits (1 to MaxSignificantDigits, others taken as the nearest),
// rounded half away from zero on the exact decimal value of its bits, trailing zeros kept. The
// fixed layout while the rounded value lies from 1e-10 up to below 1e9 and its digits reach the
// point ("3.14", "0.000123", "120" for 3 digits), the scientific one otherwise, its exponent
// written as FormatNumber writes it ("1.2E+3", "6.022E+23", "3.6E-4951"). A zero is "0", an
// infinity or a NaN shows as in FormatNumber.
ShortText FormatSignificant(Real80 x, int digits);

// x in engineering notation: a mantissa of 1 to 3 digits before the point and an exponent that
// is a multiple of 3 ("12.5E+3", "-470E-9"; none for 0: "12.5"), or with withPrefix the SI
// prefix after a blank instead, from y (1e-24) to Y (1e24), micro written u ("12.5 k",
// "470 n"); beyond them the exponent. digits 0 shows the digits of FormatNumber's text, so the
// same digits as the usual display; 1 to MaxSignificantDigits rounds as FormatSignificant does,
// zeros kept ("120E+3" for 2 digits). A zero, an infinity and a NaN show as in FormatNumber.
ShortText FormatEngineering(Real80 x, int digits, bool withPrefix);

// The most significant digits that FormatExact needs for any finite Real80 (found by the
// round-trip tests, which go through every exponent).
inline constexpr int MaxExactDigits = 20;

// The shortest decimal text that the engine's reading of a literal turns back into exactly the
// bits of x: the fewest significant digits, as a plain decimal ("0.1", "1500") between 1e-10
// and 1e9 when one that short reads back, else with a "~" exponent ("1~-300", "6.02214076~23",
// "0.36~-4950"). A minus for a negative x, "-0" for the negative zero. An infinity or a NaN,
// which no text reads back, shows as in FormatNumber.
ShortText FormatExact(Real80 x);

// A whole x below 2^64 in magnitude in base 16, 8 or 2, with the prefix 0x, 0o or 0b and a
// minus for a negative x ("0xFF", "-0b101", "0x0" for both zeros); the empty text for any
// other x or base.
ShortText FormatInBase(Real80 x, int base);

}  // namespace kalk::NumText
