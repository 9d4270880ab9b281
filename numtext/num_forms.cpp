// The display forms beside FormatNumber's. The digits of a value come from its exact decimal
// expansion, worked out in integer arithmetic on the bits (a Real80 is an integer times a power of
// two, so its decimal expansion ends); the shortest text that reads back is searched against the
// engine's own reading of a literal: ParseNumber for the mantissa, MathKernel::PowerOfTen for the
// "~" exponent and one rounded product of the two.
#include "numtext/num_forms.h"

#include <cstdlib>
#include <cstring>

#include "mathlib/math_kernel.h"
#include "numtext/num_text.h"
#include "runtime/runtime.h"

namespace kalk::NumText {

namespace {

__extension__ using Uint128 = unsigned __int128;

// --- exact integers ---

// An unsigned integer of up to Capacity 64-bit limbs, on the stack: enough for the products and
// quotients below at every Real80 magnitude (the largest, about 2^16384 and 5^4972, take under
// 12000 bits).
class BigUnsigned {
 public:
  static constexpr int Capacity = 192;

  explicit BigUnsigned(uint64_t value) : Count(value != 0 ? 1 : 0) { Limbs[0] = value; }

  void MultiplyBy(uint64_t factor) {
    uint64_t carry = 0;
    for (int i = 0; i < Count; ++i) {
      const Uint128 product = static_cast<Uint128>(Limbs[i]) * factor + carry;
      Limbs[i] = static_cast<uint64_t>(product);
      carry = static_cast<uint64_t>(product >> 64);
    }
    if (carry != 0) Limbs[Count++] = carry;
  }

  // Times 5^k, 27 factors of 5 at a time (5^27 is below 2^64).
  void MultiplyByPowerOfFive(int k) {
    constexpr uint64_t FiveTo27 = 7450580596923828125ULL;
    for (; k >= 27; k -= 27) MultiplyBy(FiveTo27);
    uint64_t rest = 1;
    for (; k > 0; --k) rest *= 5;
    if (rest != 1) MultiplyBy(rest);
  }

  void ShiftLeft(int bits) {
    if (Count == 0 || bits == 0) return;
    const int limbs = bits / 64, within = bits % 64;
    if (within != 0) {
      uint64_t carry = 0;
      for (int i = 0; i < Count; ++i) {
        const uint64_t limb = Limbs[i];
        Limbs[i] = (limb << within) | carry;
        carry = limb >> (64 - within);
      }
      if (carry != 0) Limbs[Count++] = carry;
    }
    if (limbs != 0) {
      std::memmove(Limbs + limbs, Limbs, static_cast<size_t>(Count) * sizeof Limbs[0]);
      std::memset(Limbs, 0, static_cast<size_t>(limbs) * sizeof Limbs[0]);
      Count += limbs;
    }
  }

  // The floor of the quotient by 2^bits.
  void ShiftRight(int bits) {
    const int limbs = bits / 64, within = bits % 64;
    if (limbs >= Count) {
      Count = 0;
      return;
    }
    if (limbs != 0) {
      std::memmove(Limbs, Limbs + limbs, static_cast<size_t>(Count - limbs) * sizeof Limbs[0]);
      Count -= limbs;
    }
    if (within != 0) {
      for (int i = 0; i < Count; ++i) {
        const uint64_t next = i + 1 < Count ? Limbs[i + 1] : 0;
        Limbs[i] = (Limbs[i] >> within) | (next << (64 - within));
      }
    }
    Trim();
  }

  // The floor of the quotient by a nonzero divisor.
  void DivideBy(uint64_t divisor) {
    uint64_t remainder = 0;
    for (int i = Count - 1; i >= 0; --i) {
      const Uint128 dividend = (static_cast<Uint128>(remainder) << 64) | Limbs[i];
      Limbs[i] = static_cast<uint64_t>(dividend / divisor);
      remainder = static_cast<uint64_t>(dividend % divisor);
    }
    Trim();
  }

  // The floor of the quotient by a nonzero divisor, for a quotient below 2^128: a bit at a time.
  void DivideBy(const BigUnsigned& divisor) {
    const int quotientBits = BitLength() - divisor.BitLength() + 1;
    Uint128 quotient = 0;
    if (quotientBits > 0) {
      BigUnsigned shifted = divisor;
      shifted.ShiftLeft(quotientBits - 1);
      for (int bit = quotientBits - 1; bit >= 0; --bit) {
        if (Compare(shifted) >= 0) {
          Subtract(shifted);
          quotient |= static_cast<Uint128>(1) << bit;
        }
        shifted.ShiftRight(1);
      }
    }
    Limbs[0] = static_cast<uint64_t>(quotient);
    Limbs[1] = static_cast<uint64_t>(quotient >> 64);
    Count = 2;
    Trim();
  }

  // The value, when it is below 2^128.
  Uint128 Low128() const {
    Uint128 value = Count > 0 ? Limbs[0] : 0;
    if (Count > 1) value |= static_cast<Uint128>(Limbs[1]) << 64;
    return value;
  }
  bool FitsIn128() const { return Count <= 2; }

 private:
  BigUnsigned(const BigUnsigned&) = default;

  int BitLength() const { return Count == 0 ? 0 : 64 * Count - __builtin_clzll(Limbs[Count - 1]); }

  int Compare(const BigUnsigned& other) const {
    if (Count != other.Count) return Count < other.Count ? -1 : 1;
    for (int i = Count - 1; i >= 0; --i) {
      if (Limbs[i] != other.Limbs[i]) return Limbs[i] < other.Limbs[i] ? -1 : 1;
    }
    return 0;
  }

  // *this - other, for other <= *this.
  void Subtract(const BigUnsigned& other) {
    uint64_t borrow = 0;
    for (int i = 0; i < Count; ++i) {
      const uint64_t subtrahend = i < other.Count ? other.Limbs[i] : 0;
      const uint64_t difference = Limbs[i] - subtrahend - borrow;
      borrow = (Limbs[i] < subtrahend || (Limbs[i] == subtrahend && borrow != 0)) ? 1 : 0;
      Limbs[i] = difference;
    }
    Trim();
  }

  void Trim() {
    while (Count > 0 && Limbs[Count - 1] == 0) --Count;
  }

  int Count;
  uint64_t Limbs[Capacity];
};

// A finite Real80 as significand * 2^exponent, the significand an integer (no integer bit for a
// denormal).
struct BinaryValue {
  uint64_t Significand;
  int Exponent;
};

BinaryValue Split(Real80 x) {
  const Runtime::Real80Fields f = Runtime::SplitReal80(x);
  const int biased = f.BiasedExponent == 0 ? 1 : f.BiasedExponent;
  return {f.Significand, biased - Runtime::ExponentBias - 63};
}

// floor(v * 10^tens), exactly, when it is below 2^128 (else its low 128 bits).
Uint128 ScaledFloor(BinaryValue v, int tens) {
  BigUnsigned n(v.Significand);
  if (tens > 0) n.MultiplyByPowerOfFive(tens);
  const int shift = v.Exponent + tens;
  if (shift >= 0) {
    n.ShiftLeft(shift);
  } else {
    n.ShiftRight(-shift);
  }
  if (tens < 0) {
    BigUnsigned five(1);
    five.MultiplyByPowerOfFive(-tens);
    n.DivideBy(five);
  }
  return n.Low128();
}

constexpr Uint128 PowerOfTen128(int n) {
  Uint128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

struct PowersOfTen128 {
  Uint128 Of[39];
  constexpr PowersOfTen128() : Of() {
    for (int i = 0; i < 39; ++i) Of[i] = PowerOfTen128(i);
  }
};
constexpr PowersOfTen128 Ten;

// 10^0 .. 10^27 as Real80 values, each exact (5^27 is below 2^64).
struct ExactPowersOfTen {
  Real80 Of[28];
  constexpr ExactPowersOfTen() : Of() {
    for (int i = 0; i < 28; ++i) Of[i] = static_cast<Real80>(PowerOfTen128(i));
  }
};
constexpr ExactPowersOfTen ExactTen;

// The first count (1 to 23) significant digits of a positive finite x, cut (not rounded):
// floor(x * 10^(count - 1 - Exponent)), with Exponent = floor(log10 x).
struct LeadingDigits {
  Uint128 Digits;
  int Exponent;
};

LeadingDigits ExactLeadingDigits(Real80 x, int count) {
  const BinaryValue v = Split(x);
  const int top = v.Exponent + 63 - __builtin_clzll(v.Significand);  // 2^top <= x < 2^(top + 1)
  // floor(top * log10 2), or one below it: the high half of the product rounds down
  int exponent = (top * 19728) >> 16;
  for (;;) {
    const Uint128 digits = ScaledFloor(v, count - 1 - exponent);
    if (digits >= Ten.Of[count]) {
      ++exponent;
    } else if (digits < Ten.Of[count - 1]) {
      --exponent;
    } else {
      return {digits, exponent};
    }
  }
}

// The digits of x rounded half away from zero to count (1 to 22) significant digits: the digit
// after the last one kept decides alone, since the exact rest is then at least a half exactly
// when that digit is 5 or more.
LeadingDigits RoundedDigits(Real80 x, int count) {
  LeadingDigits d = ExactLeadingDigits(x, count + 1);
  const bool up = d.Digits % 10 >= 5;
  d.Digits /= 10;
  if (up && ++d.Digits == Ten.Of[count]) {
    d.Digits = Ten.Of[count - 1];
    ++d.Exponent;
  }
  return d;
}

// --- writing ---

// A text being built, cut at 255 bytes as ShortText is.
struct Writer {
  ShortText Text;
  void Put(char c) { Text.Append(c); }
  void Put(std::string_view s) { Text.Append(s); }
  void PutZeros(int count) {
    for (int i = 0; i < count; ++i) Put('0');
  }
  void PutNumber(int n) {
    char digits[12];
    int length = 0;
    unsigned magnitude = static_cast<unsigned>(n < 0 ? -n : n);
    do {
      digits[length++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (n < 0) Put('-');
    while (length > 0) Put(digits[--length]);
  }
};

// The count digits of d (leading zeros included), most significant first, into out.
void DigitString(Uint128 d, int count, char* out) {
  // the digits below 10^19 in 64-bit arithmetic, the rest above them
  constexpr uint64_t TenTo19 = 10000000000000000000ULL;
  uint64_t low = static_cast<uint64_t>(d % TenTo19);
  uint64_t high = static_cast<uint64_t>(d / TenTo19);
  for (int i = count - 1; i >= 0; --i) {
    if (count - 1 - i == 19) low = high;
    out[i] = static_cast<char>('0' + low % 10);
    low /= 10;
  }
}

// FormatNumber's exponent: "E", its sign, its digits without leading zeros.
void PutDisplayExponent(Writer& w, int exponent) {
  w.Put('E');
  w.Put(exponent < 0 ? '-' : '+');
  w.PutNumber(exponent < 0 ? -exponent : exponent);
}

// The digits (a string of count) of a number whose first digit stands at the decimal place
// exponent (10^exponent), written as a plain decimal: "123.45", "0.00012345", "12300".
void PutPlain(Writer& w, const char* digits, int count, int exponent) {
  if (exponent < 0) {
    w.Put("0.");
    w.PutZeros(-exponent - 1);
    w.Put(std::string_view(digits, static_cast<size_t>(count)));
    return;
  }
  if (exponent + 1 >= count) {
    w.Put(std::string_view(digits, static_cast<size_t>(count)));
    w.PutZeros(exponent + 1 - count);
    return;
  }
  w.Put(std::string_view(digits, static_cast<size_t>(exponent + 1)));
  w.Put('.');
  w.Put(std::string_view(digits + exponent + 1, static_cast<size_t>(count - exponent - 1)));
}

// The display form without its leading blank (and the blanks before INF and NAN).
ShortText DisplayText(Real80 x) {
  const ShortText shown = FormatNumber(x);
  std::string_view view = shown.View();
  while (!view.empty() && view.front() == ' ') view.remove_prefix(1);
  return ShortText(view);
}

bool IsFiniteNonzero(const Runtime::Real80Fields& f) {
  return f.BiasedExponent != Runtime::SpecialExponent && f.Significand != 0;
}

int ClampDigits(int digits) {
  return digits < 1 ? 1 : (digits > MaxSignificantDigits ? MaxSignificantDigits : digits);
}

// SI prefixes from 10^-24 to 10^24, by the exponent / 3 + 8.
constexpr std::string_view Prefixes[17] = {"y", "z", "a", "f", "p", "n", "u", "m", "",
                                           "k", "M", "G", "T", "P", "E", "Z", "Y"};

// A number of count digits whose first stands at 10^exponent, in engineering notation.
void PutEngineering(Writer& w, bool negative, const char* digits, int count, int exponent, bool withPrefix) {
  // the exponent rounded down to a multiple of 3
  const int third = exponent >= 0 ? exponent / 3 : -((-exponent + 2) / 3);
  const int shown = 3 * third;
  if (negative) w.Put('-');
  PutPlain(w, digits, count, exponent - shown);
  if (shown == 0) return;
  if (withPrefix && third >= -8 && third <= 8) {
    w.Put(' ');
    w.Put(Prefixes[third + 8]);
    return;
  }
  PutDisplayExponent(w, shown);
}

}  // namespace

ShortText FormatSignificant(Real80 x, int digits) {
  const Runtime::Real80Fields f = Runtime::SplitReal80(x);
  if (f.BiasedExponent == Runtime::SpecialExponent) return DisplayText(x);
  if (!IsFiniteNonzero(f)) return ShortText("0");
  const int count = ClampDigits(digits);
  const LeadingDigits d = RoundedDigits(f.Negative ? -x : x, count);
  char text[MaxSignificantDigits];
  DigitString(d.Digits, count, text);
  Writer w;
  if (f.Negative) w.Put('-');
  // fixed from 1e-10 to 1e9, as the display form, while the digits reach the point
  const bool inFixedRange =
      d.Exponent >= -10 && (d.Exponent < 9 || (d.Exponent == 9 && d.Digits == Ten.Of[count - 1]));
  if (inFixedRange && d.Exponent < count) {
    PutPlain(w, text, count, d.Exponent);
  } else {
    w.Put(text[0]);
    if (count > 1) {
      w.Put('.');
      w.Put(std::string_view(text + 1, static_cast<size_t>(count - 1)));
    }
    PutDisplayExponent(w, d.Exponent);
  }
  return w.Text;
}

ShortText FormatEngineering(Real80 x, int digits, bool withPrefix) {
  const Runtime::Real80Fields f = Runtime::SplitReal80(x);
  if (f.BiasedExponent == Runtime::SpecialExponent) return DisplayText(x);
  char text[40];
  int count = 0;
  int exponent = 0;
  if (digits > 0) {
    if (!IsFiniteNonzero(f)) return ShortText("0");
    count = ClampDigits(digits);
    const LeadingDigits d = RoundedDigits(f.Negative ? -x : x, count);
    DigitString(d.Digits, count, text);
    exponent = d.Exponent;
  } else {
    // The display form's own digits: those of its mantissa from the first that is not 0, the
    // first at the decimal place that the point and the exponent give it.
    const ShortText shown = DisplayText(x);
    std::string_view mantissa = shown.View();
    if (!mantissa.empty() && mantissa.front() == '-') mantissa.remove_prefix(1);
    int shownExponent = 0;
    if (const size_t e = mantissa.find('E'); e != std::string_view::npos) {
      for (size_t i = e + 2; i < mantissa.size(); ++i)
        shownExponent = shownExponent * 10 + (mantissa[i] - '0');
      if (mantissa[e + 1] == '-') shownExponent = -shownExponent;
      mantissa = mantissa.substr(0, e);
    }
    const size_t point = mantissa.find('.');
    const int integerDigits = static_cast<int>(point == std::string_view::npos ? mantissa.size() : point);
    int position = 0;  // of the digit in the mantissa, the point left out
    for (char c : mantissa) {
      if (c == '.') continue;
      if (count == 0 && c == '0') {
        ++position;
        continue;
      }
      if (count == 0) exponent = integerDigits - 1 - position + shownExponent;
      text[count++] = c;
      ++position;
    }
    if (count == 0) return shown;  // a zero
    while (count > 1 && text[count - 1] == '0') --count;
  }
  Writer w;
  PutEngineering(w, f.Negative, text, count, exponent, withPrefix);
  return w.Text;
}

namespace {

// --- the shortest text that reads back ---

// How far the search moves the exponent from the scientific one, so that the mantissa's first
// digit stands from 10^-Window to 10^Window: a text of at most MaxExactDigits + Window + 8
// characters.
constexpr int Window = 12;
// The most digits the search tries before it gives up (it never has to: MaxExactDigits).
constexpr int SearchDigits = 24;

bool SameBits(Real80 a, Real80 b) {
  const Runtime::Real80Fields fa = Runtime::SplitReal80(a), fb = Runtime::SplitReal80(b);
  return fa.Negative == fb.Negative && fa.BiasedExponent == fb.BiasedExponent &&
         fa.Significand == fb.Significand;
}

// One exponent that the search tries: PowerOfTen of it, and the decimal place of the first
// digit of the mantissa that goes with it.
struct Placement {
  int Exponent;
  Real80 Power;
  Real80 Ratio;  // x / Power, for the estimates
  int Place;
  BinaryValue PowerBits;
  bool Normal;  // x and Power are normal values
};

// The text of count digits d with the first at 10^place, as PutPlain writes it; returns its
// length (at most 63).
size_t MantissaText(Uint128 d, int count, int place, char* out) {
  char* end = out;
  if (place < 0) {
    *end++ = '0';
    *end++ = '.';
    for (int i = 0; i < -place - 1; ++i) *end++ = '0';
    DigitString(d, count, end);
    return static_cast<size_t>(end + count - out);
  }
  if (place + 1 >= count) {
    DigitString(d, count, end);
    end += count;
    for (int i = 0; i < place + 1 - count; ++i) *end++ = '0';
    return static_cast<size_t>(end - out);
  }
  char digits[SearchDigits];
  DigitString(d, count, digits);
  std::memcpy(end, digits, static_cast<size_t>(place + 1));
  end += place + 1;
  *end++ = '.';
  std::memcpy(end, digits + place + 1, static_cast<size_t>(count - place - 1));
  return static_cast<size_t>(end + count - place - 1 - out);
}

// The length of the text of count digits with the first at 10^place and this exponent.
size_t TextLength(int count, int place, int exponent, bool negative) {
  size_t length = negative ? 1 : 0;
  if (place < 0) {
    length += static_cast<size_t>(1 - place + count);
  } else {
    length += static_cast<size_t>(place + 1 >= count ? place + 1 : count + 1);
  }
  if (exponent != 0) {
    length += exponent < 0 ? 2 : 1;
    for (int e = exponent < 0 ? -exponent : exponent; e != 0; e /= 10) ++length;
  }
  return length;
}

// Whether the literal of count digits d (the first at the placement's place) with the
// placement's exponent reads back as x: ParseNumber of the mantissa times PowerOfTen of the
// exponent, one rounded product, as ReadNumber computes it.
bool ReadsBack(Real80 x, Uint128 d, int count, const Placement& p) {
  if (d < Ten.Of[count - 1] || d >= Ten.Of[count]) return false;
  char text[64];
  const size_t length = MantissaText(d, count, p.Place, text);
  Real80 mantissa;
  ParseNumber(std::string_view(text, length), mantissa);
  return SameBits(mantissa * p.Power, x);
}

// The count digits of a mantissa at this placement that read back as x, if there are any: the
// candidates nearest to x / power * 10^(count - 1 - place). For normal values a Real80 estimate
// decides while it is far more precise than a unit of the digits; beyond that, and for denormals
// (whose units of the last place are coarse), the quotient is worked out exactly.
bool FindDigits(Real80 x, const BinaryValue& bits, int count, const Placement& p, Uint128& digits) {
  const int tens = count - 1 - p.Place;
  const BinaryValue& power = p.PowerBits;
  const bool normal = p.Normal;
  if (normal && count <= 17 && tens >= -27 && tens <= 27) {
    const Real80 estimate = tens >= 0 ? p.Ratio * ExactTen.Of[tens] : p.Ratio / ExactTen.Of[-tens];
    if (!(estimate >= 0.5L && estimate < 1e18L)) return false;
    const Real80 nearest = __builtin_rintl(estimate);
    // A normal reading comes within about 2^-63 of x relative to it, and the estimate is as
    // close: a mantissa much farther from it cannot read back.
    const Real80 distance = estimate > nearest ? estimate - nearest : nearest - estimate;
    if (distance > estimate * 0x1p-60L) return false;
    digits = static_cast<uint64_t>(nearest);
    return ReadsBack(x, digits, count, p);
  }
  // floor(x / power * 10^tens * 2^8), exactly: the quotient to 1/256 of a unit
  constexpr int FractionBits = 8;
  BigUnsigned n(bits.Significand);
  if (tens > 0) n.MultiplyByPowerOfFive(tens);
  const int shift = bits.Exponent - power.Exponent + FractionBits + tens;
  if (shift >= 0) {
    n.ShiftLeft(shift);
  } else {
    n.ShiftRight(-shift);
  }
  n.DivideBy(power.Significand);
  if (tens < 0) {
    BigUnsigned five(1);
    five.MultiplyByPowerOfFive(-tens);
    n.DivideBy(five);
  }
  if (!n.FitsIn128()) return false;
  const Uint128 scaled = n.Low128();
  const Uint128 nearest = (scaled + (1u << (FractionBits - 1))) >> FractionBits;
  if (nearest >= Ten.Of[count]) return false;
  const bool below = (nearest << FractionBits) > scaled;  // the quotient lies below nearest
  // Digits of 2^64 and more are read with a rounding at each of the last ones, so that only
  // every second or fourth of them gives a mantissa of its own: those candidates reach farther.
  const bool roundedDigits = nearest >= (static_cast<Uint128>(1) << 64);
  const int reach = roundedDigits ? 6 : 1;
  // How far from the quotient a normal reading may lie, in 1/256 of a unit: 2^-62 of it, or 2^-60
  // for rounded digits; a denormal's reading is as coarse as its last place, and is not bounded.
  const Uint128 window = normal ? (scaled >> (roundedDigits ? 60 : 62)) + 1 : ~static_cast<Uint128>(0) >> 1;
  for (int step = 0; step <= 2 * reach; ++step) {
    // nearest, then the neighbours, on the side of the quotient first
    const Uint128 offset = static_cast<Uint128>((step + 1) / 2);
    const Uint128 d = ((step % 2 == 1) == below) ? nearest - offset : nearest + offset;
    const Uint128 at = d << FractionBits;
    if ((at > scaled ? at - scaled : scaled - at) > window) continue;
    if (ReadsBack(x, d, count, p)) {
      digits = d;
      return true;
    }
  }
  return false;
}

// PowerOfTen of every exponent from lowest to lowest + count - 1, into powers: PowerOfTen once,
// and from there its own steps, which go out from 10^0: each negative power is the one above it
// divided by 10, each positive power the one below it times 10, every step rounded.
void PowersOfTen(int lowest, int count, Real80* powers) {
  const int highest = lowest + count - 1;
  if (highest <= 0) {
    powers[count - 1] = MathKernel::PowerOfTen(highest);
    for (int i = count - 2; i >= 0; --i) powers[i] = powers[i + 1] / 10;
  } else if (lowest >= 0) {
    powers[0] = MathKernel::PowerOfTen(lowest);
    for (int i = 1; i < count; ++i) powers[i] = powers[i - 1] * 10;
  } else {
    powers[-lowest] = 1;
    for (int i = -lowest - 1; i >= 0; --i) powers[i] = powers[i + 1] / 10;
    for (int i = -lowest + 1; i < count; ++i) powers[i] = powers[i - 1] * 10;
  }
}

}  // namespace

ShortText FormatExact(Real80 x) {
  const Runtime::Real80Fields f = Runtime::SplitReal80(x);
  if (f.BiasedExponent == Runtime::SpecialExponent) return DisplayText(x);
  if (f.Significand == 0) return ShortText(f.Negative ? "-0" : "0");
  Runtime::FpuGuard guard;  // the reading's own arithmetic, whatever the caller's control word
  const Real80 magnitude = f.Negative ? -x : x;
  const BinaryValue bits = Split(magnitude);
  const int scientific = ExactLeadingDigits(magnitude, 1).Exponent;

  // The exponents the search tries: the scientific one, then the ones around it, nearest first;
  // 0 among them is the plain decimal, written without "~".
  const int lowest = scientific - Window;
  Real80 powers[2 * Window + 1];
  PowersOfTen(lowest, 2 * Window + 1, powers);
  Placement placements[2 * Window + 1];
  int placementCount = 0;
  for (int step = 0; step <= 2 * Window; ++step) {
    const int exponent = scientific + (step % 2 == 0 ? step / 2 : -(step + 1) / 2);
    const Real80 power = powers[exponent - lowest];
    if (!(power > 0) || !Runtime::IsFinite(power)) continue;  // an underflowed or overflowed power
    Placement& p = placements[placementCount++];
    p.Exponent = exponent;
    p.Power = power;
    p.Ratio = magnitude / power;
    p.PowerBits = Split(power);
    p.Normal =
        (bits.Significand & Runtime::IntegerBit) != 0 && (p.PowerBits.Significand & Runtime::IntegerBit) != 0;
    // the decimal place of x / power: the scientific one less the exponent, or one beside it
    p.Place = scientific - exponent;
    if (p.Place >= -26 && p.Place <= 26) {
      // compared with exact powers of ten: x / power * 10^-place from 1 to below 10
      const Real80 scaled = p.Place <= 0 ? p.Ratio * ExactTen.Of[-p.Place] : p.Ratio / ExactTen.Of[p.Place];
      if (scaled < 1) {
        --p.Place;
      } else if (scaled >= 10) {
        ++p.Place;
      }
    }
  }

  // The mantissas nearest to the scientific one first, d.ddd before dd.dd and 0.ddd (for x just
  // below a power of ten, 1~-5 before 10~-6); of equally near ones the exponent nearest to the
  // scientific one.
  for (int i = 1; i < placementCount; ++i) {
    const Placement p = placements[i];
    int j = i;
    for (; j > 0 && std::abs(placements[j - 1].Place) > std::abs(p.Place); --j)
      placements[j] = placements[j - 1];
    placements[j] = p;
  }

  // The fewest digits. Of the texts with that many: the plain decimal (exponent 0), in
  // FormatNumber's fixed range or where no text with an exponent is shorter; else the first with
  // an exponent in the order above.
  const bool plainPreferred = magnitude >= FixedLowBound && magnitude <= FixedHighBound;
  int plainAt = -1;
  for (int i = 0; i < placementCount; ++i)
    if (placements[i].Exponent == 0) plainAt = i;
  auto text = [&](const Placement& p, Uint128 digits, int count) {
    char mantissa[64];
    const size_t length = MantissaText(digits, count, p.Place, mantissa);
    Writer w;
    if (f.Negative) w.Put('-');
    w.Put(std::string_view(mantissa, length));
    if (p.Exponent != 0) {
      w.Put('~');
      w.PutNumber(p.Exponent);
    }
    return w.Text;
  };
  for (int count = 1; count <= SearchDigits; ++count) {
    ShortText plain;
    Uint128 digits;
    if (plainAt >= 0 && FindDigits(magnitude, bits, count, placements[plainAt], digits)) {
      plain = text(placements[plainAt], digits, count);
      if (plainPreferred) return plain;
    }
    for (int i = 0; i < placementCount; ++i) {
      const Placement& p = placements[i];
      if (i == plainAt) continue;
      // beside a plain decimal only a shorter text is of use
      if (plain.Length != 0 && TextLength(count, p.Place, p.Exponent, f.Negative) >= plain.Length) continue;
      if (FindDigits(magnitude, bits, count, p, digits)) return text(p, digits, count);
    }
    if (plain.Length != 0) return plain;
  }
  return DisplayText(x);
}

ShortText FormatInBase(Real80 x, int base) {
  int bitsPerDigit;
  const char* prefix;
  switch (base) {
    case 16:
      bitsPerDigit = 4;
      prefix = "0x";
      break;
    case 8:
      bitsPerDigit = 3;
      prefix = "0o";
      break;
    case 2:
      bitsPerDigit = 1;
      prefix = "0b";
      break;
    default:
      return ShortText();
  }
  const Runtime::Real80Fields f = Runtime::SplitReal80(x);
  uint64_t whole = 0;
  if (f.Significand != 0 || f.BiasedExponent != 0) {
    // a normal value from 1 to below 2^64 whose bits below the point are zero
    const int magnitude = static_cast<int>(f.BiasedExponent) - Runtime::ExponentBias;
    if (magnitude < 0 || magnitude > 63 || (f.Significand & Runtime::IntegerBit) == 0) return ShortText();
    if (magnitude < 63 && (f.Significand << (magnitude + 1)) != 0) return ShortText();
    whole = f.Significand >> (63 - magnitude);
  }
  char digits[64];
  int count = 0;
  const uint64_t mask = (uint64_t{1} << bitsPerDigit) - 1;
  do {
    digits[count++] = "0123456789ABCDEF"[whole & mask];
    whole >>= bitsPerDigit;
  } while (whole != 0);
  Writer w;
  if (f.Negative && !(count == 1 && digits[0] == '0')) w.Put('-');
  w.Put(prefix);
  while (count > 0) w.Put(digits[--count]);
  return w.Text;
}

}  // namespace kalk::NumText
