#include "compile/program.h"

#include <atomic>
#include <new>

#include "builtins/builtins.h"
#include "eval/grammar.h"
#include "mathlib/math_kernel.h"
#include "numtext/char_classes.h"
#include "runtime/runtime.h"

namespace kalk::Compile {

namespace Chars = NumText::Chars;

namespace {

// Whether text holds the letters of RANDOM, in any case: where it names the function, a program
// that reads the text again draws from the engine's sequence.
bool MayNameRandom(std::string_view text) {
  constexpr std::string_view name = "RANDOM";
  for (size_t i = 0; i + name.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < name.size() && Chars::Upper(static_cast<uint8_t>(text[i + k])) == name[k]) ++k;
    if (k == name.size()) return true;
  }
  return false;
}

// The most steps a text of at most 239 characters can need, and the deepest stack.
constexpr int MaxSteps = 512;
constexpr int MaxDepth = 256;

// Reads a text as the evaluator's rules read it, for the texts whose reading does not depend on
// the values, and writes the steps that compute what the rules compute, in their order. Any
// form it does not know, and any error the reading would meet, makes it give up: such a text is
// read again by the evaluator at every run.
class Reader {
 public:
  Reader(ExprEval::EngineState& engine, std::string_view text, const BoundedText<40>* names, int count,
         Step* steps)
      : Engine(engine), Text(text), Names(names), Count(count), Steps(steps) {}

  // The whole text as one sum; false when the reading gave up.
  bool ReadAll() {
    if (Text.size() > static_cast<size_t>(ExprEval::MaxExprLength)) return false;
    return Sum() && Ended();
  }

  int StepCount() const { return Written; }
  bool DrawsRandom() const { return Random; }

 private:
  ExprEval::EngineState& Engine;
  std::string_view Text;
  const BoundedText<40>* Names;
  int Count;
  Step* Steps;
  size_t Pos = 0;  // 0-based
  int Written = 0;
  int Stack = 0;
  int Deepest = 0;
  bool Random = false;

  int Here() const { return Pos < Text.size() ? static_cast<uint8_t>(Text[Pos]) : NoChar; }
  bool Ended() const { return Pos >= Text.size(); }
  void SkipBlanks() {
    while (Here() == ' ') ++Pos;
  }
  bool WordEndsAt(size_t i) const {
    return i >= Text.size() || Chars::Is(static_cast<uint8_t>(Text[i]), Chars::WordEnd);
  }

  static bool IsBinary(Op kind) {
    return kind == Op::Add || kind == Op::Subtract || kind == Op::Multiply || kind == Op::Divide ||
           kind == Op::Quotient || kind == Op::Remainder || kind == Op::Power;
  }

  // An operator on numbers alone, computed now as a run computes it; false where a run would
  // look at a value to raise an error, which is then left to the runs.
  static bool Fold(Op kind, Real80 left, Real80 right, int32_t index, Real80& result) {
    switch (kind) {
      case Op::Add:
        result = left + right;
        return true;
      case Op::Subtract:
        result = left - right;
        return true;
      case Op::Multiply:
        result = left * right;
        return true;
      case Op::Divide:
        if (right == 0) return false;
        result = left / right;
        return true;
      case Op::Quotient:
      case Op::Remainder:
        if (MathKernel::Truncate(right) == 0) return false;
        result = kind == Op::Quotient ? MathKernel::IntQuotient(left, right)
                                      : MathKernel::IntRemainder(left, right);
        return true;
      case Op::Power:
        if (ExprEval::PowerRefusal(left, right) != ExprEval::ErrNone) return false;
        result = MathKernel::Power(left, right);
        return true;
      case Op::Negate:
        result = -right;
        return true;
      case Op::PowerWhole:
        if (ExprEval::PowerRefusal(right, index, true) != ExprEval::ErrNone) return false;
        result = MathKernel::PowerWhole(right, index);
        return true;
      case Op::Factorials:
        if (right < 0) return false;
        result = right;
        for (int mark = 0; mark < index; ++mark) result = MathKernel::Factorial(result);
        return true;
      default:
        return false;
    }
  }

  bool IsNumber(int at) const { return at >= 0 && Steps[at].Kind == Op::Number; }

  // Writes a step that takes pops values off the stack and leaves one. An operator on numbers
  // alone becomes the number it gives; a binary operator whose right operand is the number or
  // name just pushed takes it into itself.
  bool Emit(Op kind, int pops, int32_t index = 0, Real80 value = 0, const void* entry = nullptr) {
    Real80 folded;
    if (IsBinary(kind) && IsNumber(Written - 1) && IsNumber(Written - 2) &&
        Fold(kind, Steps[Written - 2].Value, Steps[Written - 1].Value, index, folded)) {
      --Written;
      Steps[Written - 1].Value = folded;
      --Stack;
      return true;
    }
    if ((kind == Op::Negate || kind == Op::PowerWhole || kind == Op::Factorials) && IsNumber(Written - 1) &&
        Fold(kind, 0, Steps[Written - 1].Value, index, folded)) {
      Steps[Written - 1].Value = folded;
      return true;
    }
    if (IsBinary(kind) && Written > 0 && OperandOf(Steps[Written - 1].Kind) != From::Stack) {
      Step& operand = Steps[Written - 1];
      operand.Operand = OperandOf(operand.Kind);
      operand.Kind = kind;
      --Stack;
      return true;
    }
    if (Written == MaxSteps) return false;
    if (kind == Op::Call) entry = reinterpret_cast<const void*>(ExprEval::BuiltinValueOf(index));
    Steps[Written++] = {kind, OperandOf(kind), index, value, entry};
    Stack += 1 - pops;
    if (Stack > Deepest) Deepest = Stack;
    return Deepest <= MaxDepth;
  }

  // sum = product { ("+" | "-") product }
  bool Sum() {
    SkipBlanks();
    if (Ended() || !Product()) return false;
    for (;;) {
      const int op = Here();
      if (op != '+' && op != '-') return true;
      ++Pos;
      if (Ended()) return false;
      SkipBlanks();
      if (Ended() || !Product()) return false;
      if (!Emit(op == '+' ? Op::Add : Op::Subtract, 2)) return false;
    }
  }

  // product = power { ("*" | "/" | "%" | "\") power | postfix-group }
  bool Product() {
    if (!Power()) return false;
    for (;;) {
      const int op = Here();
      if (op == '(') {
        // an implicit multiplication: the right operand is a postfix operand, not a power
        if (!Postfix() || !Emit(Op::Multiply, 2)) return false;
        continue;
      }
      if (op != '*' && op != '/' && op != '%' && op != '\\') return true;
      ++Pos;
      if (Ended()) return false;
      SkipBlanks();
      if (Ended() || !Power()) return false;
      const Op kind = op == '*'   ? Op::Multiply
                      : op == '/' ? Op::Divide
                      : op == '%' ? Op::Quotient
                                  : Op::Remainder;
      if (!Emit(kind, 2)) return false;
    }
  }

  // power = signed [ "^" power ]; the exponent written as a whole number of at most 31 bits,
  // with its sign, is raised to as such, as the evaluator does.
  bool Power() {
    SkipBlanks();
    if (Ended() || !Signed()) return false;
    if (Here() != '^') return true;
    ++Pos;
    SkipBlanks();
    if (Ended()) return false;
    int32_t whole;
    if (WholeExponent(whole)) return Emit(Op::PowerWhole, 1, whole);
    return Power() && Emit(Op::Power, 2);
  }

  // An exponent that the evaluator raises to as a whole number: an optional sign with blanks
  // after it, then a mantissa as the evaluator scans one (digits with at most one point, 19
  // digits at most) that ends the word, has no digit after its point and is at most 2^31 - 1,
  // and after the blanks no "!" and no "^". The position moves past it and its blanks; nothing
  // moves otherwise.
  bool WholeExponent(int32_t& whole) {
    size_t i = Pos;
    const int sign = Here();
    if (sign == '+' || sign == '-') {
      do ++i;
      while (i < Text.size() && Text[i] == ' ');
      if (i == Text.size()) return false;
    }
    const size_t first = i;
    uint64_t integer = 0;
    while (i < Text.size() && Chars::IsDigit(Text[i]))
      integer = integer * 10 + static_cast<unsigned>(Text[i++] - '0');
    size_t digits = i - first;
    int afterPoint = 0;
    if (i < Text.size() && Text[i] == '.') {
      const size_t point = i++;
      while (i < Text.size() && Chars::IsDigit(Text[i]))
        integer = integer * 10 + static_cast<unsigned>(Text[i++] - '0');
      afterPoint = static_cast<int>(i - point - 1);
      digits = i - first - 1;
    }
    if (digits > 19 || i == first || !WordEndsAt(i) || afterPoint != 0 || integer > INT32_MAX) return false;
    size_t after = i;
    while (after < Text.size() && Text[after] == ' ') ++after;
    if (after < Text.size() && (Text[after] == '!' || Text[after] == '^')) return false;
    const int64_t value = static_cast<int64_t>(integer);
    whole = static_cast<int32_t>(sign == '-' ? -value : value);
    Pos = after;
    return true;
  }

  // signed = [ "+" | "-" ] postfix
  bool Signed() {
    const int sign = Here();
    if (sign == '+' || sign == '-') ++Pos;
    SkipBlanks();
    if (Ended() || !Postfix()) return false;
    return sign != '-' || Emit(Op::Negate, 1);
  }

  // postfix = group { "!" }
  bool Postfix() {
    SkipBlanks();
    if (Ended() || !Group()) return false;
    SkipBlanks();
    int marks = 0;
    while (Here() == '!') {
      ++marks;
      ++Pos;
      SkipBlanks();
    }
    return marks == 0 || Emit(Op::Factorials, 1, marks);
  }

  // Steps over the character c and the blanks after it; false when c is not here.
  bool Take(char c) {
    if (Here() != static_cast<uint8_t>(c)) return false;
    ++Pos;
    SkipBlanks();
    return true;
  }

  // group = "(" sum ")" | primary
  bool Group() {
    if (Here() != '(') return Primary();
    if (!Take('(') || !Sum()) return false;
    SkipBlanks();
    return Take(')');
  }

  // primary = number | name
  bool Primary() {
    const int c = Here();
    bool read;
    if (Chars::IsDigit(c) || c == '.') {
      read = Number();
    } else if (c != NoChar && Chars::Is(static_cast<uint8_t>(c), Chars::NameStart)) {
      read = Name();
    } else {
      return false;
    }
    SkipBlanks();
    return read;
  }

  // A literal: a mantissa of digits with at most one point and at least one digit, and either
  // the word's end, or "~" with the digits of an exponent (in the word, or after it with blanks
  // and a sign), or a name glued to it. Its value is the evaluator's own reading of the literal
  // alone; a glued name multiplies it.
  bool Number() {
    const size_t first = Pos;
    size_t i = Pos;
    int digits = 0;
    int points = 0;
    while (i < Text.size() && (Chars::IsDigit(Text[i]) || Text[i] == '.')) {
      if (Text[i] == '.') {
        ++points;
      } else {
        ++digits;
      }
      ++i;
    }
    if (digits == 0 || digits > 19 || points > 1) return false;
    if (i < Text.size() && Text[i] == '~') {
      size_t e = i + 1;
      if (WordEndsAt(e)) {
        while (e < Text.size() && Text[e] == ' ') ++e;
        if (e == Text.size() || (Text[e] != '+' && Text[e] != '-')) return false;
        ++e;
        while (e < Text.size() && Text[e] == ' ') ++e;
      }
      const size_t exponentFirst = e;
      while (e < Text.size() && Chars::IsDigit(Text[e]) && e - exponentFirst < 4) ++e;
      if (e == exponentFirst || !WordEndsAt(e)) return false;
      Real80 value;
      if (!LiteralValue(first, e, value)) return false;
      Pos = e;
      return Emit(Op::Number, 0, 0, value);
    }
    Real80 mantissa;
    if (!LiteralValue(first, i, mantissa)) return false;
    if (WordEndsAt(i)) {
      Pos = i;
      return Emit(Op::Number, 0, 0, mantissa);
    }
    // a glued name: the word must be a name alone, with no "~" in it
    if (!Chars::Is(static_cast<uint8_t>(Text[i]), Chars::NameStart)) return false;
    Pos = i;
    return Emit(Op::Number, 0, 0, mantissa) && Name() && Emit(Op::Multiply, 2);
  }

  // The value of Text[first, end) read by the evaluator alone; false when that is no finite
  // value.
  bool LiteralValue(size_t first, size_t end, Real80& value) {
    const std::string_view literal = Text.substr(first, end - first);
    // the rules' own plain reading, without the evaluation around it; any other literal read
    // as the evaluation of it alone reads it
    if (ExprEval::ReadLiteral(literal, value)) return true;
    ExprEval::ErrorRecord error;
    return ExprEval::Evaluate(Engine, literal, 1, value, error);
  }

  // A name: letters, digits and "_" after a letter or "_", ending the word. A function is
  // called; a parameter, a variable or a constant is read at each run. A host function, and a
  // name that means nothing, make the compiler give up.
  bool Name() {
    size_t end = Pos;
    while (end < Text.size() && Chars::Is(static_cast<uint8_t>(Text[end]), Chars::NamePart)) ++end;
    if (!WordEndsAt(end) || end - Pos > 40) return false;
    char upper[40];
    const size_t length = end - Pos;
    for (size_t i = 0; i < length; ++i)
      upper[i] = static_cast<char>(Chars::Upper(static_cast<uint8_t>(Text[Pos + i])));
    const std::string_view name(upper, length);
    // "!" ends the word but not the token a function's name is read from: SIN! is no call
    const bool tokenGoesOn = end < Text.size() && Text[end] == '!';
    if (!tokenGoesOn && length <= 9) {
      if (const int index = ExprEval::FindFunction(name); index != 0) {
        Pos = end;
        return Call(index);
      }
    }
    if (ExprEval::FindHostFunction(Engine, name) != nullptr) return false;
    Pos = end;
    for (int i = 0; i < Count; ++i) {
      if (Names[i].View() == name) return Emit(Op::Parameter, 0, i);
    }
    if (const NameStore::VariableEntry* variable = Engine.Store.FindVariable(name))
      return Emit(Op::Variable, 0, 0, 0, variable);
    if (const NameStore::ConstantEntry* constant = Engine.Store.FindConstant(name))
      return Emit(Op::Constant, 0, 0, 0, constant);
    return false;
  }

  // A built-in function's call, its name read: its arguments as the function reads them.
  bool Call(int index) {
    const int arguments = ExprEval::BuiltinArguments(index);
    if (arguments == 0) {
      Random = true;
      return Emit(Op::Random, 0);
    }
    SkipBlanks();
    if (arguments == 1) {
      // a bracketed argument keeps its own "!" marks; an unbracketed one is a signed operand
      if (Here() == '(') {
        if (!Postfix()) return false;
      } else if (Ended() || !Signed()) {
        return false;
      }
      SkipBlanks();
      return Emit(Op::Call, 1, index);
    }
    // "(" sum "," sum ")"
    if (!Take('(') || !Sum()) return false;
    SkipBlanks();
    if (!Take(',') || !Sum()) return false;
    SkipBlanks();
    return Take(')') && Emit(Op::Call, 2, index);
  }
};

// How programs get their machine code; runs after which it is made.
std::atomic<NativeUse> CodeUse{NativeUse::Later};
constexpr uint32_t RunsBeforeCode = 16;

}  // namespace

void UseNativeCode(NativeUse use) { CodeUse.store(use, std::memory_order_relaxed); }

bool RunOutOfLine(const Step& step, Real80* values, uint8_t unit) {
  const Real80 left = values[0];
  switch (step.Kind) {
    case Op::PowerWhole:
      if (ExprEval::PowerRefusal(left, step.Index, true) != ExprEval::ErrNone) return false;
      values[0] = MathKernel::PowerWhole(left, step.Index);
      return true;
    case Op::Factorials: {
      if (left < 0) return false;
      Real80 result = left;
      for (int mark = 0; mark < step.Index; ++mark) result = MathKernel::Factorial(result);
      values[0] = result;
      return true;
    }
    case Op::Call: {
      Real80 result;
      if (!reinterpret_cast<ExprEval::BuiltinValue>(const_cast<void*>(step.Entry))(values, unit, result))
        return false;
      values[0] = result;
      return true;
    }
    default:
      break;
  }
  const Real80 right = values[1];
  switch (step.Kind) {
    case Op::Quotient:
    case Op::Remainder:
      // the whole part of the divisor counts, so 0.5 is as much a zero as 0
      if (MathKernel::Truncate(right) == 0) return false;
      values[0] = step.Kind == Op::Quotient ? MathKernel::IntQuotient(left, right)
                                            : MathKernel::IntRemainder(left, right);
      return true;
    case Op::Power:
      if (ExprEval::PowerRefusal(left, right) != ExprEval::ErrNone) return false;
      values[0] = MathKernel::Power(left, right);
      return true;
    default:
      return false;
  }
}

bool Program::Build(ExprEval::EngineState& engine, std::string_view text, const BoundedText<40>* names,
                    int count) {
  Engine = &engine;
  Text = ShortText(text.substr(0, text.size() < 255 ? text.size() : 255));
  Count = count < MaxParameters ? count : MaxParameters;
  for (int i = 0; i < Count; ++i) Names.Set(i, names[i].View());
  // a text longer than the evaluator takes is its error 3 at every run, never a shortened text
  TooLong = text.size() > static_cast<size_t>(ExprEval::MaxExprLength);
  return Compile();
}

bool Program::Compile() {
  Generation = Engine->NamesGeneration();
  // the code reads the steps where they are: it goes with them
  Code.Release();
  Runs = 0;
  CodeTried = false;
  StepCount = 0;
  Random = false;
  if (TooLong) return true;
  // literals are read by the evaluator at the engine's x87 settings
  Runtime::FpuGuard guard;
  Step written[MaxSteps];
  Reader reader(*Engine, Text.View(), Names.At, Count, written);
  if (!reader.ReadAll()) {
    // read again at every run: it draws random values whenever its text may name RANDOM
    Random = MayNameRandom(Text.View());
    return true;
  }
  const int count = reader.StepCount();
  // a short program keeps its steps in itself, a longer one on the engine's heap
  if (Steps == nullptr) {
    Steps = Inline;
    Capacity = InlineSteps;
  }
  if (count > Capacity) {
    const NameStore::Heap& heap = Engine->Store.Memory;
    void* block = heap.Allocate(sizeof(Step) * static_cast<size_t>(count), heap.Context);
    if (block == nullptr) return false;
    ReleaseSteps();
    Steps = static_cast<Step*>(block);
    Capacity = count;
  }
  for (int i = 0; i < count; ++i) Steps[i] = written[i];
  StepCount = count;
  Random = reader.DrawsRandom();
  return true;
}

void Program::ReleaseSteps() {
  if (Steps != nullptr && Steps != Inline) {
    const NameStore::Heap& heap = Engine->Store.Memory;
    heap.Release(Steps, sizeof(Step) * static_cast<size_t>(Capacity), heap.Context);
  }
  Steps = nullptr;
  Capacity = 0;
}

void Program::Release() {
  Code.Release();
  ReleaseSteps();
  StepCount = 0;
}

void Program::Refresh() {
  if (Engine->NamesGeneration() != Generation) Compile();
}

Outcome Program::ReadAgain(ExprEval::EngineState& engine, const Real80* values) {
  Outcome outcome;
  const ExprEval::Parameters overlay{Names.At, values, Count};
  const ExprEval::Parameters* before = engine.Overlay;
  engine.Overlay = &overlay;
  outcome.Ok = ExprEval::Evaluate(engine, TooLong ? std::string_view(Text.Chars, 240) : Text.View(), 1,
                                  outcome.Value, outcome.Error);
  engine.Overlay = before;
  if (!outcome.Ok) outcome.Value = 0;
  return outcome;
}

bool Program::RunFastFirst(const Real80* values, Real80& result) {
  Refresh();
  const NativeCode* code = Native(false);
  return code != nullptr ? code->Row()(values, &result, Engine) != 0 : RunSteps(values, result);
}

bool Program::RunFastFirst(const double* values, Real80& result) {
  Refresh();
  if (const NativeCode* code = Native(false)) return code->RowOfDoubles()(values, &result, Engine) != 0;
  Real80 exact[MaxParameters];
  for (int i = 0; i < Count; ++i) exact[i] = Runtime::FromDouble(values[i]);
  return RunSteps(exact, result);
}

const NativeCode* Program::Native(bool batch) {
  if (!CodeTried && StepCount > 0 && !Random) {
    const NativeUse use = CodeUse.load(std::memory_order_relaxed);
    if (use == NativeUse::Never) return nullptr;
    if (use == NativeUse::Later && !batch && ++Runs < RunsBeforeCode) return nullptr;
    CodeTried = true;
    Code.Build(Steps, StepCount);
  }
  return Code.Row() != nullptr ? &Code : nullptr;
}

bool Program::RunSteps(const Real80* values, Real80& value) {
  if (StepCount == 0) return false;
  // The random sequence as it was: a run that reads the text again draws from here again.
  Runtime::RandomSequence drawn;
  if (Random) drawn = Engine->Random;
  // The top of the stack is held apart, where the compiler can keep it in a register; the
  // values below it wait in memory.
  Real80 below[MaxDepth + 1];
  int count = 0;
  Real80 top = 0;
  const uint8_t unit = Engine->AngleMode;
  // A step's own operand, or the value under the top.
  auto operand = [&](const Step& step) -> Real80 {
    switch (step.Operand) {
      case From::Number:
        return step.Value;
      case From::Parameter:
        return values[step.Index];
      case From::Variable:
        return static_cast<const NameStore::VariableEntry*>(step.Entry)->Value;
      case From::Constant:
        return static_cast<const NameStore::ConstantEntry*>(step.Entry)->Value;
      default:
        break;
    }
    return 0;
  };
  for (int i = 0; i < StepCount; ++i) {
    const Step& step = Steps[i];
    // a binary operator's two values: left and right, in the evaluator's order
    Real80 left, right;
    switch (step.Kind) {
      case Op::Number:
      case Op::Parameter:
      case Op::Variable:
      case Op::Constant:
        below[count++] = top;
        top = operand(step);
        continue;
      case Op::Random:
        below[count++] = top;
        top = Engine->Random.Next();
        continue;
      case Op::Negate:
        top = -top;
        continue;
      case Op::PowerWhole:
      case Op::Factorials:
        if (!RunOutOfLine(step, &top, unit)) goto readAgain;
        continue;
      case Op::Call: {
        Real80 arguments[2];
        if (ExprEval::BuiltinArguments(step.Index) == 2) {
          arguments[0] = below[--count];
          arguments[1] = top;
        } else {
          arguments[0] = top;
        }
        if (!RunOutOfLine(step, arguments, unit)) goto readAgain;
        top = arguments[0];
        continue;
      }
      default:
        break;
    }
    if (step.Operand == From::Stack) {
      right = top;
      left = below[--count];
    } else {
      left = top;
      right = operand(step);
    }
    switch (step.Kind) {
      case Op::Add:
        top = left + right;
        break;
      case Op::Subtract:
        top = left - right;
        break;
      case Op::Multiply:
        top = left * right;
        break;
      case Op::Divide:
        if (right == 0) goto readAgain;
        top = left / right;
        break;
      case Op::Quotient:
      case Op::Remainder:
      case Op::Power: {
        Real80 pair[2] = {left, right};
        if (!RunOutOfLine(step, pair, unit)) goto readAgain;
        top = pair[0];
        break;
      }
      default:
        break;
    }
  }
  if (Runtime::IsFinite(top)) {
    value = top;
    return true;
  }
readAgain:
  if (Random) Engine->Random = drawn;
  return false;
}

}  // namespace kalk::Compile
