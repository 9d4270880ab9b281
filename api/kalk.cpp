// The library's C++ face: each call makes sure the calling thread's engine has started, runs
// with the engine's x87 settings and gives back copies, never the engine's own state.
#include <kalk/kalk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <type_traits>

#include "api/doubles.h"
#include "builtins/builtins.h"
#include "builtins/startup.h"
#include "compile/program.h"
#include "eval/expr_eval.h"
#include "numtext/char_classes.h"
#include "numtext/num_forms.h"
#include "numtext/num_text.h"
#include "runtime/runtime.h"
#include "store/name_store.h"

#ifndef KALK_VERSION
#error "KALK_VERSION must be defined by the build"
#endif

namespace kalk {

static_assert(MaxExpressionLength == ExprEval::MaxExprLength);

namespace {

template <int Capacity>
Text CopyText(const BoundedText<Capacity>& from) {
  Text text;
  text.Length = from.Length;
  std::memcpy(text.Chars, from.Chars, from.Length);
  text.Chars[from.Length] = '\0';
  return text;
}

Text CopyText(std::string_view from) {
  Text text;
  const size_t length = from.size() < 255 ? from.size() : 255;
  text.Length = static_cast<uint8_t>(length);
  if (length > 0) std::memcpy(text.Chars, from.data(), length);
  text.Chars[length] = '\0';
  return text;
}

Result Failure(int code, int position, std::string_view text = {}) {
  Result result;
  result.Code = code;
  result.Position = position;
  result.ErrorText = CopyText(text);
  return result;
}

// The store's message of the operation that just ran, taken off the store.
void TakeStoreMessage(NameStore::Store& store, Result& result) {
  if (!store.MessagePending) return;
  result.StoreMessage = CopyText(store.StoreMessage);
  store.MessagePending = false;
}

namespace Chars = NumText::Chars;

// The display form without the blank that the engine puts before every number (and the
// blanks before INF and NAN, which come from the scientific layout's field).
Text DisplayText(Real80 value) {
  ShortText shown = NumText::FormatNumber(value);
  std::string_view view = shown.View();
  while (!view.empty() && view.front() == ' ') view.remove_prefix(1);
  return CopyText(view);
}

// --- the operations, on the state of one engine ---

using ExprEval::EngineState;

Result EvaluateOn(EngineState& engine, std::string_view text, int start) {
  // One result object on every path, so that it is built where the caller keeps it.
  Result result;
  // Reading starts at 1 at the earliest and, past the end, just after the last character.
  size_t from = start < 1 ? 1 : static_cast<size_t>(start);
  if (from > text.size() + 1) from = text.size() + 1;
  if (from > 0xFFFF) from = 0xFFFF;  // such a text is refused as too long before it is read
  Runtime::FpuGuard guard;
  ExprEval::ErrorRecord error;
  // straight into the result: an 80-bit value costs a slow store each time it is moved
  if (!ExprEval::Evaluate(engine, text, static_cast<uint16_t>(from), result.Value, error)) {
    result.Value = 0;
    result.Code = error.Code;
    result.Position = error.Pos;
    result.ErrorText = CopyText(error.Text);
  }
  return result;
}

Result SetVariableOn(EngineState& engine, std::string_view name, long double value) {
  Result result = CheckVariableName(name);
  if (!result.Ok()) return result;
  // a host function's name always wins over a variable's, as a built-in's does
  if (engine.Hosts.Count != 0 && ExprEval::FindHostFunction(engine, result.Name.View()) != nullptr)
    return Failure(Errors::FunctionName, 1, result.Name.View());
  // one lookup: the value of a variable there is, or a new one
  if (!engine.Store.AssignVariable(ShortText(result.Name.View()), value)) return Failure(Errors::NoMemory, 1);
  result.Value = value;
  TakeStoreMessage(engine.Store, result);
  return result;
}

Result GetVariableOn(EngineState& engine, std::string_view name) {
  const ShortText upper = NumText::UpperText(ShortText(name));
  const NameStore::VariableEntry* entry =
      name.size() <= 255 ? engine.Store.FindVariable(upper.View()) : nullptr;
  if (entry == nullptr) return Failure(Errors::NoSuchVariable, 1, upper.View());
  Result result;
  result.Value = entry->Value;
  result.Name = CopyText(entry->Name);
  return result;
}

Result DeleteVariableOn(EngineState& engine, std::string_view name) {
  Result result = CheckVariableName(name);
  if (!result.Ok()) return result;
  if (!engine.Store.DeleteVariable(ShortText(result.Name.View())))
    return Failure(Errors::NoSuchVariable, 1, result.Name.View());
  TakeStoreMessage(engine.Store, result);
  return result;
}

long double LastResultOn(EngineState& engine) {
  const NameStore::ConstantEntry* entry = engine.Store.FindConstant("ANS");
  return entry != nullptr ? entry->Value : 0;
}

// Calls visit for every entry of a store list in its order, with copies of its fields. The
// visitor may change the store (set and delete variables, stop the engine): the store's walk
// moves past an entry deleted before its turn and stops before the entries added meanwhile.
template <class Entry>
int VisitEntries(EngineState& engine, Visitor visit, void* context) {
  if (visit == nullptr) return 0;
  int visited = 0;
  NamedValue named;
  NameStore::Store& store = engine.Store;
  NameStore::ListWalk<Entry> walk;
  store.BeginWalk(walk);
  while (const Entry* entry = store.WalkStep(walk)) {
    named.Name = CopyText(entry->Name);
    if constexpr (requires { entry->Info; }) named.Info = CopyText(entry->Info);
    named.Value = entry->Value;
    ++visited;
    if (!visit(named, context)) break;
  }
  store.EndWalk(walk);
  return visited;
}

// The meaning of a name that is no built-in function: a host function, a variable, a constant,
// or none.
void LookUpStoredName(EngineState& engine, const ShortText& upper, NameMeaning& meaning) {
  if (ExprEval::FindHostFunction(engine, upper.View()) != nullptr) {
    meaning.Kind = NameKind::HostFunction;
  } else if (const NameStore::VariableEntry* variable = engine.Store.FindVariable(upper.View())) {
    meaning.Kind = NameKind::Variable;
    meaning.Value = variable->Value;
  } else if (const NameStore::ConstantEntry* constant = engine.Store.FindConstant(upper.View())) {
    meaning.Kind = NameKind::Constant;
    meaning.Value = constant->Value;
    meaning.Info = CopyText(constant->Info);
  }
}

// What name means, in the evaluator's order: a built-in function, known without a store, then
// what the engine that engine() gives holds (nullptr: none could be had, and the name means
// nothing more).
template <class GetEngine>
NameMeaning MeaningOf(std::string_view name, GetEngine engine) {
  NameMeaning meaning;
  if (name.empty() || name.size() > 255) return meaning;
  const ShortText upper = NumText::UpperText(ShortText(name));
  meaning.Name = CopyText(upper);
  Startup::FillFunctionTable();
  if (const int index = ExprEval::FindFunction(upper.View()); index != 0) {
    meaning.Kind = NameKind::Function;
    meaning.FunctionIndex = index;
    return meaning;
  }
  if (EngineState* state = engine()) LookUpStoredName(*state, upper, meaning);
  return meaning;
}

bool IsAngleUnit(int unit) {
  return unit == AngleUnits::Degrees || unit == AngleUnits::Radians || unit == AngleUnits::Grads;
}

// A blank of the calculator's own line syntax (blank lines, the name of an assignment, what
// follows its "="): a space or a tab. The expression text itself goes to the evaluator as typed.
bool IsLineBlank(char c) { return c == ' ' || c == '\t'; }

bool IsBlankLine(std::string_view text) {
  for (char c : text)
    if (!IsLineBlank(c)) return false;
  return true;
}

LineResult LineFailure(const Result& failed, size_t offset) {
  LineResult line;
  static_cast<Result&>(line) = failed;
  line.Position = static_cast<int>(offset) + failed.Position;
  line.Value = 0;
  line.Kind = LineKind::Failed;
  return line;
}

// NAME = [EXPRESSION], where equals is the index of the first "=" in the line. The name is what
// the evaluator reads back as one word; blanks may stand around it.
LineResult RunAssignment(EngineState& engine, std::string_view line, size_t equals) {
  size_t nameBegin = 0;
  while (nameBegin < equals && IsLineBlank(line[nameBegin])) ++nameBegin;
  size_t nameEnd = equals;
  while (nameEnd > nameBegin && IsLineBlank(line[nameEnd - 1])) --nameEnd;
  const std::string_view typed = line.substr(nameBegin, nameEnd - nameBegin);
  // no name at all is reported at the "="
  if (typed.empty()) return LineFailure(Failure(Errors::BadVariableName, 1), equals);
  if (Result refused = CheckVariableName(typed); !refused.Ok()) return LineFailure(refused, nameBegin);

  LineResult result;
  if (IsBlankLine(line.substr(equals + 1))) {
    const Result deleted = DeleteVariableOn(engine, typed);
    if (!deleted.Ok()) return LineFailure(deleted, nameBegin);
    static_cast<Result&>(result) = deleted;
    result.Kind = LineKind::Deleted;
    return result;
  }
  // positions of errors count in the line as typed, from just after the "="
  const Result value = EvaluateOn(engine, line, static_cast<int>(equals + 2));
  if (!value.Ok()) return LineFailure(value, 0);
  const Result assigned = SetVariableOn(engine, typed, value.Value);
  if (!assigned.Ok()) return LineFailure(assigned, nameBegin);
  static_cast<Result&>(result) = assigned;
  result.Value = value.Value;
  result.Kind = LineKind::Assigned;
  return result;
}

LineResult RunOn(EngineState& engine, std::string_view typed) {
  LineResult result;
  // the comment ends the line, so the positions in what is left count in the line as typed
  const std::string_view line = LineWithoutComment(typed);
  // an overlong line is the evaluator's error 3 whatever its form, so it goes there whole
  const bool fits = line.size() <= static_cast<size_t>(MaxExpressionLength);
  if (fits && IsBlankLine(line)) return result;
  const size_t equals = line.find('=');
  if (fits && equals != std::string_view::npos) {
    result = RunAssignment(engine, line, equals);
  } else if (const Result value = EvaluateOn(engine, line, 1); value.Ok()) {
    static_cast<Result&>(result) = value;
    result.Kind = LineKind::Value;
  } else {
    result = LineFailure(value, 0);
  }
  // the full value, not its display form, so that ANS goes on from it exactly
  if (result.Kind == LineKind::Value || result.Kind == LineKind::Assigned)
    engine.Store.SetLastResult(result.Value);
  return result;
}

// --- the thread's default engine ---

// Starts the calling thread's default engine when it has not been started; false when it
// cannot be.
inline bool Ready() { return Startup::ThreadStarted() || Startup::StartThread(); }

inline EngineState& ThreadEngine() { return Startup::ThreadEngine(); }

}  // namespace

std::string_view Version() { return KALK_VERSION; }

int Start() {
  if (Startup::ThreadStarted()) return Errors::None;
  return Startup::StartThread() ? Errors::None : Errors::NoMemory;
}

void Stop() { Startup::StopThread(); }

Result Evaluate(std::string_view text, int start) {
  if (!Ready()) return Failure(Errors::NoMemory, 1);
  return EvaluateOn(ThreadEngine(), text, start);
}

LineResult Run(std::string_view line) {
  if (!Ready()) return LineFailure(Failure(Errors::NoMemory, 1), 0);
  return RunOn(ThreadEngine(), line);
}

Text Display(long double value) { return DisplayText(value); }

Text Fixed(long double value, int decimals) {
  const int16_t places = static_cast<int16_t>(decimals < 0 ? 0 : (decimals > 18 ? 18 : decimals));
  ShortText shown = NumText::FormatFixed(value, 0, places);
  // The fixed layout turns to the scientific one (with an "E") from 1e36 on; INF and NAN too
  // have no fixed form.
  const std::string_view view = shown.View();
  if (view.find_first_of("EIN") != std::string_view::npos) return DisplayText(value);
  return CopyText(view);
}

Text Bits(long double value) {
  char bits[22];
  const int length = Runtime::FormatReal80Bits(value, bits);
  return CopyText(std::string_view(bits, static_cast<size_t>(length)));
}

Text Significant(long double value, int digits) {
  return CopyText(NumText::FormatSignificant(value, digits));
}

Text Engineering(long double value, int digits, bool siPrefix) {
  return CopyText(NumText::FormatEngineering(value, digits < 0 ? 0 : digits, siPrefix));
}

Text Exact(long double value) { return CopyText(NumText::FormatExact(value)); }

Text InBase(long double value, int base) { return CopyText(NumText::FormatInBase(value, base)); }

namespace {

// Whether name could be a variable: 0 with upper set to the name upper case, or the code with
// the position and whether the error's text is the name as given (else upper).
int CheckName(std::string_view name, ShortText& upper, int& position, bool& asGiven) {
  position = 1;
  asGiven = false;
  if (name.empty()) return Errors::BadVariableName;
  for (size_t i = 0; i < name.size(); ++i) {
    if (!Chars::Is(name[i], i == 0 ? Chars::NameStart : Chars::NamePart)) {
      position = static_cast<int>(i) + 1;
      asGiven = true;
      return Errors::BadVariableName;
    }
  }
  if (name.size() > static_cast<size_t>(MaxVariableNameLength)) {
    position = MaxVariableNameLength + 1;
    asGiven = true;
    return Errors::NameTooLong;
  }
  upper = NumText::UpperText(ShortText(name));
  // A function's name always wins over a variable's, so such a variable could never be read.
  // The table is the process's and needs no store: it is filled here when this is the first
  // call of all, on whichever thread.
  Startup::FillFunctionTable();
  if (ExprEval::FindFunction(upper.View()) != 0) return Errors::FunctionName;
  // A variable named ANS would hide the last result for good.
  if (upper.View() == "ANS") return Errors::LastResultName;
  return Errors::None;
}

}  // namespace

Result CheckVariableName(std::string_view name) {
  ShortText upper;
  int position;
  bool asGiven;
  const int code = CheckName(name, upper, position, asGiven);
  if (code != Errors::None) return Failure(code, position, asGiven ? name : upper.View());
  Result result;
  result.Name = CopyText(upper);
  return result;
}

Result SetVariable(std::string_view name, long double value) {
  if (Result checked = CheckVariableName(name); !checked.Ok()) return checked;
  if (!Ready()) return Failure(Errors::NoMemory, 1);
  return SetVariableOn(ThreadEngine(), name, value);
}

Result GetVariable(std::string_view name) {
  if (!Ready()) return Failure(Errors::NoMemory, 1);
  return GetVariableOn(ThreadEngine(), name);
}

Result DeleteVariable(std::string_view name) {
  if (Result checked = CheckVariableName(name); !checked.Ok()) return checked;
  if (!Ready()) return Failure(Errors::NoMemory, 1);
  return DeleteVariableOn(ThreadEngine(), name);
}

void SetLastResult(long double value) {
  if (!Ready()) return;
  ThreadEngine().Store.SetLastResult(value);
}

long double LastResult() {
  if (!Ready()) return 0;
  return LastResultOn(ThreadEngine());
}

int ForEachConstant(Visitor visit, void* context) {
  if (visit == nullptr || !Ready()) return 0;
  return VisitEntries<NameStore::ConstantEntry>(ThreadEngine(), visit, context);
}

int ForEachVariable(Visitor visit, void* context) {
  if (visit == nullptr || !Ready()) return 0;
  return VisitEntries<NameStore::VariableEntry>(ThreadEngine(), visit, context);
}

std::string_view FunctionName(int index) {
  const char* name = ExprEval::BuiltinName(index);
  return name != nullptr ? std::string_view(name) : std::string_view();
}

NameMeaning LookUpName(std::string_view name) {
  // a function is known without a store, even when the thread's store cannot be had
  return MeaningOf(name, [] { return Ready() ? &ThreadEngine() : nullptr; });
}

// --- engines as objects ---

namespace {

// The host's allocator as the store's heap.
NameStore::Heap HeapOf(const Allocator& allocator) {
  return {allocator.Allocate, allocator.Release, allocator.Context};
}

EngineState* StateOf(void* state) { return static_cast<EngineState*>(state); }

// A new engine's state on the heap, with an empty store; nullptr when there is no memory.
EngineState* NewState(const NameStore::Heap& heap) {
  if (heap.Allocate == nullptr || heap.Release == nullptr) return nullptr;
  void* block = heap.Allocate(sizeof(EngineState), heap.Context);
  if (block == nullptr) return nullptr;
  EngineState* state = new (block) EngineState;
  state->Store.Memory = heap;
  return state;
}

void FreeState(EngineState* state) {
  if (state == nullptr) return;
  state->Store.Stop();
  const NameStore::Heap heap = state->Store.Memory;
  if (state->Hosts.Items != nullptr)
    heap.Release(state->Hosts.Items,
                 static_cast<size_t>(state->Hosts.Capacity) * sizeof(ExprEval::HostFunction), heap.Context);
  state->~EngineState();
  heap.Release(state, sizeof(EngineState), heap.Context);
}

// A copy of from's store in the empty store to, entry by entry in order: the same names,
// descriptions and values, ANS among them. False, with to empty, when memory ran out.
bool CopyStore(NameStore::Store& from, NameStore::Store& to) {
  for (const NameStore::ConstantEntry* c = from.ConstantList.First; c != nullptr; c = c->Next) {
    if (!to.AddConstantQuietly(ShortText(c->Name), ShortText(c->Info), c->Value)) return false;
  }
  for (const NameStore::VariableEntry* v = from.VariableList.First; v != nullptr; v = v->Next) {
    if (to.AddVariable(ShortText(v->Name), v->Value) != to.VariableList.Count ||
        to.StoreStatus != NameStore::StatusOk)
      return false;
  }
  to.PhysicalConstants = from.PhysicalConstants;
  to.StoreStatus = NameStore::StatusOk;
  to.MessagePending = false;
  return true;
}

// The host functions of from, copied into to's own table; false when there was no memory.
bool CopyHostFunctions(const EngineState& from, EngineState& to) {
  if (from.Hosts.Count == 0) return true;
  const NameStore::Heap& heap = to.Store.Memory;
  void* block =
      heap.Allocate(static_cast<size_t>(from.Hosts.Capacity) * sizeof(ExprEval::HostFunction), heap.Context);
  if (block == nullptr) return false;
  to.Hosts.Items = static_cast<ExprEval::HostFunction*>(block);
  to.Hosts.Capacity = from.Hosts.Capacity;
  for (int i = 0; i < from.Hosts.Count; ++i)
    new (&to.Hosts.Items[i]) ExprEval::HostFunction(from.Hosts.Items[i]);
  to.Hosts.Count = from.Hosts.Count;
  return true;
}

}  // namespace

Engine::Engine() : Engine(Allocator{Runtime::SystemAllocate, Runtime::SystemRelease, nullptr}) {}

Engine::Engine(const Allocator& allocator) {
  Startup::FillFunctionTable();
  EngineState* state = NewState(HeapOf(allocator));
  if (state == nullptr) return;
  // e = exp(1) is computed here, with the engine's control word whatever the host's is.
  Runtime::FpuGuard guard;
  if (!state->Store.Start()) {
    FreeState(state);
    return;
  }
  State = state;
}

Engine::~Engine() { FreeState(StateOf(State)); }

Engine::Engine(Engine&& other) noexcept : State(other.State) { other.State = nullptr; }

Engine& Engine::operator=(Engine&& other) noexcept {
  if (this != &other) {
    FreeState(StateOf(State));
    State = other.State;
    other.State = nullptr;
  }
  return *this;
}

Engine Engine::Clone() const {
  EngineState* from = StateOf(State);
  if (from == nullptr) return Engine(static_cast<void*>(nullptr));
  EngineState* copy = NewState(from->Store.Memory);
  if (copy == nullptr) return Engine(static_cast<void*>(nullptr));
  copy->AngleMode = from->AngleMode;
  copy->Random = from->Random;
  if (!CopyStore(from->Store, copy->Store) || !CopyHostFunctions(*from, *copy)) {
    FreeState(copy);
    return Engine(static_cast<void*>(nullptr));
  }
  return Engine(static_cast<void*>(copy));
}

namespace {

// The engine's state when it may take a call now; nullptr, with the code that says why, when it
// has no state or a host function of its own is running.
EngineState* Usable(void* state, int& code) {
  if (state == nullptr) {
    code = Errors::NoMemory;
    return nullptr;
  }
  if (StateOf(state)->InHostCall) {
    code = Errors::EngineBusy;
    return nullptr;
  }
  return StateOf(state);
}

}  // namespace

Result Engine::Evaluate(std::string_view text, int start) {
  int code;
  EngineState* state = Usable(State, code);
  return state != nullptr ? EvaluateOn(*state, text, start) : Failure(code, 1);
}

LineResult Engine::Run(std::string_view line) {
  int code;
  EngineState* state = Usable(State, code);
  return state != nullptr ? RunOn(*state, line) : LineFailure(Failure(code, 1), 0);
}

Result Engine::SetVariable(std::string_view name, long double value) {
  if (Result checked = CheckVariableName(name); !checked.Ok()) return checked;
  int code;
  EngineState* state = Usable(State, code);
  return state != nullptr ? SetVariableOn(*state, name, value) : Failure(code, 1);
}

Result Engine::GetVariable(std::string_view name) {
  int code;
  EngineState* state = Usable(State, code);
  return state != nullptr ? GetVariableOn(*state, name) : Failure(code, 1);
}

Result Engine::DeleteVariable(std::string_view name) {
  if (Result checked = CheckVariableName(name); !checked.Ok()) return checked;
  int code;
  EngineState* state = Usable(State, code);
  return state != nullptr ? DeleteVariableOn(*state, name) : Failure(code, 1);
}

void Engine::SetLastResult(long double value) {
  int code;
  if (EngineState* state = Usable(State, code)) state->Store.SetLastResult(value);
}

long double Engine::LastResult() {
  int code;
  EngineState* state = Usable(State, code);
  return state != nullptr ? LastResultOn(*state) : 0;
}

int Engine::ForEachConstant(Visitor visit, void* context) {
  int code;
  EngineState* state = Usable(State, code);
  if (visit == nullptr || state == nullptr) return 0;
  return VisitEntries<NameStore::ConstantEntry>(*state, visit, context);
}

int Engine::ForEachVariable(Visitor visit, void* context) {
  int code;
  EngineState* state = Usable(State, code);
  if (visit == nullptr || state == nullptr) return 0;
  return VisitEntries<NameStore::VariableEntry>(*state, visit, context);
}

NameMeaning Engine::LookUpName(std::string_view name) {
  return MeaningOf(name, [this] {
    int code;
    return Usable(State, code);
  });
}

Result Engine::DefineFunction(std::string_view name, int arguments, HostFunction function, void* context) {
  Result result = CheckVariableName(name);
  if (!result.Ok()) return result;
  if (function == nullptr || arguments < 1 || arguments > MaxHostFunctionArguments)
    return Failure(Errors::BadArgument, 1);
  int code;
  EngineState* state = Usable(State, code);
  if (state == nullptr) return Failure(code, 1);
  ExprEval::HostFunctions& hosts = state->Hosts;
  const ExprEval::HostFunction entry{BoundedText<40>(result.Name.View()), arguments, function, context};
  ++state->HostChanges;
  for (int i = 0; i < hosts.Count; ++i) {
    if (hosts.Items[i].Name.View() == result.Name.View()) {
      hosts.Items[i] = entry;
      return result;
    }
  }
  if (hosts.Count == hosts.Capacity) {
    const NameStore::Heap& heap = state->Store.Memory;
    const int capacity = hosts.Capacity == 0 ? 4 : 2 * hosts.Capacity;
    void* block = heap.Allocate(static_cast<size_t>(capacity) * sizeof(ExprEval::HostFunction), heap.Context);
    if (block == nullptr) return Failure(Errors::NoMemory, 1);
    ExprEval::HostFunction* items = static_cast<ExprEval::HostFunction*>(block);
    for (int i = 0; i < hosts.Count; ++i) new (&items[i]) ExprEval::HostFunction(hosts.Items[i]);
    if (hosts.Items != nullptr)
      heap.Release(hosts.Items, static_cast<size_t>(hosts.Capacity) * sizeof(ExprEval::HostFunction),
                   heap.Context);
    hosts.Items = items;
    hosts.Capacity = capacity;
  }
  new (&hosts.Items[hosts.Count++]) ExprEval::HostFunction(entry);
  return result;
}

Result Engine::UndefineFunction(std::string_view name) {
  const ShortText upper = NumText::UpperText(ShortText(name.substr(0, 255)));
  int code;
  EngineState* state = Usable(State, code);
  if (state == nullptr) return Failure(code, 1);
  ExprEval::HostFunctions& hosts = state->Hosts;
  for (int i = 0; i < hosts.Count; ++i) {
    if (hosts.Items[i].Name.View() != upper.View()) continue;
    for (int j = i + 1; j < hosts.Count; ++j) hosts.Items[j - 1] = hosts.Items[j];
    --hosts.Count;
    ++state->HostChanges;
    Result result;
    result.Name = CopyText(upper);
    return result;
  }
  return Failure(Errors::UnknownName, 1, upper.View());
}

int Engine::ForEachFunction(HostFunctionVisitor visit, void* context) {
  int code;
  EngineState* state = Usable(State, code);
  if (visit == nullptr || state == nullptr) return 0;
  int visited = 0;
  HostFunctionInfo info;
  // the visitor may change the functions: the walk goes by index and copies each before its visit
  for (int i = 0; i < state->Hosts.Count; ++i) {
    info.Name = CopyText(state->Hosts.Items[i].Name);
    info.Arguments = state->Hosts.Items[i].Arguments;
    ++visited;
    if (!visit(info, context)) break;
  }
  return visited;
}

int Engine::SetAngleUnit(int unit) {
  if (!IsAngleUnit(unit)) return Errors::BadArgument;
  int code;
  EngineState* state = Usable(State, code);
  if (state == nullptr) return code;
  state->AngleMode = static_cast<uint8_t>(unit);
  return Errors::None;
}

int Engine::GetAngleUnit() const {
  return State != nullptr ? static_cast<int>(StateOf(State)->AngleMode)
                          : static_cast<int>(AngleUnits::Degrees);
}

namespace {

// The store's set of the physical constants for one of ConstantSets; false for any other value.
bool ConstantSetNamed(int set, NameStore::ConstantSet& chosen) {
  if (set != ConstantSets::Original && set != ConstantSets::Codata2018) return false;
  chosen =
      set == ConstantSets::Codata2018 ? NameStore::ConstantSet::Codata2018 : NameStore::ConstantSet::Original;
  return true;
}

int ConstantSetOf(const NameStore::Store& store) {
  return store.PhysicalConstants == NameStore::ConstantSet::Codata2018 ? ConstantSets::Codata2018
                                                                       : ConstantSets::Original;
}

}  // namespace

int Engine::SetConstants(int set) {
  NameStore::ConstantSet chosen;
  if (!ConstantSetNamed(set, chosen)) return Errors::BadArgument;
  int code;
  EngineState* state = Usable(State, code);
  if (state == nullptr) return code;
  state->Store.UseConstantSet(chosen);
  return Errors::None;
}

int Engine::GetConstants() const {
  return State != nullptr ? ConstantSetOf(StateOf(State)->Store) : static_cast<int>(ConstantSets::Original);
}

int SetAngleUnit(int unit) {
  if (!IsAngleUnit(unit)) return Errors::BadArgument;
  if (!Ready()) return Errors::NoMemory;
  ThreadEngine().AngleMode = static_cast<uint8_t>(unit);
  return Errors::None;
}

int GetAngleUnit() {
  return Ready() ? static_cast<int>(ThreadEngine().AngleMode) : static_cast<int>(AngleUnits::Degrees);
}

int SetConstants(int set) {
  NameStore::ConstantSet chosen;
  if (!ConstantSetNamed(set, chosen)) return Errors::BadArgument;
  // kept also by a store that has not started: it starts with the set
  ThreadEngine().Store.UseConstantSet(chosen);
  return Ready() ? Errors::None : Errors::NoMemory;
}

int GetConstants() { return ConstantSetOf(ThreadEngine().Store); }

}  // namespace kalk

// --- compiled programs ---

namespace kalk {

namespace {

// A program's state on its engine's heap: the compiled steps, and the error of a bad parameter
// list, which every run reports.
struct ProgramState {
  Compile::Program Core;
  EngineState* Engine;
  int BadCode;  // 0, or the error of the parameter list
  Text BadText;
};

ProgramState* ProgramOf(void* state) { return static_cast<ProgramState*>(state); }

void FreeProgram(ProgramState* program) {
  if (program == nullptr) return;
  const NameStore::Heap heap = program->Engine->Store.Memory;
  program->Core.Release();
  program->~ProgramState();
  heap.Release(program, sizeof(ProgramState), heap.Context);
}

Result OutcomeResult(const Compile::Outcome& outcome) {
  Result result;
  if (outcome.Ok) {
    result.Value = outcome.Value;
    return result;
  }
  result.Code = outcome.Error.Code;
  result.Position = outcome.Error.Pos;
  result.ErrorText = CopyText(outcome.Error.Text);
  return result;
}

// The state of a program that may run now; nullptr with the code that says why not.
ProgramState* RunnableProgram(void* state, int& code) {
  ProgramState* program = ProgramOf(state);
  if (program == nullptr) {
    code = Errors::NoMemory;
    return nullptr;
  }
  if (program->Engine->InHostCall) {
    code = Errors::EngineBusy;
    return nullptr;
  }
  return program;
}

// A run that the steps gave up on, or a program with a bad parameter list: the text read again,
// or the list's error.
template <class Value>
[[gnu::noinline]] void RunSlowly(ProgramState& program, const Value* values, Result& result) {
  if (program.BadCode != 0) {
    result = Failure(program.BadCode, 1, program.BadText.View());
    return;
  }
  if constexpr (std::is_same_v<Value, double>) {
    Real80 exact[Compile::MaxParameters];
    for (int i = 0; i < program.Core.ParameterCount(); ++i) exact[i] = FromDouble(values[i]);
    result = OutcomeResult(program.Core.ReadAgain(*program.Engine, exact));
  } else {
    result = OutcomeResult(program.Core.ReadAgain(*program.Engine, values));
  }
}

// One run, with the host's values (Real80 or double).
template <class Value>
Result RunOne(ProgramState& program, const Value* values) {
  // one object returned on every path, so that it is built where the host gets it and the value
  // is written there with no copy on the way
  Result result;
  Runtime::FpuGuard guard;
  if (program.BadCode != 0 || !program.Core.RunFast(values, result.Value)) RunSlowly(program, values, result);
  return result;
}

}  // namespace

Program::~Program() { FreeProgram(ProgramOf(State)); }

Program::Program(Program&& other) noexcept : State(other.State) { other.State = nullptr; }

Program& Program::operator=(Program&& other) noexcept {
  if (this != &other) {
    FreeProgram(ProgramOf(State));
    State = other.State;
    other.State = nullptr;
  }
  return *this;
}

int Program::ParameterCount() const { return State != nullptr ? ProgramOf(State)->Core.ParameterCount() : 0; }

Result Program::ParameterError() const {
  if (State == nullptr) return Failure(Errors::NoMemory, 1);
  const ProgramState& program = *ProgramOf(State);
  return program.BadCode != 0 ? Failure(program.BadCode, 1, program.BadText.View()) : Result();
}

Result Program::Run(const long double* values) {
  int code;
  ProgramState* program = RunnableProgram(State, code);
  if (program == nullptr) return Failure(code, 1);
  if (values == nullptr && program->Core.ParameterCount() > 0) return Failure(Errors::MissingText, 1);
  return RunOne(*program, values);
}

Result Program::Run(const double* values) {
  int code;
  ProgramState* program = RunnableProgram(State, code);
  if (program == nullptr) return Failure(code, 1);
  if (values == nullptr && program->Core.ParameterCount() > 0) return Failure(Errors::MissingText, 1);
  return RunOne(*program, values);
}

namespace {

// The rows of a batch that one worker runs, with the engine it reads the text again on.
template <class Value>
struct Share {
  ProgramState* Program;
  EngineState* ReadAgainOn;  // a clone of the program's engine; nullptr: the engine itself
  const Value* const* Columns;
  size_t Stride;
  size_t First, End;
  Value* Values;
  int* Codes;
  int* Positions;
  long Failed;
};

template <class Value>
void RunShare(Share<Value>& share) {
  Runtime::FpuGuard guard;
  // the share's fields in locals: the shares of all workers lie side by side in memory
  ProgramState& program = *share.Program;
  EngineState* const readAgainOn = share.ReadAgainOn;
  const Value* const* const columns = share.Columns;
  const size_t stride = share.Stride;
  Value* const values = share.Values;
  int* const codes = share.Codes;
  int* const positions = share.Positions;
  const int count = program.Core.ParameterCount();
  long failed = 0;
  Real80 row[Compile::MaxParameters];
  const size_t rowBytes = stride * sizeof(Value);
  auto takeRow = [&](size_t r) {
    for (int k = 0; k < count; ++k) {
      if constexpr (std::is_same_v<Value, double>) {
        row[k] = FromDouble(columns[k][r * stride]);
      } else {
        row[k] = columns[k][r * stride];
      }
    }
  };
  // A row's value given back: a double rounded once, beyond double's range error 4 as the calls
  // with double give it; false then.
  auto give = [&](size_t r, Real80 value) {
    if constexpr (std::is_same_v<Value, double>) {
      double rounded;
      if (!RoundToDoubleUnguarded(value, rounded)) return false;
      values[r] = rounded;
    } else {
      values[r] = value;
    }
    codes[r] = 0;
    return true;
  };
  auto fail = [&](size_t r, int code, int position) {
    values[r] = 0;
    codes[r] = code;
    if (positions != nullptr) positions[r] = position;
    ++failed;
  };
  // A row that the machine code left, or every row without it: the steps' interpreter, and the
  // text read again where it gives up.
  auto runAlone = [&](size_t r) {
    if (program.BadCode != 0) return fail(r, program.BadCode, 1);
    takeRow(r);
    Real80 value;
    if (program.Core.RunSteps(row, value)) {
      if (!give(r, value)) fail(r, ExprEval::ErrNotFinite, 1);
      return;
    }
    const Compile::Outcome outcome =
        program.Core.ReadAgain(readAgainOn != nullptr ? *readAgainOn : *program.Engine, row);
    if (!outcome.Ok) {
      fail(r, outcome.Error.Code, outcome.Error.Pos);
    } else if (!give(r, outcome.Value)) {
      fail(r, ExprEval::ErrNotFinite, 1);
    }
  };
  // A text of numbers alone has one value, and every row gets its bits.
  Real80 constant;
  if (share.First < share.End && program.BadCode == 0 && program.Core.Constant(constant) &&
      give(share.First, constant)) {
    if (positions != nullptr) positions[share.First] = 0;
    for (size_t r = share.First + 1; r < share.End; ++r) {
      std::memcpy(&values[r], &values[share.First], sizeof(Value));
      codes[r] = 0;
      if (positions != nullptr) positions[r] = 0;
    }
    share.Failed = 0;
    return;
  }
  // The machine code, where there is any, runs the whole share and marks the rows it leaves
  // with -1; they, or without it every row, run alone.
  const Compile::NativeCode* code = program.BadCode != 0 ? nullptr : program.Core.Native(true);
  if (code != nullptr) {
    const Compile::NativeBatch batch{reinterpret_cast<const void* const*>(columns),
                                     share.First * rowBytes,
                                     rowBytes,
                                     share.End - share.First,
                                     values + share.First,
                                     codes + share.First,
                                     program.Engine};
    (std::is_same_v<Value, double> ? code->ManyDoubles() : code->Many())(&batch);
  }
  for (size_t r = share.First; r < share.End; ++r) {
    if (positions != nullptr) positions[r] = 0;
    if (code == nullptr || codes[r] == -1) runAlone(r);
  }
  share.Failed = failed;
}

template <class Value>
void* RunShareOnThread(void* share) {
  RunShare(*static_cast<Share<Value>*>(share));
  return nullptr;
}

constexpr int MostThreads = 64;

template <class Value>
long RunBatch(void* state, const Value* const* columns, size_t rows, Value* values, int* codes,
              int* positions, int threads, size_t stride) {
  int code;
  ProgramState* program = RunnableProgram(state, code);
  if (program == nullptr || values == nullptr || codes == nullptr ||
      (columns == nullptr && program->Core.ParameterCount() > 0))
    return -1;
  program->Core.Refresh();
  // the machine code is made here, before any worker asks for it
  if (program->BadCode == 0) program->Core.Native(true);
  EngineState& engine = *program->Engine;
  if (threads == 0) threads = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  if (threads < 1) threads = 1;
  if (threads > MostThreads) threads = MostThreads;
  if (static_cast<size_t>(threads) > rows / 64 + 1) threads = static_cast<int>(rows / 64 + 1);
  // A program that draws random values, or an engine whose host functions might be called,
  // runs its rows in order on the calling thread, as Run would.
  if (program->Core.DrawsRandom() || engine.Hosts.Count != 0) threads = 1;
  Share<Value> shares[MostThreads];
  EngineState* clones[MostThreads] = {};
  for (int t = 0; t < threads; ++t) {
    shares[t] = {program, nullptr, columns,   stride, rows * t / threads, rows * (t + 1) / threads,
                 values,  codes,   positions, 0};
    if (t == 0) continue;
    // each worker reads the text again, when it must, on a copy of the engine of its own
    clones[t] = NewState(engine.Store.Memory);
    if (clones[t] == nullptr || !CopyStore(engine.Store, clones[t]->Store)) {
      for (int u = 1; u <= t; ++u) FreeState(clones[u]);
      return -1;
    }
    clones[t]->AngleMode = engine.AngleMode;
    shares[t].ReadAgainOn = clones[t];
  }
  pthread_t workers[MostThreads];
  bool started[MostThreads] = {};
  for (int t = 1; t < threads; ++t)
    started[t] = pthread_create(&workers[t], nullptr, RunShareOnThread<Value>, &shares[t]) == 0;
  RunShare(shares[0]);
  long failed = shares[0].Failed;
  for (int t = 1; t < threads; ++t) {
    if (started[t]) {
      pthread_join(workers[t], nullptr);
    } else {
      RunShare(shares[t]);  // no thread could be had: its rows run here
    }
    failed += shares[t].Failed;
    FreeState(clones[t]);
  }
  return failed;
}

}  // namespace

long Program::RunMany(const long double* const* columns, size_t rows, long double* values, int* codes,
                      int* positions, int threads, size_t stride) {
  return RunBatch(State, columns, rows, values, codes, positions, threads, stride);
}

long Program::RunMany(const double* const* columns, size_t rows, double* values, int* codes, int* positions,
                      int threads, size_t stride) {
  return RunBatch(State, columns, rows, values, codes, positions, threads, stride);
}

Program Engine::Compile(std::string_view text, const std::string_view* parameters, int count) {
  int code;
  EngineState* engine = Usable(State, code);
  if (engine == nullptr) return Program(nullptr);
  const NameStore::Heap& heap = engine->Store.Memory;
  void* block = heap.Allocate(sizeof(ProgramState), heap.Context);
  if (block == nullptr) return Program(nullptr);
  ProgramState* program = new (block) ProgramState;
  program->Engine = engine;
  program->BadCode = 0;
  Compile::ParameterNames names;
  int named = 0;
  if (count < 0 || count > Compile::MaxParameters || (count > 0 && parameters == nullptr)) {
    program->BadCode = Errors::BadArgument;
  }
  for (int i = 0; program->BadCode == 0 && i < count; ++i) {
    ShortText upper;
    int position;
    bool asGiven;
    const int checked = CheckName(parameters[i], upper, position, asGiven);
    if (checked != Errors::None) {
      program->BadCode = checked;
      program->BadText = CopyText(asGiven ? parameters[i] : upper.View());
      break;
    }
    for (int j = 0; j < named; ++j) {
      if (names.At[j].View() == upper.View()) {
        program->BadCode = Errors::BadArgument;
        program->BadText = CopyText(upper);
      }
    }
    names.Set(named++, upper.View());
  }
  if (!program->Core.Build(*engine, text, names.At, program->BadCode == 0 ? named : 0)) {
    FreeProgram(program);
    return Program(nullptr);
  }
  return Program(static_cast<void*>(program));
}

}  // namespace kalk
