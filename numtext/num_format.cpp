// The display half of NumText: the digit record of a real, its two layouts, and the compact
// display form built on them. The record's roundings are done in integer arithmetic with the
// exact bits of the Real80 operations (numtext/soft_real80.h), so converting raises no
// floating-point flag. The record is kept as one 18-digit integer, and digits are written
// eight at a time straight to their place in the result.
#include <cstring>

#include "numtext/char_classes.h"
#include "numtext/num_text.h"
#include "numtext/soft_real80.h"

namespace kalk::NumText {

const int32_t DecimalPowersExact[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

namespace {

// The large power of ten k as a Real80: its bits are the integer arithmetic's own.
constexpr Real80 Large(int k) {
  return Runtime::ScaledSignificand(Soft::LargePowers[k].Significand, Soft::LargePowers[k].Exponent);
}

}  // namespace

const Real80 DecimalPowersLarge[10] = {
    Large(0), Large(1), Large(2), Large(3), Large(4), Large(5), Large(6), Large(7), Large(8), Large(9),
};

namespace {

using Soft::Uint128;

constexpr int RecordDigits = 18;

struct PowersOfTen {
  uint64_t Of[20];
  constexpr PowersOfTen() : Of() {
    uint64_t p = 1;
    for (int i = 0; i < 20; ++i, p *= 10) Of[i] = p;
  }
};
constexpr PowersOfTen Ten;

// Division by 10^e of any n < 2^60 as a multiplication: m = ceil(2^(60 + l) / 10^e) with
// 2^l >= 10^e gives floor(n * m / 2^(60 + l)) = floor(n / 10^e) (Granlund and Montgomery).
struct DivisionByPowerOfTen {
  uint64_t Multiplier[19];
  int Shift[19];
  constexpr DivisionByPowerOfTen() : Multiplier(), Shift() {
    for (int e = 0; e <= 18; ++e) {
      int l = 0;
      while ((uint64_t{1} << l) < Ten.Of[e]) ++l;
      const Uint128 scale = static_cast<Uint128>(1) << (60 + l);
      Multiplier[e] = static_cast<uint64_t>((scale + Ten.Of[e] - 1) / Ten.Of[e]);
      Shift[e] = 60 + l;
    }
  }
};
constexpr DivisionByPowerOfTen Division;

inline uint64_t DivideByPowerOfTen(uint64_t n, int e) {
  return static_cast<uint64_t>((static_cast<Uint128>(n) * Division.Multiplier[e]) >> Division.Shift[e]);
}

// The eight decimal digits of v < 10^8 as the values 0..9 of eight bytes, the first digit in
// the lowest byte (first in memory), all lanes worked in parallel.
inline uint64_t EightDigits(uint32_t v) {
  const uint64_t halves = (v / 10000) | (static_cast<uint64_t>(v % 10000) << 32);
  const uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007FULL;  // / 100 per half
  const uint64_t pairs = ((halves - 100 * hundreds) << 16) + hundreds;
  const uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;  // / 10 per pair
  return ((pairs - 10 * tens) << 8) + tens;
}

constexpr uint64_t AsciiZeros = 0x3030303030303030ULL;

inline void Store8(char* out, uint64_t bytes) { std::memcpy(out, &bytes, 8); }

// Zero digits at the end of the last n (1..8) digits held in a word from EightDigits.
inline int TrailingZeroDigits(uint64_t digits, int n) {
  return digits == 0 ? n : __builtin_clzll(digits) / 8;
}

// Writes v < 10^n as exactly n digits (1 <= n <= 18, leading zeros included) and returns how
// many of them at the end are "0". Up to 8 bytes after the digits are overwritten.
inline int WriteDigits(char* out, uint64_t v, int n) {
  if (n <= 8) {
    const uint64_t digits = EightDigits(static_cast<uint32_t>(v)) >> (8 * (8 - n));
    Store8(out, digits + AsciiZeros);
    return v == 0 ? n : __builtin_clzll(digits) / 8 - (8 - n);
  }
  const uint64_t low = EightDigits(static_cast<uint32_t>(v % 100000000));
  if (n <= 16) {
    const uint64_t high = EightDigits(static_cast<uint32_t>(v / 100000000)) >> (8 * (16 - n));
    Store8(out, high + AsciiZeros);
    Store8(out + n - 8, low + AsciiZeros);
    if (low != 0) return TrailingZeroDigits(low, 8);
    return 8 + (high == 0 ? n - 8 : __builtin_clzll(high) / 8 - (16 - n));
  }
  const uint64_t middle = EightDigits(static_cast<uint32_t>(v / 100000000 % 100000000));
  const uint64_t high = EightDigits(static_cast<uint32_t>(v / 10000000000000000ULL)) >> (8 * (24 - n));
  Store8(out, high + AsciiZeros);
  Store8(out + n - 16, middle + AsciiZeros);
  Store8(out + n - 8, low + AsciiZeros);
  if (low != 0) return TrailingZeroDigits(low, 8);
  if (middle != 0) return 8 + TrailingZeroDigits(middle, 8);
  return 16 + (high == 0 ? n - 16 : __builtin_clzll(high) / 8 - (24 - n));
}

// The four exponent digits of |d| (at most 9999 for any record).
inline void WriteFourDigits(char* out, int d) {
  const uint32_t magnitude = static_cast<uint32_t>(d < 0 ? -d : d) % 10000;
  const uint64_t digits = EightDigits(magnitude) >> 32;
  const uint32_t four = static_cast<uint32_t>(digits) + 0x30303030u;
  std::memcpy(out, &four, 4);
}

using Real80Bits = Runtime::Real80Fields;
using Runtime::SpecialExponent;

inline bool IsNormal(const Real80Bits& bits) {
  return bits.BiasedExponent != 0 && bits.BiasedExponent != SpecialExponent &&
         (bits.Significand & Soft::TopBit) != 0;
}

// |x| < FixedLowBound or |x| > FixedHighBound, as the Real80 comparisons decide them: NaNs and
// unnormals (invalid operands) compare false both ways; zeros and denormals lie below.
inline bool OutsideFixedRange(const Real80Bits& bits) {
  if (bits.BiasedExponent == SpecialExponent) return bits.Significand == Soft::TopBit;  // infinity
  if (bits.BiasedExponent == 0) return true;
  if ((bits.Significand & Soft::TopBit) == 0) return false;
  constexpr Real80Bits low = FixedLowBoundFields;
  constexpr Real80Bits high = FixedHighBoundFields;
  if (bits.BiasedExponent != low.BiasedExponent) {
    if (bits.BiasedExponent < low.BiasedExponent) return true;
  } else if (bits.Significand < low.Significand) {
    return true;
  }
  return bits.BiasedExponent > high.BiasedExponent ||
         (bits.BiasedExponent == high.BiasedExponent && bits.Significand > high.Significand);
}

// The exception flags are cleared when a conversion ends; clearing is slow, so only when one
// is set (the conversion itself raises none).
inline void ClearExceptionFlags() {
  uint16_t status;
  asm volatile("fnstsw %0" : "=a"(status));
  if ((status & 0x80FF) != 0) asm volatile("fnclex");
}

// D1 ... D18 as one integer (a digit past the end of the record is a "0" here) with the
// decimal exponent d: D1.D2...D18 x 10^d.
struct DigitRecord {
  uint64_t Digits;
  int Exponent;
  bool Negative;
};

// The record of a value whose biased exponent is not 7FFF.
inline DigitRecord GenerateDigits(const Real80Bits& bits) {
  if (bits.BiasedExponent == 0) return {0, 0, bits.Negative};  // zeros and denormals print as zeros
  const int32_t e2 = static_cast<int32_t>(bits.BiasedExponent) - 16383;
  // floor(e2 * log10(2)) from below: the high half of the 32-bit product rounds down.
  int d = (e2 * 19728) >> 16;
  uint64_t y = 0;
  // An unnormal is an invalid operand to the x87 unit: its scaling gives a NaN, shown as zeros.
  if ((bits.Significand & Soft::TopBit) != 0) {
    y = Soft::RoundToInteger(Soft::Scale({bits.Significand, e2 - 63}, 17 - d));
    if (y >= Ten.Of[18]) {
      // y / 10 rounded to 64 bits and then to an integer is y / 10 rounded to an integer once:
      // the quotient keeps at least five bits after the point, and k + r / 10 (r = 0 .. 9)
      // comes to k + 1/2 under the first rounding only when it is k + 1/2 already.
      const uint64_t quotient = y / 10, remainder = y % 10;
      y = quotient + (remainder > 5 || (remainder == 5 && (quotient & 1)) ? 1 : 0);
      ++d;
    }
  }
  return {y, d, bits.Negative};
}

// Keeps k digits, rounding on the first removed digit alone; digits that carry past "9" leave
// the record, and a carry out of D1 leaves the single digit "1" one decade higher.
inline void CutRecord(DigitRecord& record, int k) {
  if (k >= RecordDigits) return;
  if (k < 0) {
    record.Digits = 0;
    return;
  }
  const int removedDigits = RecordDigits - k;
  uint64_t kept = DivideByPowerOfTen(record.Digits, removedDigits);
  const uint64_t removed = record.Digits - kept * Ten.Of[removedDigits];
  if (removed >= 5 * Ten.Of[removedDigits - 1]) {  // only D(k+1) decides
    if (++kept == Ten.Of[k]) {
      record.Digits = Ten.Of[RecordDigits - 1];
      ++record.Exponent;
      return;
    }
  }
  record.Digits = kept * Ten.Of[removedDigits];
}

// Digit i (1-based) of the record, any i.
inline char DigitAt(const DigitRecord& record, int i) {
  if (i < 1 || i > RecordDigits) return '0';
  return static_cast<char>('0' + DivideByPowerOfTen(record.Digits, RecordDigits - i) % 10);
}

// count digits of the record from digit first on (past D18 they are "0"); returns the end.
inline char* WriteRecordDigits(char* out, const DigitRecord& record, int first, int count) {
  int written = 0;
  if (first <= RecordDigits && count > 0) {
    const int available = RecordDigits - first + 1;
    const int take = count < available ? count : available;
    const uint64_t tail = record.Digits - DivideByPowerOfTen(record.Digits, available) * Ten.Of[available];
    WriteDigits(out, DivideByPowerOfTen(tail, available - take), take);
    written = take;
  }
  if (count > written) std::memset(out + written, '0', static_cast<size_t>(count - written));
  return out + count;
}

// sign-or-blank D1 "." D2..Dn "E" sign dddd; returns the end (n + 8 characters).
char* WriteScientific(char* out, const DigitRecord& record, int n) {
  *out++ = record.Negative ? '-' : ' ';
  *out++ = DigitAt(record, 1);
  *out++ = '.';
  out = WriteRecordDigits(out, record, 2, n - 1);
  *out++ = 'E';
  *out++ = record.Exponent >= 0 ? '+' : '-';
  WriteFourDigits(out, record.Exponent);
  return out + 4;
}

// ["-"] integer part ["." m decimals]; returns the end.
char* WriteFixed(char* out, const DigitRecord& record, int m) {
  const int d = record.Exponent;
  if (record.Negative) *out++ = '-';
  if (d < 0)
    *out++ = '0';
  else
    out = WriteRecordDigits(out, record, 1, d + 1);
  if (m > 0) {
    *out++ = '.';
    int zeros = 0;
    if (d < -1) zeros = -d - 1 < m ? -d - 1 : m;
    std::memset(out, '0', static_cast<size_t>(zeros));
    out = WriteRecordDigits(out + zeros, record, d < 0 ? 1 : d + 2, m - zeros);
  }
  return out;
}

// "INF", "-INF" or "NAN" for a biased exponent of 7FFF; the top 16 significand bits decide.
char* WriteSpecial(char* out, const Real80Bits& bits) {
  const char* text = (bits.Significand >> 48) != 0x8000 ? "NAN" : (bits.Negative ? "-INF" : "INF");
  const size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

ShortText FormatFixedText(const Real80Bits& bits, int width, int decimals) {
  if (width == -1 && decimals == -1) width = 23;
  char body[80];
  char* end;
  if (bits.BiasedExponent == SpecialExponent) {
    end = WriteSpecial(body, bits);
  } else {
    DigitRecord record = GenerateDigits(bits);
    if (decimals < 0) {
      int n = width - 8;
      n = n < 2 ? 2 : (n > RecordDigits ? RecordDigits : n);
      CutRecord(record, n);
      end = WriteScientific(body, record, n);
    } else if (record.Exponent >= 36) {
      CutRecord(record, RecordDigits);
      end = WriteScientific(body, record, RecordDigits);
    } else {
      const int m = decimals < RecordDigits ? decimals : RecordDigits;
      CutRecord(record, m + record.Exponent + 1);
      end = WriteFixed(body, record, m);
    }
  }
  const int length = static_cast<int>(end - body);
  const int field = width > 255 ? 255 : width;
  const int blanks = field > length ? field - length : 0;
  ShortText result;
  std::memset(result.Chars, ' ', static_cast<size_t>(blanks));
  std::memcpy(result.Chars + blanks, body, static_cast<size_t>(length));
  result.Length = static_cast<uint8_t>(blanks + length);
  return result;
}

// FormatNumber's trims on a text from FormatFixed, for the values off the fast paths.
void TrimForDisplay(ShortText& t) {
  char* c = t.Chars;
  int length = t.Length;
  const void* pointHit = std::memchr(c, '.', static_cast<size_t>(length));
  const void* eHit = std::memchr(c, 'E', static_cast<size_t>(length));
  const int point = pointHit ? static_cast<int>(static_cast<const char*>(pointHit) - c) : -1;
  const int e = eHit ? static_cast<int>(static_cast<const char*>(eHit) - c) : -1;
  if (point >= 0 && e >= 0 && point < e) {
    // Mantissa trim: zeros before the "E", then a bare point.
    int keep = e;
    while (keep > 0 && c[keep - 1] == '0') --keep;
    if (keep > 0 && c[keep - 1] == '.') --keep;
    std::memmove(c + keep, c + e, static_cast<size_t>(length - e));
    length -= e - keep;
  } else if (point >= 0 && e < 0) {
    while (length > 0 && c[length - 1] == '0') --length;
    if (length > 0 && c[length - 1] == '.') --length;
  }
  // Exponent shortening on the last six characters, the first matching test deciding.
  if (length >= 6 && c[length - 6] == 'E' && (c[length - 5] == '+' || c[length - 5] == '-')) {
    char* digits = c + length - 4;
    int zeros = 0;
    while (zeros < 4 && digits[zeros] == '0') ++zeros;
    if (zeros == 4 && c[length - 5] == '+') {
      length -= 6;
    } else if (zeros > 0) {
      if (zeros == 4) zeros = 3;  // "E-0000" keeps its last digit
      std::memmove(digits, digits + zeros, static_cast<size_t>(4 - zeros));
      length -= zeros;
    }
  }
  t.Length = static_cast<uint8_t>(length);
  if (length == 0 || c[0] != ' ') {
    std::memmove(c + 1, c, static_cast<size_t>(length < 255 ? length : 254));
    c[0] = ' ';
    t.Length = static_cast<uint8_t>(length < 255 ? length + 1 : 255);
  }
}

// The scientific display of a normal value: 15 digits, the zeros before the "E" and a bare
// point trimmed, the exponent without leading zeros, and no exponent at all for E+0000.
inline int WriteScientificDisplay(char* c, int length, DigitRecord record) {
  CutRecord(record, 15);
  const uint64_t fifteen = record.Digits / 1000;
  const uint64_t first = fifteen / 100000000000000ULL;
  const uint64_t rest = fifteen - first * 100000000000000ULL;
  c[length++] = static_cast<char>('0' + first);
  if (rest != 0) {
    c[length++] = '.';
    length += 14 - WriteDigits(c + length, rest, 14);
  }
  const int d = record.Exponent;
  if (d != 0) {
    c[length++] = 'E';
    c[length++] = d > 0 ? '+' : '-';
    const int magnitude = d < 0 ? -d : d;
    const int shown = magnitude < 10 ? 1 : (magnitude < 100 ? 2 : (magnitude < 1000 ? 3 : 4));
    WriteDigits(c + length, static_cast<uint64_t>(magnitude), shown);
    length += shown;
  }
  return length;
}

// The fixed display of a normal value with d < 36: 18 decimals, without their trailing zeros,
// and no point when none is left.
inline int WriteFixedDisplay(char* c, int length, DigitRecord record) {
  CutRecord(record, RecordDigits + record.Exponent + 1);
  const int d = record.Exponent;
  if (d < 0) {
    c[length++] = '0';
    if (record.Digits == 0) return length;
    c[length++] = '.';
    // The cut keeps the zeros and the record's digits within the 18 decimals.
    const int zeros = -d - 1;
    std::memset(c + length, '0', static_cast<size_t>(zeros));
    length += zeros;
    return length + RecordDigits - WriteDigits(c + length, record.Digits, RecordDigits);
  }
  if (d >= RecordDigits - 1) {  // no decimals are left in the record
    length = static_cast<int>(WriteRecordDigits(c + length, record, 1, d + 1) - c);
    return length;
  }
  const int fractionDigits = RecordDigits - 1 - d;
  const uint64_t whole = DivideByPowerOfTen(record.Digits, fractionDigits);
  const uint64_t fraction = record.Digits - whole * Ten.Of[fractionDigits];
  WriteDigits(c + length, whole, d + 1);
  length += d + 1;
  if (fraction == 0) return length;
  c[length++] = '.';
  return length + fractionDigits - WriteDigits(c + length, fraction, fractionDigits);
}

}  // namespace

Real80 ScaleByPowerOfTen(Real80 x, int16_t n) {
  int power = n;
  if (power > 4096) {
    x = x * DecimalPowersLarge[9];
    power -= 4096;
  }
  if (power < -4096) {
    x = x / DecimalPowersLarge[9];
    power += 4096;
  }
  if (power == 0) return x;
  const int a = power < 0 ? -power : power;
  Real80 p = DecimalPowersExact[a & 7];
  // Only k = 0 .. 9 exist; a higher bit of a div 8 has no table entry and is passed over.
  unsigned large = static_cast<unsigned>(a >> 3) & 0x3FFu;
  for (int k = 0; large != 0; ++k, large >>= 1) {
    if (large & 1u) p = p * DecimalPowersLarge[k];
  }
  return power > 0 ? x * p : x / p;
}

ShortText FormatFixed(Real80 x, int16_t width, int16_t decimals) {
  ShortText t = FormatFixedText(Runtime::SplitReal80(x), width, decimals);
  ClearExceptionFlags();
  return t;
}

ShortText FormatNumber(Real80 x) {
  ShortText t;
  char* c = t.Chars;
  const Real80Bits bits = Runtime::SplitReal80(x);
  const bool scientific = OutsideFixedRange(bits);
  if (IsNormal(bits)) {
    const DigitRecord record = GenerateDigits(bits);
    if (scientific || record.Exponent < 36) {
      int length = 0;
      c[length++] = ' ';
      if (record.Negative) c[length++] = '-';
      length = scientific ? WriteScientificDisplay(c, length, record) : WriteFixedDisplay(c, length, record);
      t.Length = static_cast<uint8_t>(length);
      ClearExceptionFlags();
      return t;
    }
  }
  if (bits.BiasedExponent == 0 && bits.Significand == 0) {  // zero of either sign
    c[0] = ' ';
    c[1] = '0';
    t.Length = 2;
  } else {
    t = scientific ? FormatFixedText(bits, -1, -1) : FormatFixedText(bits, 0, 20);
    TrimForDisplay(t);
  }
  ClearExceptionFlags();
  return t;
}

ShortText UpperText(const ShortText& text) {
  ShortText result;
  result.Length = text.Length;
  for (int i = 0; i < text.Length; ++i) {
    const char c = text.Chars[i];
    result.Chars[i] = Chars::Upper(c);
  }
  return result;
}

}  // namespace kalk::NumText
