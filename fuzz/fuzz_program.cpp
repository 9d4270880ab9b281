// Drives compiled programs with arbitrary bytes and holds them to the reading of the text: a
// text, one to three parameter names (names that are refused and names that hide a constant
// among them), rows of parameter values of any bit pattern, and changes of the engine between
// the runs, which make the program compile again. Every run must give what Evaluate gives on a
// reference engine that holds the same names and the parameters' values in variables of their
// names: the same value bits, code, position and text. A batch of the rows on one thread and
// on three must give the same, row by row.
//
// The input, missing bytes read as 0:
//   byte 0      the parameters' count (1 to 3, from the two low bits), the rows (1 to 8, from
//               the three bits above) and, from the two bits above those, when the program gets
//               its machine code (as the library does it, at the first run, never, first)
//   bytes 1, 2  the parameters' names, three bits each, into ParameterNames
//   bytes 3-6   two engine changes, two bytes each: the kind (three low bits) and the name (three
//               bits above); then when it comes (the byte modulo 10: before that row, past the
//               last row before the batch's runs, 9 after them, just before the batches) and, from
//               the rest of that byte, the value it sets
//   the values  count of them for each row, each a tag byte: below 0xC0 a special value (the
//               tag modulo their count), 0xC0 to 0xDF a small whole number (-16 to 15), from
//               0xE0 on the 10 bytes that follow as the value's bits (significand little-endian,
//               then sign and exponent)
//   the text    the rest, at most 250 bytes
//
// A text that draws RANDOM draws from each engine's sequence: the two engines start alike and
// draw the same count, so they stay in step, and a batch is checked against the reference's
// evaluations made in the batch's order.
#include <kalk/kalk.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "compile/program.h"
#include "fuzz/fuzz_check.h"

namespace kalk {
namespace {

constexpr size_t MaxText = 250;
constexpr int MostParameters = 3;
// The rows of a batch: the input's rows, then rows mixed from the input's values and the special
// ones. A batch gives each thread 64 rows at least, so three threads need 128 rows.
constexpr int BatchRows = 144;

// Parameter names: plain ones, the engine's variable x, two that hide a constant, and two that
// are refused (the last result's name and a built-in function's).
constexpr std::string_view ParameterNames[8] = {"a", "b", "c", "x", "pi", "e", "ans", "sin"};

long double FromBits(uint16_t signExponent, uint64_t significand) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &signExponent, 2);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Values at the edges of every check: zeros, ones, whole numbers at the angles' special points,
// halves, the ends of the range, denormals, infinities, NaNs, whole numbers at the edges of the
// 32- and 64-bit integers, and encodings the x87 unit itself refuses (an unnormal, a
// pseudo-denormal, a pseudo-infinity, a signalling NaN).
const long double SpecialValues[] = {
    0.0L,
    -0.0L,
    1.0L,
    -1.0L,
    2.0L,
    -2.0L,
    0.5L,
    -0.5L,
    3.0L,
    10.0L,
    30.0L,
    45.0L,
    90.0L,
    180.0L,
    270.0L,
    360.0L,
    400.0L,
    100.0L,
    1e300L,
    -1e300L,
    1e4000L,
    -1e4000L,
    1e-4000L,
    FromBits(0x7FFE, 0xFFFFFFFFFFFFFFFFull),  // the largest finite value
    FromBits(0xFFFE, 0xFFFFFFFFFFFFFFFFull),
    FromBits(0x0001, 0x8000000000000000ull),  // the smallest normal value
    FromBits(0x0000, 0x0000000000000001ull),  // the smallest denormal
    FromBits(0x8000, 0x0000000000000001ull),
    FromBits(0x0000, 0x7FFFFFFFFFFFFFFFull),  // the largest denormal
    FromBits(0x7FFF, 0x8000000000000000ull),  // infinity
    FromBits(0xFFFF, 0x8000000000000000ull),
    FromBits(0x7FFF, 0xC000000000000000ull),  // a quiet NaN
    FromBits(0xFFFF, 0xC000000000000000ull),
    FromBits(0x7FFF, 0x8000000000000001ull),  // a signalling NaN
    FromBits(0x3FFF, 0x4000000000000000ull),  // an unnormal (no integer bit)
    FromBits(0x0000, 0x8000000000000000ull),  // a pseudo-denormal
    FromBits(0x7FFF, 0x0000000000000000ull),  // a pseudo-infinity
    2147483647.0L,
    2147483648.0L,
    -2147483648.0L,
    9223372036854775807.0L,  // 2^63 - 1
    9223372036854775808.0L,  // 2^63
    -9223372036854775808.0L,
    18446744073709551616.0L,  // 2^64
    1e19L,
    1e-10L,
    0.1L,
    170.0L,
    1755.0L,
    1e9L,
};
constexpr int SpecialCount = static_cast<int>(sizeof SpecialValues / sizeof SpecialValues[0]);

// A host function of one or more arguments: twice the first less the others; it refuses a
// negative first argument.
int TwiceLessOthers(const long double* arguments, int count, long double* result, char* refusal,
                    size_t refusalSize, void*) {
  if (arguments[0] < 0) {
    std::snprintf(refusal, refusalSize, "zaporny argument");
    return 1;
  }
  long double value = 2 * arguments[0];
  for (int i = 1; i < count; ++i) value -= arguments[i];
  *result = value;
  return 0;
}

// The changes of the engines between runs, to a name or with a value.
enum class Change : uint8_t {
  None,
  SetVariable,     // the variable of the name takes the value (made when there is none)
  DeleteVariable,  // the variable of the name is deleted
  DefineOne,       // the host function of the name, with one argument
  DefineTwo,       // the same with two arguments
  Undefine,        // the host function of the name is removed
  Angle,           // the angle unit becomes Unit
  LastResult,      // ANS takes the value
};

// A change after the batch's runs and before the batches themselves, which must see it.
constexpr int BeforeBatches = 9;

struct EngineChange {
  Change Kind;
  std::string_view Name;
  int Before;  // the row before which it comes; the rows' count: the batch's runs; or BeforeBatches
  long double Value;
  int Unit;
};

// Reads the input's bytes in order; past the end they read as 0.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : Data(data), Size(size) {}
  uint8_t Next() { return At < Size ? Data[At++] : 0; }
  long double Value() {
    const uint8_t tag = Next();
    if (tag < 0xC0) return SpecialValues[tag % SpecialCount];
    if (tag < 0xE0) return static_cast<long double>(static_cast<int>(tag) - 0xD0);
    unsigned char bytes[sizeof(long double)] = {};
    for (int i = 0; i < 10; ++i) bytes[i] = Next();
    long double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  std::string_view Rest() {
    const size_t length = At < Size ? Size - At : 0;
    return {reinterpret_cast<const char*>(Data + At), length < MaxText ? length : MaxText};
  }

 private:
  const uint8_t* Data;
  size_t Size;
  size_t At = 0;
};

// What one evaluation or run gave. A batch gives no error text: its rows compare the rest.
struct Outcome {
  int Code = 0;
  int Position = 0;
  kalk::Text Bits;
  kalk::Text Text;
};

Outcome Of(const kalk::Result& r) { return {r.Code, r.Position, kalk::Bits(r.Value), r.ErrorText}; }

// The pairs checked, for the figures at the end of a fuzzing run: runs and batch rows held to
// Evaluate, and those of a refused parameter list, which evaluate nothing.
uint64_t InputsChecked = 0;
uint64_t RunsChecked = 0;
uint64_t BatchRowsChecked = 0;
uint64_t RefusedRowsChecked = 0;

void ReportCounts() {
  std::fprintf(stderr,
               "fuzz_program: %llu inputs; %llu runs and %llu batch rows agreed with Evaluate, %llu runs and "
               "batch rows reported a refused parameter list\n",
               static_cast<unsigned long long>(InputsChecked), static_cast<unsigned long long>(RunsChecked),
               static_cast<unsigned long long>(BatchRowsChecked),
               static_cast<unsigned long long>(RefusedRowsChecked));
}

// One input: the program, its reference engine and what the checks report on a difference.
class Check {
 public:
  Check(std::string_view text, const std::string_view* names, int count)
      : Text(text), Names(names), Count(count) {
    // the two engines alike: a variable hidden by a parameter a, one read by the texts, and ANS
    for (kalk::Engine* engine : {&Compiled, &Reference}) {
      engine->SetVariable("x", 0.75L);
      engine->SetVariable("a", 12);
      engine->SetLastResult(2.5L);
    }
    // a parameter list's error, by the variable calls' own checks of each name in turn; a name
    // given twice is refused with its name
    for (int k = 0; k < Count && BadParameters.Code == 0; ++k) {
      const kalk::Result checked = kalk::CheckVariableName(Names[k]);
      if (!checked.Ok()) {
        BadParameters = {checked.Code, 1, kalk::Bits(0), checked.ErrorText};
        break;
      }
      for (int j = 0; j < k; ++j) {
        if (kalk::CheckVariableName(Names[j]).Name.View() == checked.Name.View())
          BadParameters = {kalk::Errors::BadArgument, 1, kalk::Bits(0), checked.Name};
      }
    }
    Program = Compiled.Compile(Text, Names, Count);
    FuzzCheck::Require(Program.Valid(), "the program got no memory", Text);
    const Outcome reported = Of(Program.ParameterError());
    Require(Same(reported, BadParameters.Code != 0 ? BadParameters : Outcome{0, 0, kalk::Bits(0), {}}, true),
            "the parameter list's error differs", nullptr, reported, BadParameters);
  }

  // Whether a parameter goes by this name (then the reference's variable of the name holds the
  // parameter's value, and a change of the compiled engine's variable must change nothing).
  // The names all come from ParameterNames, so the same name is the same string.
  bool IsParameter(std::string_view name) const {
    for (int k = 0; k < Count; ++k) {
      if (Names[k] == name) return true;
    }
    return false;
  }

  void Apply(const EngineChange& change) {
    Applied[AppliedCount++] = change;
    if (change.Before == BeforeBatches) ChangedSinceRuns = true;
    const bool both = !IsParameter(change.Name);
    switch (change.Kind) {
      case Change::SetVariable:
        Compiled.SetVariable(change.Name, change.Value);
        if (both) Reference.SetVariable(change.Name, change.Value);
        break;
      case Change::DeleteVariable:
        Compiled.DeleteVariable(change.Name);
        if (both) Reference.DeleteVariable(change.Name);
        break;
      case Change::DefineOne:
      case Change::DefineTwo:
        for (kalk::Engine* engine : {&Compiled, &Reference})
          engine->DefineFunction(change.Name, change.Kind == Change::DefineOne ? 1 : 2, TwiceLessOthers,
                                 nullptr);
        break;
      case Change::Undefine:
        Compiled.UndefineFunction(change.Name);
        Reference.UndefineFunction(change.Name);
        break;
      case Change::Angle:
        Compiled.SetAngleUnit(change.Unit);
        Reference.SetAngleUnit(change.Unit);
        break;
      case Change::LastResult:
        Compiled.SetLastResult(change.Value);
        Reference.SetLastResult(change.Value);
        break;
      case Change::None:
        break;
    }
  }

  // What Evaluate gives with the row's values in the parameters' variables. A variable that a
  // host function's name refuses is no matter: the function hides it in the text.
  Outcome Expected(const long double* row) {
    if (BadParameters.Code != 0) return BadParameters;
    for (int k = 0; k < Count; ++k) Reference.SetVariable(Names[k], row[k]);
    return Of(Reference.Evaluate(Text));
  }

  // One run against the evaluation.
  Outcome RunOnce(const long double* row, int index) {
    Stage = {index, 0};
    const Outcome expected = Expected(row);
    const Outcome got = Of(Program.Run(row));
    Require(Same(got, expected, true), "a run differs from Evaluate", row, got, expected);
    ++(BadParameters.Code == 0 ? RunsChecked : RefusedRowsChecked);
    return got;
  }

  // After a change just before the batches: what the batch's rows must give now. A text that
  // may draw RANDOM is evaluated by the batches themselves, in their order.
  void ExpectAgain(long double (*columns)[BatchRows], Outcome* expected) {
    if (!ChangedSinceRuns || NamesRandom()) return;
    for (int r = 0; r < BatchRows; ++r) {
      const long double row[MostParameters] = {columns[0][r], columns[1][r], columns[2][r]};
      expected[r] = Expected(row);
    }
  }

  // A batch of rows on threads threads against the outcomes expected of each row; a text that
  // may draw RANDOM against the reference's evaluations in the batch's order.
  void Batch(long double (*columns)[BatchRows], const Outcome* expected, int threads) {
    const long double* pointers[MostParameters] = {columns[0], columns[1], columns[2]};
    long double values[BatchRows];
    int codes[BatchRows];
    int positions[BatchRows];
    const long failed = Program.RunMany(pointers, BatchRows, values, codes, positions, threads);
    const bool drawsRandom = NamesRandom();
    long expectedFailed = 0;
    for (int r = 0; r < BatchRows; ++r) {
      long double row[MostParameters];
      for (int k = 0; k < MostParameters; ++k) row[k] = columns[k][r];
      Stage = {r, threads};
      const Outcome want = drawsRandom ? Expected(row) : expected[r];
      const Outcome got{codes[r], positions[r], kalk::Bits(values[r]), {}};
      Require(Same(got, want, false),
              threads == 1 ? "a batch row on one thread differs from Evaluate"
                           : "a batch row on three threads differs from Evaluate",
              row, got, want);
      expectedFailed += want.Code != 0;
    }
    FuzzCheck::Require(failed == expectedFailed, "a batch miscounted its failed rows", Text);
    (BadParameters.Code == 0 ? BatchRowsChecked : RefusedRowsChecked) += BatchRows;
  }

 private:
  std::string_view Text;
  const std::string_view* Names;
  int Count;
  kalk::Engine Compiled;
  kalk::Engine Reference;
  kalk::Program Program;
  Outcome BadParameters;
  EngineChange Applied[2];
  int AppliedCount = 0;
  bool ChangedSinceRuns = false;
  // The row being checked (-1: none yet, the parameter list), and the batch's threads (0: a
  // single run).
  struct {
    int Row;
    int Threads;
  } Stage{-1, 0};

  bool NamesRandom() const {
    static constexpr std::string_view Word = "RANDOM";
    for (size_t i = 0; i + Word.size() <= Text.size(); ++i) {
      size_t j = 0;
      while (j < Word.size() && (Text[i + j] & ~0x20) == Word[j]) ++j;
      if (j == Word.size()) return true;
    }
    return false;
  }

  static bool Same(const Outcome& got, const Outcome& want, bool withText) {
    return got.Code == want.Code && got.Position == want.Position && got.Bits.View() == want.Bits.View() &&
           (!withText || got.Text.View() == want.Text.View());
  }

  static void PrintOutcome(const char* label, const Outcome& o) {
    std::fprintf(stderr, "%s: code %d at %d, value %s, text \"%.*s\"\n", label, o.Code, o.Position,
                 o.Bits.CString(), static_cast<int>(o.Text.Length), o.Text.Chars);
  }

  // On a difference: the names, the changes made so far, the row and both outcomes, then the
  // text through the fuzz targets' report.
  void Require(bool holds, const char* what, const long double* row, const Outcome& got,
               const Outcome& want) {
    if (holds) return;
    if (Stage.Row < 0) {
      std::fprintf(stderr, "\nthe parameter list");
    } else if (Stage.Threads == 0) {
      std::fprintf(stderr, "\nrun of row %d", Stage.Row);
    } else {
      std::fprintf(stderr, "\nbatch of %d rows on %d threads, row %d", BatchRows, Stage.Threads, Stage.Row);
    }
    std::fprintf(stderr, "; parameters:");
    for (int k = 0; k < Count; ++k)
      std::fprintf(stderr, " %.*s = %s", static_cast<int>(Names[k].size()), Names[k].data(),
                   row != nullptr ? kalk::Bits(row[k]).CString() : "-");
    std::fprintf(stderr, "\n");
    for (int i = 0; i < AppliedCount; ++i) {
      const EngineChange& c = Applied[i];
      if (c.Before == BeforeBatches) {
        std::fprintf(stderr, "change just before the batches");
      } else {
        std::fprintf(stderr, "change before row %d", c.Before);
      }
      std::fprintf(stderr, ": kind %d, name %.*s, value %s, unit %d\n", static_cast<int>(c.Kind),
                   static_cast<int>(c.Name.size()), c.Name.data(), kalk::Bits(c.Value).CString(), c.Unit);
    }
    PrintOutcome("program", got);
    PrintOutcome("Evaluate", want);
    FuzzCheck::LastRecord.Code = static_cast<uint8_t>(want.Code);
    FuzzCheck::LastRecord.Pos = static_cast<uint16_t>(want.Position);
    FuzzCheck::Fail(what, Text);
  }
};

// A 64-bit mix of the input, which picks the batch's own rows.
uint64_t NextMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace
}  // namespace kalk

using namespace kalk;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::atexit(ReportCounts);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  const uint8_t shape = in.Next();
  const int count = 1 + (shape & 3) % 3;
  const int rows = 1 + ((shape >> 2) & 7);
  constexpr Compile::NativeUse ways[] = {Compile::NativeUse::Later, Compile::NativeUse::First,
                                         Compile::NativeUse::Never, Compile::NativeUse::First};
  Compile::UseNativeCode(ways[(shape >> 5) & 3]);
  const unsigned nameBits = in.Next() | static_cast<unsigned>(in.Next()) << 8;
  std::string_view names[MostParameters];
  for (int k = 0; k < MostParameters; ++k) names[k] = ParameterNames[(nameBits >> (3 * k)) & 7];
  EngineChange changes[2];
  for (EngineChange& change : changes) {
    const uint8_t what = in.Next();
    const uint8_t when = in.Next();
    change.Kind = static_cast<Change>(what & 7);
    change.Name = ParameterNames[(what >> 3) & 7];
    change.Before = when % 10 < rows || when % 10 == BeforeBatches ? when % 10 : rows;
    change.Value = SpecialValues[(when / 10) % SpecialCount];
    change.Unit = (when / 10) % 3;
  }
  long double columns[MostParameters][BatchRows] = {};
  for (int r = 0; r < rows; ++r) {
    for (int k = 0; k < count; ++k) columns[k][r] = in.Value();
  }
  const std::string_view text = in.Rest();

  Check check(text, names, count);
  const auto applyBefore = [&](int row) {
    for (const EngineChange& change : changes) {
      if (change.Kind != Change::None && change.Before == row) check.Apply(change);
    }
  };
  for (int r = 0; r < rows; ++r) {
    applyBefore(r);
    long double row[MostParameters] = {columns[0][r], columns[1][r], columns[2][r]};
    check.RunOnce(row, r);
  }
  applyBefore(rows);

  // The batch: the input's rows again, then rows of its values and the special ones mixed.
  uint64_t mix = size;
  for (size_t i = 0; i < size; ++i) mix = mix * 131 + data[i];
  for (int r = rows; r < BatchRows; ++r) {
    for (int k = 0; k < count; ++k) {
      const uint64_t pick = NextMix(mix);
      columns[k][r] = pick & 1 ? columns[(pick >> 1) % count][(pick >> 8) % rows]
                               : SpecialValues[(pick >> 1) % SpecialCount];
    }
  }
  Outcome expected[BatchRows];
  for (int r = 0; r < BatchRows; ++r) {
    long double row[MostParameters] = {columns[0][r], columns[1][r], columns[2][r]};
    expected[r] = check.RunOnce(row, r);
  }
  applyBefore(BeforeBatches);
  check.ExpectAgain(columns, expected);
  check.Batch(columns, expected, 1);
  check.Batch(columns, expected, 3);
  ++InputsChecked;
  return 0;
}
