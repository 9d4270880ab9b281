// The library's C++ face: each call makes sure the calling thread's engine has started, runs
// with the engine's x87 settings and gives back copies, never the engine's own state.
#include <kalk/kalk.h>

#include <cstring>

#include "eval/expr_eval.h"
#include "mathlib/builtins.h"
#include "mathlib/function_help.h"
#include "mathlib/startup.h"
#include "numtext/char_classes.h"
#include "numtext/num_text.h"
#include "runtime/runtime.h"
#include "store/name_store.h"

#ifndef KALK_VERSION
#error "KALK_VERSION must be defined by the build"
#endif

namespace kalk {

// The public codes are the engine's own.
static_assert(Errors::BadExponent == ExprEval::ErrBadExponent && Errors::TooLong == ExprEval::ErrTooLong &&
              Errors::NotFinite == ExprEval::ErrNotFinite &&
              Errors::UnknownName == ExprEval::ErrUnknownName &&
              Errors::TrailingText == ExprEval::ErrTrailingText &&
              Errors::UnexpectedEnd == ExprEval::ErrUnexpectedEnd &&
              Errors::UnexpectedEnd == ExprEval::LastErrorCode);
static_assert(MaxExpressionLength == ExprEval::MaxExprLength);
static_assert(FunctionCount == ExprEval::FunctionCount);

namespace {

// Starts the calling thread's engine when it has not been started; false when it cannot be.
inline bool Ready() { return Engine::ThreadStarted() || Engine::StartThread(); }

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
void TakeStoreMessage(Result& result) {
  if (!NameStore::MessagePending) return;
  result.StoreMessage = CopyText(NameStore::StoreMessage);
  NameStore::MessagePending = false;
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

}  // namespace

std::string_view Version() { return KALK_VERSION; }

int Start() {
  if (Engine::ThreadStarted()) return Errors::None;
  return Engine::StartThread() ? Errors::None : Errors::NoMemory;
}

void Stop() { Engine::StopThread(); }

Result Evaluate(std::string_view text, int start) {
  // One result object on every path, so that it is built where the caller keeps it.
  Result result;
  if (!Ready()) {
    result.Code = Errors::NoMemory;
    result.Position = 1;
    return result;
  }
  // Reading starts at 1 at the earliest and, past the end, just after the last character.
  size_t from = start < 1 ? 1 : static_cast<size_t>(start);
  if (from > text.size() + 1) from = text.size() + 1;
  if (from > 0xFFFF) from = 0xFFFF;  // such a text is refused as too long before it is read
  Runtime::FpuGuard guard;
  // straight into the result: an 80-bit value costs a slow store each time it is moved
  if (!ExprEval::Evaluate(text, static_cast<uint16_t>(from), result.Value)) {
    result.Value = 0;
    result.Code = ExprEval::ErrorCode;
    result.Position = ExprEval::ErrorPos;
    result.ErrorText = CopyText(ExprEval::ErrorText);
  }
  return result;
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

Result CheckVariableName(std::string_view name) {
  if (name.empty()) return Failure(Errors::BadVariableName, 1);
  for (size_t i = 0; i < name.size(); ++i) {
    if (!Chars::Is(name[i], i == 0 ? Chars::NameStart : Chars::NamePart))
      return Failure(Errors::BadVariableName, static_cast<int>(i) + 1, name);
  }
  if (name.size() > static_cast<size_t>(MaxVariableNameLength))
    return Failure(Errors::NameTooLong, MaxVariableNameLength + 1, name);
  const ShortText upper = NumText::UpperText(ShortText(name));
  // A function's name always wins over a variable's, so such a variable could never be read.
  // The table is the process's and needs no store: it is filled here when this is the first
  // call of all, on whichever thread.
  Engine::FillFunctionTable();
  if (ExprEval::FindFunction(upper.View()) != 0) return Failure(Errors::FunctionName, 1, upper.View());
  // A variable named ANS would hide the last result for good.
  if (upper.View() == "ANS") return Failure(Errors::LastResultName, 1, upper.View());
  Result result;
  result.Name = CopyText(upper);
  return result;
}

Result SetVariable(std::string_view name, long double value) {
  Result result = CheckVariableName(name);
  if (!result.Ok()) return result;
  if (!Ready()) return Failure(Errors::NoMemory, 1);
  // one lookup: the value of a variable there is, or a new one
  if (!NameStore::AssignVariable(ShortText(result.Name.View()), value)) return Failure(Errors::NoMemory, 1);
  result.Value = value;
  TakeStoreMessage(result);
  return result;
}

Result GetVariable(std::string_view name) {
  if (!Ready()) return Failure(Errors::NoMemory, 1);
  const ShortText upper = NumText::UpperText(ShortText(name));
  const NameStore::VariableEntry* entry =
      name.size() <= 255 ? NameStore::FindVariable(upper.View()) : nullptr;
  if (entry == nullptr) return Failure(Errors::NoSuchVariable, 1, upper.View());
  Result result;
  result.Value = entry->Value;
  result.Name = CopyText(entry->Name);
  return result;
}

Result DeleteVariable(std::string_view name) {
  Result result = CheckVariableName(name);
  if (!result.Ok()) return result;
  if (!Ready()) return Failure(Errors::NoMemory, 1);
  if (!NameStore::DeleteVariable(ShortText(result.Name.View())))
    return Failure(Errors::NoSuchVariable, 1, result.Name.View());
  TakeStoreMessage(result);
  return result;
}

void SetLastResult(long double value) {
  if (!Ready()) return;
  NameStore::SetLastResult(value);
}

long double LastResult() {
  if (!Ready()) return 0;
  const NameStore::ConstantEntry* entry = NameStore::FindConstant("ANS");
  return entry != nullptr ? entry->Value : 0;
}

namespace {

// Calls visit for every entry of a store list in its order, with copies of its fields. The
// visitor may change the store (set and delete variables, stop the engine): the store's walk
// moves past an entry deleted before its turn and stops before the entries added meanwhile.
template <class Entry>
int VisitEntries(Visitor visit, void* context) {
  if (visit == nullptr || !Ready()) return 0;
  int visited = 0;
  NamedValue named;
  NameStore::ListWalk<Entry> walk;
  NameStore::BeginWalk(walk);
  while (const Entry* entry = NameStore::WalkStep(walk)) {
    named.Name = CopyText(entry->Name);
    if constexpr (requires { entry->Info; }) named.Info = CopyText(entry->Info);
    named.Value = entry->Value;
    ++visited;
    if (!visit(named, context)) break;
  }
  NameStore::EndWalk(walk);
  return visited;
}

}  // namespace

int ForEachConstant(Visitor visit, void* context) {
  return VisitEntries<NameStore::ConstantEntry>(visit, context);
}

int ForEachVariable(Visitor visit, void* context) {
  return VisitEntries<NameStore::VariableEntry>(visit, context);
}

std::string_view FunctionName(int index) {
  const char* name = ExprEval::BuiltinName(index);
  return name != nullptr ? std::string_view(name) : std::string_view();
}

FunctionHelp DescribeFunction(int index) {
  FunctionHelp help;
  const ExprEval::FunctionHelpRow* row = ExprEval::FunctionHelp(index);
  if (row == nullptr) return help;
  help.Name = row->Name;
  help.Group = row->Group;
  help.Arguments = row->Arguments;
  help.Description = row->Description;
  help.Domain = row->Domain;
  for (uint8_t code : row->Codes) {
    if (code != 0) help.Codes[help.CodeCount++] = code;
  }
  help.Example = row->Example;
  help.ExampleValue = row->ExampleValue;
  return help;
}

NameMeaning LookUpName(std::string_view name) {
  NameMeaning meaning;
  if (name.empty() || name.size() > 255) return meaning;
  const ShortText upper = NumText::UpperText(ShortText(name));
  meaning.Name = CopyText(upper);
  // a function is known without a store, even when the thread's store cannot be had
  Engine::FillFunctionTable();
  if (const int index = ExprEval::FindFunction(upper.View()); index != 0) {
    meaning.Kind = NameKind::Function;
    meaning.FunctionIndex = index;
    return meaning;
  }
  if (!Ready()) return meaning;
  if (const NameStore::VariableEntry* variable = NameStore::FindVariable(upper.View())) {
    meaning.Kind = NameKind::Variable;
    meaning.Value = variable->Value;
  } else if (const NameStore::ConstantEntry* constant = NameStore::FindConstant(upper.View())) {
    meaning.Kind = NameKind::Constant;
    meaning.Value = constant->Value;
    meaning.Info = CopyText(constant->Info);
  }
  return meaning;
}

}  // namespace kalk
