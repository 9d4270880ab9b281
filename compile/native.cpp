#include <cstddef>
#include <cstring>
#include <limits>

#include "builtins/builtins.h"
#include "compile/program.h"
#include "runtime/runtime.h"
#include "store/name_store.h"

namespace kalk::Compile {

namespace {

// The x87 unit holds eight values; a step with its own operand holds one more for a moment.
constexpr int MostValues = 7;

// The frames of the forms that save registers: the values spilled around a call, 16 bytes each
// from rsp, which is 16-aligned at a call. A row's form saves four registers, a batch's six and
// keeps RowBytes at BatchRowBytes.
constexpr uint8_t RowFrame = 168;
constexpr uint8_t BatchFrame = 184;
constexpr uint8_t BatchRowBytes = 160;

// The batch's fields as the code reads them from rdi.
static_assert(offsetof(NativeBatch, Columns) == 0 && offsetof(NativeBatch, Offset) == 8 &&
              offsetof(NativeBatch, RowBytes) == 16 && offsetof(NativeBatch, Rows) == 24 &&
              offsetof(NativeBatch, Values) == 32 && offsetof(NativeBatch, Codes) == 40 &&
              offsetof(NativeBatch, Engine) == 48);
static_assert(sizeof(Real80) == 16 && sizeof(double) == 8 && sizeof(int) == 4);

// A step run out of line from the code: the step's values at arguments (one or two, the first
// the left one), its result written over the first. 1, or 0 when the text must be read again.
int OutOfLineStep(const Step* step, Real80* arguments, ExprEval::EngineState* engine) {
  return RunOutOfLine(*step, arguments, engine->AngleMode) ? 1 : 0;
}

// The instructions, written into the pages one after another; with no pages, only counted (the
// pass that finds how many pages the code needs).
class Writer {
 public:
  Writer(uint8_t* out, size_t capacity, size_t first) : Out(out), Capacity(capacity), Length(first) {}

  size_t Used() const { return Length; }
  bool Full() const { return Overflow; }

  void Bytes(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) Byte(b);
  }
  void Byte(uint8_t b) {
    if (Out == nullptr) {
      ++Length;
      return;
    }
    if (Length == Capacity) {
      Overflow = true;
      return;
    }
    Out[Length++] = b;
  }
  void Imm32(int32_t value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(bits >> (8 * i)));
  }
  void Imm64(const void* address) {
    const uint64_t bits = reinterpret_cast<uintptr_t>(address);
    for (int i = 0; i < 8; ++i) Byte(static_cast<uint8_t>(bits >> (8 * i)));
  }
  // fld of the value at pages offset at, rip-relative: opcode and ModRM's reg field by width
  void LoadAt(size_t at, uint8_t opcode, uint8_t modrm) {
    Bytes({opcode, modrm});
    Imm32(static_cast<int32_t>(static_cast<int64_t>(at) - static_cast<int64_t>(Length + 4)));
  }
  // A forward jump of at most 127 bytes: the place of its distance, filled by Land.
  size_t JumpShort(uint8_t opcode) {
    Bytes({opcode, 0});
    return Length - 1;
  }
  void Land(size_t distanceAt) {
    if (Overflow || Out == nullptr) return;
    Out[distanceAt] = static_cast<uint8_t>(Length - distanceAt - 1);
  }
  // A jump back to where: jmp (0xE9) or a condition's long form (0x0F, opcode).
  void JumpBack(size_t where, uint8_t opcode = 0xE9) {
    if (opcode == 0xE9) {
      Byte(0xE9);
    } else {
      Bytes({0x0F, opcode});
    }
    Imm32(static_cast<int32_t>(static_cast<int64_t>(where) - static_cast<int64_t>(Length + 4)));
  }

 private:
  uint8_t* Out;
  size_t Capacity;
  size_t Length;
  bool Overflow = false;
};

// The values that the code loads from its own pages, before the code: the bounds of a finite
// end (below an infinity; for a double given back, at most the largest double: a value just
// above rounds down to it, and its row is run again to tell), then each number step's value in the narrowest
// form that holds it exactly (a float or a double loads faster than an 80-bit real, and widens to the same
// bits).
class Pool {
 public:
  enum Width : uint8_t { Float, Double, Extended };
  static constexpr size_t SlotBytes = 16;
  static constexpr size_t InfinitySlot = 0, LargestDoubleSlot = 1, FirstStepSlot = 2;

  static size_t Bytes(int steps) { return SlotBytes * (FirstStepSlot + static_cast<size_t>(steps)); }

  explicit Pool(const Step* steps) : Steps(steps) {}

  // Writes the values at the start of the pages.
  void Fill(uint8_t* pages, int count) const {
    Put(pages, InfinitySlot, std::numeric_limits<float>::infinity());
    Put(pages, LargestDoubleSlot, std::numeric_limits<double>::max());
    for (int i = 0; i < count; ++i) {
      const Real80 value = Steps[i].Value;
      const size_t slot = FirstStepSlot + static_cast<size_t>(i);
      switch (WidthOf(Steps[i])) {
        case Float:
          Put(pages, slot, static_cast<float>(value));
          break;
        case Double:
          Put(pages, slot, static_cast<double>(value));
          break;
        case Extended:
          Put(pages, slot, value);
          break;
      }
    }
  }

  // The narrowest form that holds a step's number exactly, and where it is.
  static Width WidthOf(const Step& step) {
    if (SameBits(static_cast<float>(step.Value), step.Value)) return Float;
    if (SameBits(static_cast<double>(step.Value), step.Value)) return Double;
    return Extended;
  }
  static size_t At(size_t slot) { return slot * SlotBytes; }
  size_t AtStep(const Step& step) const { return At(FirstStepSlot + static_cast<size_t>(&step - Steps)); }

 private:
  const Step* Steps;

  template <class T>
  static bool SameBits(T narrow, Real80 value) {
    const Real80 wide = narrow;
    return std::memcmp(&wide, &value, 10) == 0;
  }
  template <class T>
  static void Put(uint8_t* pages, size_t slot, T value) {
    std::memcpy(pages + At(slot), &value, sizeof(T));
  }
};

enum class Form : uint8_t { Row, RowOfDoubles, Many, ManyDoubles };

// The code of one form.
//   A row's form without calls out of line uses its arguments where they come (rdi values, rsi
//   result) and touches no stack; with calls it keeps them in callee-saved registers (rbx
//   values, r13 result, r14 engine) and spills to a frame.
//   A batch's form loops over the rows: rbx the columns, r12 the row's offset in them, r13 where
//   its value goes, r15 its code, rbp the rows left, r14 the engine, RowBytes in the frame.
class FormWriter {
 public:
  FormWriter(Writer& out, const Pool& pool, Form form, bool calls)
      : Out(out),
        Numbers(pool),
        Batch(form == Form::Many || form == Form::ManyDoubles),
        Doubles(form == Form::RowOfDoubles || form == Form::ManyDoubles),
        Saves(calls || Batch) {}

  bool Write(const Step* steps, int count) {
    size_t next = 0;
    if (Batch) {
      Out.Bytes(
          {0x53, 0x55, 0x41, 0x54,       0x41,          0x55, 0x41, 0x56,
           0x41, 0x57,                                                     // push rbx, rbp, r12 to r15
           0x48, 0x81, 0xEC, BatchFrame, 0x00,          0x00, 0x00,        // sub rsp, BatchFrame
           0x48, 0x8B, 0x1F,                                               // mov rbx, [rdi] (Columns)
           0x4C, 0x8B, 0x67, 0x08,                                         // mov r12, [rdi + 8] (Offset)
           0x48, 0x8B, 0x47, 0x10,                                         // mov rax, [rdi + 16] (RowBytes)
           0x48, 0x89, 0x84, 0x24,       BatchRowBytes, 0x00, 0x00, 0x00,  // mov [rsp + BatchRowBytes], rax
           0x48, 0x8B, 0x6F, 0x18,                                         // mov rbp, [rdi + 24] (Rows)
           0x4C, 0x8B, 0x6F, 0x20,                                         // mov r13, [rdi + 32] (Values)
           0x4C, 0x8B, 0x7F, 0x28,                                         // mov r15, [rdi + 40] (Codes)
           0x4C, 0x8B, 0x77, 0x30});                                       // mov r14, [rdi + 48] (Engine)
      const size_t toCheck = Out.JumpShort(0xEB);
      Done = Out.Used();
      Return();
      Mark = Out.Used();
      Out.Bytes({0x41, 0xC7, 0x07, 0xFF, 0xFF, 0xFF, 0xFF});  // mov dword [r15], -1
      next = Out.Used();
      Out.Bytes({0x4C, 0x03, 0xA4, 0x24, BatchRowBytes, 0x00, 0x00, 0x00,   // add r12, [rsp + BatchRowBytes]
                 0x49, 0x83, 0xC5, static_cast<uint8_t>(Doubles ? 8 : 16),  // add r13, the value's size
                 0x49, 0x83, 0xC7, 0x04,                                    // add r15, 4
                 0x48, 0xFF, 0xCD});                                        // dec rbp
      Out.Land(toCheck);
      Out.Bytes({0x48, 0x85, 0xED});  // test rbp, rbp
      Out.JumpBack(Done, 0x84);       // jz
    } else if (Saves) {
      Out.Bytes({0x53, 0x41, 0x54, 0x41,     0x55, 0x41, 0x56,  // push rbx, r12, r13, r14
                 0x48, 0x81, 0xEC, RowFrame, 0x00, 0x00, 0x00,  // sub rsp, RowFrame
                 0x48, 0x89, 0xFB,                              // mov rbx, rdi
                 0x49, 0x89, 0xF5,                              // mov r13, rsi
                 0x49, 0x89, 0xD6});                            // mov r14, rdx
    }
    for (int i = 0; i < count; ++i) {
      if (!WriteStep(steps[i])) return false;
    }
    if (Depth != 1) return false;
    // A finite end: |x| ordered with the bound and not above it. A NaN and a form that the unit
    // does not support compare unordered. (fxam would say the same, but reading its answer out
    // of the status word waits for every x87 instruction before it.)
    const bool givesDouble = Batch && Doubles;
    if (givesDouble) {
      Out.LoadAt(Pool::At(Pool::LargestDoubleSlot), 0xDD, 0x05);  // fld qword [rip + ...]
    } else {
      Out.LoadAt(Pool::At(Pool::InfinitySlot), 0xD9, 0x05);  // fld dword [rip + ...]
    }
    Out.Bytes(
        {0xD9, 0xC1, 0xD9, 0xE1, 0xDF, 0xE9, 0xDD, 0xD8});  // fld st(1); fabs; fucomip st(1); fstp st(0)
    // above the largest double, or not below an infinity; unordered
    const size_t beyond = Out.JumpShort(givesDouble ? 0x77 : 0x73);  // ja, jae
    const size_t unordered = Out.JumpShort(0x7A);                    // jp
    if (Batch) {
      if (Doubles) {
        Out.Bytes({0x41, 0xDD, 0x5D, 0x00});  // fstp qword [r13]
      } else {
        Out.Bytes({0x41, 0xDB, 0x7D, 0x00});  // fstp tbyte [r13]
      }
      Out.Bytes({0x41, 0xC7, 0x07, 0x00, 0x00, 0x00, 0x00});  // mov dword [r15], 0
      Out.JumpBack(next);
    } else {
      if (Saves) {
        Out.Bytes({0x41, 0xDB, 0x7D, 0x00});  // fstp tbyte [r13]
      } else {
        Out.Bytes({0xDB, 0x3E});  // fstp tbyte [rsi]
      }
      Out.Bytes({0xB8, 0x01, 0x00, 0x00, 0x00});  // mov eax, 1
      Return();
    }
    Out.Land(beyond);
    Out.Land(unordered);
    GiveUp(1);
    return !Out.Full();
  }

 private:
  Writer& Out;
  const Pool& Numbers;
  bool Batch;    // a batch's loop over rows
  bool Doubles;  // the values come in as doubles (and a batch's go out as doubles)
  bool Saves;    // callee-saved registers hold the arguments, and a frame is kept
  int Depth = 0;
  size_t Done = 0;  // a batch's end
  size_t Mark = 0;  // a batch's row that gives up: code -1, on to the next

  void Return() {
    if (Batch) {
      Out.Bytes({0x48, 0x81, 0xC4, BatchFrame, 0x00, 0x00, 0x00,                // add rsp, BatchFrame
                 0x41, 0x5F, 0x41, 0x5E, 0x41, 0x5D, 0x41, 0x5C, 0x5D, 0x5B});  // pop r15 to r12, rbp, rbx
    } else if (Saves) {
      Out.Bytes({0x48, 0x81, 0xC4, RowFrame, 0x00, 0x00, 0x00,  // add rsp, RowFrame
                 0x41, 0x5E, 0x41, 0x5D, 0x41, 0x5C, 0x5B});    // pop r14, r13, r12, rbx
    }
    Out.Byte(0xC3);
  }

  // A run that gives up: the values left on the unit popped; a row's form returns 0, a batch's
  // marks the row and goes on.
  void GiveUp(int values) {
    for (int i = 0; i < values; ++i) Out.Bytes({0xDD, 0xD8});  // fstp st(0)
    if (Batch) {
      Out.JumpBack(Mark);
      return;
    }
    Out.Bytes({0x31, 0xC0});  // xor eax, eax
    Return();
  }

  void LoadAddress(const void* address) {
    Out.Bytes({0x48, 0xB8});  // mov rax, imm64
    Out.Imm64(address);
    Out.Bytes({0xDB, 0x28});  // fld tbyte [rax]
  }

  // fld [rip + ...] of a step's number in the pool, in its width
  void LoadNumber(const Step& step) {
    switch (Pool::WidthOf(step)) {
      case Pool::Float:
        Out.LoadAt(Numbers.AtStep(step), 0xD9, 0x05);
        break;
      case Pool::Double:
        Out.LoadAt(Numbers.AtStep(step), 0xDD, 0x05);
        break;
      case Pool::Extended:
        Out.LoadAt(Numbers.AtStep(step), 0xDB, 0x2D);
        break;
    }
  }

  void LoadParameter(int32_t index) {
    if (!Batch) {
      // fld [values + k * size]: values in rbx or rdi
      const uint8_t base = Saves ? 0x03 : 0x07;
      if (Doubles) {
        Out.Bytes({0xDD, static_cast<uint8_t>(0x80 | base)});  // fld qword
        Out.Imm32(index * 8);
      } else {
        Out.Bytes({0xDB, static_cast<uint8_t>(0xA8 | base)});  // fld tbyte
        Out.Imm32(index * 16);
      }
      return;
    }
    Out.Bytes({0x48, 0x8B, 0x83});  // mov rax, [rbx + 8 k]
    Out.Imm32(index * 8);
    if (Doubles) {
      Out.Bytes({0x42, 0xDD, 0x04, 0x20});  // fld qword [rax + r12]
    } else {
      Out.Bytes({0x42, 0xDB, 0x2C, 0x20});  // fld tbyte [rax + r12]
    }
  }

  bool Load(From from, const Step& step) {
    if (Depth == MostValues + 1) return false;
    switch (from) {
      case From::Number:
        LoadNumber(step);
        break;
      case From::Parameter:
        LoadParameter(step.Index);
        break;
      case From::Variable:
        LoadAddress(&static_cast<const NameStore::VariableEntry*>(step.Entry)->Value);
        break;
      case From::Constant:
        LoadAddress(&static_cast<const NameStore::ConstantEntry*>(step.Entry)->Value);
        break;
      default:
        return false;
    }
    ++Depth;
    return true;
  }

  bool WriteStep(const Step& step) {
    switch (step.Kind) {
      case Op::Number:
      case Op::Parameter:
      case Op::Variable:
      case Op::Constant:
        return Load(OperandOf(step.Kind), step) && Depth <= MostValues;
      case Op::Random:
        return false;
      case Op::Negate:
        Out.Bytes({0xD9, 0xE0});  // fchs
        return true;
      case Op::PowerWhole:
        if (step.Index == 2) {
          // the square: PowerWhole's product of squarings is the one product x * x for 2
          Out.Bytes({0xD8, 0xC8});  // fmul st(0), st(0)
          return true;
        }
        return OutOfLine(step, 1);
      case Op::Factorials:
        return OutOfLine(step, 1);
      case Op::Call:
        return OutOfLine(step, ExprEval::BuiltinArguments(step.Index));
      default:
        break;
    }
    // a binary operator: the left value under the right one
    if (step.Operand != From::Stack && !Load(step.Operand, step)) return false;
    if (Depth < 2) return false;
    switch (step.Kind) {
      case Op::Add:
        Out.Bytes({0xDE, 0xC1});  // faddp: st(1) + st(0)
        break;
      case Op::Subtract:
        Out.Bytes({0xDE, 0xE9});  // fsubp: st(1) - st(0)
        break;
      case Op::Multiply:
        Out.Bytes({0xDE, 0xC9});  // fmulp: st(1) * st(0)
        break;
      case Op::Divide: {
        // a divisor equal to 0 (either sign; a NaN is unordered) gives up
        Out.Bytes({0xD9, 0xEE, 0xDF, 0xE9});  // fldz; fucomip st(0), st(1)
        const size_t unordered = Out.JumpShort(0x7A);
        const size_t unequal = Out.JumpShort(0x75);
        GiveUp(Depth);
        Out.Land(unordered);
        Out.Land(unequal);
        Out.Bytes({0xDE, 0xF9});  // fdivp: st(1) / st(0)
        break;
      }
      case Op::Quotient:
      case Op::Remainder:
      case Op::Power:
        return OutOfLine(step, 2, false);
      default:
        return false;
    }
    --Depth;
    return true;
  }

  // A step through OutOfLineStep: every value on the unit spilled to the frame, the step's
  // arguments the top ones; its result and the values below it loaded back.
  bool OutOfLine(const Step& step, int arguments, bool loadOperand = true) {
    if (!Saves) return false;
    if (loadOperand && step.Operand != From::Stack && !Load(step.Operand, step)) return false;
    if (Depth < arguments) return false;
    for (int slot = Depth - 1; slot >= 0; --slot) {
      Out.Bytes({0xDB, 0xBC, 0x24});  // fstp tbyte [rsp + 16 slot]
      Out.Imm32(slot * 16);
    }
    Out.Bytes({0x48, 0xBF});  // mov rdi, step
    Out.Imm64(&step);
    Out.Bytes({0x48, 0x8D, 0xB4, 0x24});  // lea rsi, [rsp + 16 first argument]
    Out.Imm32((Depth - arguments) * 16);
    Out.Bytes({0x4C, 0x89, 0xF2, 0x48, 0xB8});  // mov rdx, r14; mov rax, imm64
    Out.Imm64(reinterpret_cast<const void*>(&OutOfLineStep));
    Out.Bytes({0xFF, 0xD0, 0x85, 0xC0});  // call rax; test eax, eax
    const size_t ran = Out.JumpShort(0x75);
    GiveUp(0);
    Out.Land(ran);
    Depth -= arguments - 1;
    for (int slot = 0; slot < Depth; ++slot) {
      Out.Bytes({0xDB, 0xAC, 0x24});  // fld tbyte [rsp + 16 slot]
      Out.Imm32(slot * 16);
    }
    return true;
  }
};

// Whether any step runs out of line.
bool CallsOut(const Step* steps, int count) {
  for (int i = 0; i < count; ++i) {
    switch (steps[i].Kind) {
      case Op::PowerWhole:
        if (steps[i].Index != 2) return true;
        break;
      case Op::Factorials:
      case Op::Call:
      case Op::Quotient:
      case Op::Remainder:
      case Op::Power:
        return true;
      default:
        break;
    }
  }
  return false;
}

}  // namespace

bool NativeCode::Build(const Step* steps, int count) {
  Release();
  if (count <= 0) return false;
  // the numbers are narrowed under the engine's x87 settings, whoever asks for the code
  Runtime::FpuGuard guard;
  constexpr int FormCount = 4;
  const Pool pool(steps);
  const bool calls = CallsOut(steps, count);
  // Writes the forms (or counts their bytes, with no pages), each on its own 16 bytes after the
  // pool; false for steps that the code does not take.
  size_t starts[FormCount];
  auto write = [&](Writer& out) {
    for (int form = 0; form < FormCount; ++form) {
      while (out.Used() % 16 != 0) out.Byte(0xCC);
      starts[form] = out.Used();
      FormWriter writer(out, pool, static_cast<Form>(form), calls);
      if (!writer.Write(steps, count) || out.Full()) return false;
    }
    return true;
  };
  Writer counter(nullptr, 0, Pool::Bytes(count));
  if (!write(counter)) return false;
  const size_t size = counter.Used();
  auto* pages = static_cast<uint8_t*>(Runtime::MapCodePages(size));
  if (pages == nullptr) return false;
  pool.Fill(pages, count);
  Writer out(pages, size, Pool::Bytes(count));
  if (!write(out) || !Runtime::SealCodePages(pages, size)) {
    Runtime::UnmapCodePages(pages, size);
    return false;
  }
  Pages = pages;
  Size = size;
  Rows[0] = reinterpret_cast<NativeRun>(pages + starts[static_cast<int>(Form::Row)]);
  Rows[1] = reinterpret_cast<NativeRun>(pages + starts[static_cast<int>(Form::RowOfDoubles)]);
  Batches[0] = reinterpret_cast<NativeRunMany>(pages + starts[static_cast<int>(Form::Many)]);
  Batches[1] = reinterpret_cast<NativeRunMany>(pages + starts[static_cast<int>(Form::ManyDoubles)]);
  return true;
}

void NativeCode::Release() {
  if (Pages != nullptr) Runtime::UnmapCodePages(Pages, Size);
  Pages = nullptr;
  Size = 0;
  Rows[0] = Rows[1] = nullptr;
  Batches[0] = Batches[1] = nullptr;
}

}  // namespace kalk::Compile
