// The library's C face: the C++ calls, with the texts copied into the caller's buffers.
#include <kalk/kalk.h>
#include <kalk/kalk_c.h>

#include <cstring>
#include <string_view>

namespace kalk {

namespace {

static_assert(KALK_TEXT_SIZE == sizeof(Text::Chars));
static_assert(KALK_ERROR_UNEXPECTED_END == Errors::UnexpectedEnd &&
              KALK_ERROR_LAST_RESULT_NAME == Errors::LastResultName &&
              KALK_ERROR_BUFFER_TOO_SMALL == Errors::BufferTooSmall &&
              KALK_ERROR_BUFFER_TOO_SMALL == Errors::Last);
static_assert(KALK_MAX_EXPRESSION_LENGTH == MaxExpressionLength &&
              KALK_MAX_VARIABLE_NAME_LENGTH == MaxVariableNameLength);

// Names longer than this are refused before they are copied: no name of the store is longer.
constexpr size_t LongestName = 255;

void CopyOut(const Text& text, char* buffer, size_t& length) {
  std::memcpy(buffer, text.Chars, text.Length);
  buffer[text.Length] = '\0';
  length = text.Length;
}

int Report(const Result& from, kalk_result* to) {
  if (to != nullptr) {
    to->code = from.Code;
    to->position = from.Position;
    to->value = from.Ok() ? from.Value : 0;
    CopyOut(from.ErrorText, to->text, to->text_length);
    CopyOut(from.StoreMessage, to->store_message, to->store_message_length);
    to->message = from.Ok() ? "" : ErrorMessage(from.Code).data();
  }
  return from.Code;
}

int MissingText(kalk_result* to) {
  Result missing;
  missing.Code = Errors::MissingText;
  missing.Position = 1;
  return Report(missing, to);
}

int WriteText(const Text& text, char* buffer, size_t size, size_t* length) {
  if (length != nullptr) *length = text.Length;
  if (buffer == nullptr || size < static_cast<size_t>(text.Length) + 1) return Errors::BufferTooSmall;
  size_t written;
  CopyOut(text, buffer, written);
  return Errors::None;
}

// A zero-terminated name, read no further than the longest name and one byte more, so that a
// text without its zero byte is not read past that.
std::string_view NameOf(const char* name) { return std::string_view(name, strnlen(name, LongestName + 1)); }

struct CVisit {
  kalk_visitor Visit;
  void* Context;
};

bool VisitInC(const NamedValue& entry, void* context) {
  const CVisit& c = *static_cast<const CVisit*>(context);
  return c.Visit(entry.Name.CString(), entry.Info.CString(), entry.Value, c.Context) == 0;
}

}  // namespace

}  // namespace kalk

using namespace kalk;

extern "C" {

const char* kalk_version(void) { return Version().data(); }

int kalk_start(void) { return Start(); }

void kalk_stop(void) { Stop(); }

int kalk_evaluate(const char* text, kalk_result* result) {
  if (text == nullptr) return MissingText(result);
  // No accepted expression is longer than 239 bytes: the rest is never read.
  const size_t length = strnlen(text, static_cast<size_t>(MaxExpressionLength) + 1);
  return Report(Evaluate(std::string_view(text, length)), result);
}

int kalk_evaluate_n(const char* text, size_t length, int start, kalk_result* result) {
  if (text == nullptr && length > 0) return MissingText(result);
  return Report(Evaluate(std::string_view(text != nullptr ? text : "", length), start), result);
}

const char* kalk_error_message(int code) { return ErrorMessage(code).data(); }

int kalk_display(long double value, char* buffer, size_t size, size_t* length) {
  return WriteText(Display(value), buffer, size, length);
}

int kalk_fixed(long double value, int decimals, char* buffer, size_t size, size_t* length) {
  return WriteText(Fixed(value, decimals), buffer, size, length);
}

int kalk_bits(long double value, char* buffer, size_t size, size_t* length) {
  return WriteText(Bits(value), buffer, size, length);
}

int kalk_check_variable_name(const char* name, kalk_result* result) {
  if (name == nullptr) return MissingText(result);
  return Report(CheckVariableName(NameOf(name)), result);
}

int kalk_set_variable(const char* name, long double value, kalk_result* result) {
  if (name == nullptr) return MissingText(result);
  return Report(SetVariable(NameOf(name), value), result);
}

int kalk_get_variable(const char* name, long double* value) {
  if (name == nullptr || value == nullptr) return Errors::MissingText;
  const Result found = GetVariable(NameOf(name));
  if (found.Ok()) *value = found.Value;
  return found.Code;
}

int kalk_delete_variable(const char* name, kalk_result* result) {
  if (name == nullptr) return MissingText(result);
  return Report(DeleteVariable(NameOf(name)), result);
}

void kalk_set_last_result(long double value) { SetLastResult(value); }

long double kalk_last_result(void) { return LastResult(); }

int kalk_for_each_constant(kalk_visitor visit, void* context) {
  if (visit == nullptr) return 0;
  CVisit c{visit, context};
  return ForEachConstant(VisitInC, &c);
}

int kalk_for_each_variable(kalk_visitor visit, void* context) {
  if (visit == nullptr) return 0;
  CVisit c{visit, context};
  return ForEachVariable(VisitInC, &c);
}

int kalk_function_count(void) { return FunctionCount; }

const char* kalk_function_name(int index) {
  // FunctionName views a zero-terminated literal
  std::string_view name = FunctionName(index);
  return name.empty() ? nullptr : name.data();
}

}  // extern "C"
