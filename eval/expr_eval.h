// ExprEval: evaluates an expression text while reading it. One module-level state (the text,
// the reading position and one error record) serves one evaluation at a time; every fault is
// recorded by SetError and unwinds through the rules, nothing is thrown. This header is what a
// front end needs: the error codes, the evaluation entry and its error record. What the
// built-in functions need to read their arguments (the rules, the Cursor, the function table)
// is in eval/grammar.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/real80.h"
#include "runtime/short_text.h"

namespace kalk::ExprEval {

// --- error codes: the engine's whole table ---

inline constexpr uint8_t ErrNone = 0;                // no error
inline constexpr uint8_t ErrBadExponent = 1;         // the exponent part after "~" is not a number
inline constexpr uint8_t ErrExponentSign = 2;        // a literal ends in "~" with no "+" or "-" after it
inline constexpr uint8_t ErrTooLong = 3;             // the text is longer than MaxExprLength
inline constexpr uint8_t ErrNotFinite = 4;           // the result is an infinity or a NaN
inline constexpr uint8_t ErrBadNumber = 5;           // a literal holds a character that ends no number
inline constexpr uint8_t ErrCloseBracket = 6;        // ")" expected
inline constexpr uint8_t ErrOpenBracket = 7;         // "(" expected after a two-argument function
inline constexpr uint8_t ErrComma = 8;               // "," expected between two arguments
inline constexpr uint8_t ErrDivisionByZero = 9;      // zero divisor, or zero to a negative power
inline constexpr uint8_t ErrNegativeBase = 10;       // negative base with an exponent that is not whole
inline constexpr uint8_t ErrLogArgument = 11;        // logarithm of a number <= 0
inline constexpr uint8_t ErrLogBase = 12;            // logarithm to a base <= 0 or equal to 1
inline constexpr uint8_t ErrTangent = 13;            // tangent where the cosine is 0
inline constexpr uint8_t ErrSquareRoot = 14;         // square root of a negative number
inline constexpr uint8_t ErrCotangent = 15;          // cotangent where the sine is 0
inline constexpr uint8_t ErrArcSine = 16;            // arcsine of a value beyond -1..1
inline constexpr uint8_t ErrArcCosine = 17;          // arccosine of a value beyond -1..1
inline constexpr uint8_t ErrUnknownName = 18;        // an unknown name, or a character that starts no operand
inline constexpr uint8_t ErrTrailingText = 19;       // text left over that no rule reads
inline constexpr uint8_t ErrOperandExpected = 20;    // an operand expected, a delimiter found
inline constexpr uint8_t ErrNegativeFactorial = 21;  // "!" after a negative value
inline constexpr uint8_t ErrHypCotangent = 22;       // hyperbolic cotangent of 0
inline constexpr uint8_t ErrArgCosh = 23;            // inverse hyperbolic cosine below 1
inline constexpr uint8_t ErrArgTanh = 24;            // inverse hyperbolic tangent beyond -1..1
inline constexpr uint8_t ErrArgCoth = 25;            // inverse hyperbolic cotangent within -1..1
inline constexpr uint8_t ErrCombination = 26;        // combinations of more than the set holds
inline constexpr uint8_t ErrVariation = 27;          // variations of more than the set holds
inline constexpr uint8_t ErrUnexpectedEnd = 28;      // the text ended where an operand was expected
inline constexpr uint8_t LastErrorCode = 28;

// The longest text that Evaluate takes.
inline constexpr int MaxExprLength = 239;

// --- the error record of the last evaluation ---

// Each thread evaluates with a state of its own.
extern constinit thread_local uint8_t ErrorCode;    // 0, or the code of the recorded error
extern constinit thread_local uint16_t ErrorPos;    // the position recorded with the error
extern constinit thread_local ShortText ErrorText;  // its text: a word, a number, or empty

// --- the function names ---

inline constexpr int FunctionCount = 36;

// The index of the function whose name equals the upper-case token, or 0.
int FindFunction(std::string_view upperToken);

// --- the evaluation entry ---

// Evaluates text from position start (1 for the whole text; later to skip a prefix that the
// front end has read, so that positions count in the whole line). True with result set on
// success; false with the error record set: 3 for a text over MaxExprLength, 19 for text left
// unread, 4 for a result that is not finite.
bool Evaluate(std::string_view text, uint16_t start, Real80& result);

}  // namespace kalk::ExprEval
