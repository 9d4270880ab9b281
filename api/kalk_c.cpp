// The library's C face: the C++ calls, with the texts copied into the caller's buffers, and the
// same calls with double at their ends for hosts that have no long double.
#include <kalk/kalk.h>
#include <kalk/kalk_c.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "api/doubles.h"
#include "runtime/runtime.h"

namespace kalk {

namespace {

// CopyOut checks no size, so a buffer of KALK_TEXT_SIZE bytes has to hold the longest Text with
// its zero byte. If the two sizes drifted apart, the copy could run past a field of the C struct.
static_assert(KALK_TEXT_SIZE == sizeof(Text::Chars));
// Every row of kalk/kalk_errors.h has its define in the C header, with the row's code (a test
// holds the header to the list the other way round: no define that is no row).
#define KALK_C_CODE_ROW(code, name, cName, czech, english) \
  static_assert(KALK_ERROR_##cName == (code) && Errors::name == (code), "KALK_ERROR_" #cName);
// Each row turns into one static_assert that ties three things: the define, the row's code and the
// member of Errors. The define's name is the message, so a failed build says which row is off.
KALK_ERROR_LIST(KALK_C_CODE_ROW)
#undef KALK_C_CODE_ROW
static_assert(KALK_LANGUAGE_CZECH == static_cast<int>(Language::Czech) &&
              KALK_LANGUAGE_ENGLISH == static_cast<int>(Language::English));
static_assert(KALK_MAX_HOST_FUNCTION_ARGUMENTS == MaxHostFunctionArguments);
// The unit goes through kalk_set_angle_unit and kalk_engine_set_angle_unit as a bare int with no
// mapping between, so the numbers on both sides must be equal.
static_assert(KALK_ANGLE_DEGREES == AngleUnits::Degrees && KALK_ANGLE_RADIANS == AngleUnits::Radians &&
              KALK_ANGLE_GRADS == AngleUnits::Grads);
static_assert(KALK_MAX_EXPRESSION_LENGTH == MaxExpressionLength &&
              KALK_MAX_VARIABLE_NAME_LENGTH == MaxVariableNameLength);
// LookUp casts the C++ kind straight to the int of kalk_name_meaning, which is right only while
// these pairs agree.
static_assert(KALK_NAME_NONE == static_cast<int>(NameKind::None) &&
              KALK_NAME_FUNCTION == static_cast<int>(NameKind::Function) &&
              KALK_NAME_VARIABLE == static_cast<int>(NameKind::Variable) &&
              KALK_NAME_CONSTANT == static_cast<int>(NameKind::Constant));
// kalk_describe_function_in walks the C array and reads the C++ one with the same index, so both
// need the same number of entries.
static_assert(sizeof(kalk_function_help::codes) / sizeof(int) == sizeof(FunctionHelp::Codes) / sizeof(int));
#if defined(__x86_64__)
// The layout that the header gives to the foreign function interfaces that write it out by hand.
static_assert(offsetof(kalk_result_double, position) == 4 && offsetof(kalk_result_double, value) == 8 &&
              offsetof(kalk_result_double, text_length) == 16 && offsetof(kalk_result_double, text) == 24 &&
              offsetof(kalk_result_double, message) == 280 &&
              offsetof(kalk_result_double, store_message_length) == 288 &&
              offsetof(kalk_result_double, store_message) == 296 && sizeof(kalk_result_double) == 552);
#endif

// Names longer than this are refused before they are copied: no name of the store is longer.
constexpr size_t LongestName = 255;

// The caller answers for the room: text.Length bytes and one more for the zero. The structs have
// it by their field size, and WriteText tests its buffer before it calls.
void CopyOut(const Text& text, char* buffer, size_t& length) {
  std::memcpy(buffer, text.Chars, text.Length);
  buffer[text.Length] = '\0';
  length = text.Length;
}

// *to = value as a double: 0, or Errors::NotFinite with *to left as it was.
int StoreDouble(long double value, double& to) {
  // The rounding goes to a local first, since RoundToDouble writes its output even when it fails
  // (VisitedValue counts on that). Rounding straight into to would overwrite the caller's old
  // value with an infinity.
  double rounded;
  if (!RoundToDouble(value, rounded)) return Errors::NotFinite;
  to = rounded;
  return Errors::None;
}

// Where Evaluate reads length bytes from start on: from 1 at the earliest and from just after
// the last byte at the latest. The engine reports a value that is not finite there.
int ReadingStart(size_t length, int start) {
  // With length 5, a start of 0 or -3 gives 1, 3 stays 3, and 9 gives 6, just after the last byte.
  // This test must come first: a negative start cast to size_t below would turn into a huge number
  // and land at the end.
  if (start < 1) return 1;
  if (static_cast<size_t>(start) > length + 1) return static_cast<int>(length + 1);
  return start;
}

// --- results ---

// What both result structs carry besides the value.
template <class CResult>
void ReportDetails(const Result& from, CResult& to) {
  // A template, as the two C structs share these field names and differ in the type of value,
  // which each Report sets itself.
  to.code = from.Code;
  to.position = from.Position;
  CopyOut(from.ErrorText, to.text, to.text_length);
  CopyOut(from.StoreMessage, to.store_message, to.store_message_length);
  // The message is handed over as a pointer and not copied, unlike the two texts above. On success
  // it is an empty string and not null, so a host can print it without a test.
  to.message = from.Ok() ? "" : ErrorMessage(from.Code).data();
}

// A null result is allowed: the code is still returned, and just the details are lost. That lets
// callers such as kalk_set_variable pass an optional result through unchecked. On an error the
// value is set to 0, so no old number stays in the struct.
int Report(const Result& from, kalk_result* to) {
  if (to != nullptr) {
    ReportDetails(from, *to);
    to->value = from.Ok() ? from.Value : 0;
  }
  return from.Code;
}

// The same with the value rounded to double. A value beyond double's range is the engine's
// error for a value that is not finite, at position.
int Report(const Result& from, int position, kalk_result_double* to) {
  // The 0 stays when from is an error, because the && then skips the rounding. The range check
  // does not depend on to, so the returned code is the same with or without a result struct.
  double value = 0;
  if (from.Ok() && !RoundToDouble(from.Value, value)) {
    // A value such as 1e400, where long double can hold it, is fine for the engine but too large
    // for double. A fresh Result is built so that nothing of the successful one goes out with the
    // error. The call below recurses once at most: the new result is not Ok, so it skips the
    // rounding.
    Result notFinite;
    notFinite.Code = Errors::NotFinite;
    notFinite.Position = position;
    return Report(notFinite, position, to);
  }
  if (to != nullptr) {
    ReportDetails(from, *to);
    to->value = value;
  }
  return from.Code;
}

// A null argument is reported in the same form as an engine error, placed at the first byte, so
// hosts need one way of handling both.
Result MissingText() {
  Result missing;
  missing.Code = Errors::MissingText;
  missing.Position = 1;
  return missing;
}

// Works with a null result too, where the code alone comes back. The entry points rely on this,
// since the missing argument may be the result itself.
int MissingText(kalk_result* to) { return Report(MissingText(), to); }
int MissingText(kalk_result_double* to) { return Report(MissingText(), 1, to); }

// The length is stored before the buffer is tested, so a host can call with a null buffer to learn
// the size, then again with length + 1 bytes. A text of 12 bytes needs a size of 13; with 12 the
// call fails, *length is 12 and the buffer is not touched.
int WriteText(const Text& text, char* buffer, size_t size, size_t* length) {
  if (length != nullptr) *length = text.Length;
  if (buffer == nullptr || size < static_cast<size_t>(text.Length) + 1) return Errors::BufferTooSmall;
  // CopyOut needs somewhere to put the length, and the caller's pointer may be null, so this copy
  // is dropped.
  size_t written;
  CopyOut(text, buffer, written);
  return Errors::None;
}

// --- texts given ---

// A zero-terminated expression, read no further than one byte past the longest that is taken:
// a longer one is refused whole without the rest being read.
std::string_view ExpressionOf(const char* text) {
  return std::string_view(text, strnlen(text, static_cast<size_t>(MaxExpressionLength) + 1));
}

// A zero-terminated name, read no further than the longest name and one byte more, so that a
// text without its zero byte is not read past that.
std::string_view NameOf(const char* name) { return std::string_view(name, strnlen(name, LongestName + 1)); }

// A text of the C++ interface that views a zero-terminated static text (of the help and hint
// tables), as a C string; "" for the empty view, which may point nowhere.
const char* StaticText(std::string_view text) { return text.empty() ? "" : text.data(); }

// --- hints, names and functions ---

template <class CResult>
const char* HintFor(const CResult* error, const char* text, size_t length, Language language) {
  // Rebuilds the C++ Result from the caller's struct, as ErrorHint takes no C type. Just the code,
  // the position and the error text are carried over.
  if (error == nullptr) return "";
  Result asked;
  asked.Code = error->code;
  asked.Position = error->position;
  // The struct belongs to the host, so its text_length may be any number. Cutting it to 255 (300
  // becomes 255) keeps the copy and the zero byte inside the 256 bytes and lets the length fit the
  // uint8_t below.
  const size_t wordLength = error->text_length < LongestName ? error->text_length : LongestName;
  asked.ErrorText.Length = static_cast<uint8_t>(wordLength);
  std::memcpy(asked.ErrorText.Chars, error->text, wordLength);
  asked.ErrorText.Chars[wordLength] = '\0';
  // A null text is passed on as an empty view whatever length says, so the length is never used
  // with a null pointer.
  return StaticText(
      ErrorHint(asked, text != nullptr ? std::string_view(text, length) : std::string_view(), language));
}

// Looks name up into *meaning (none on every failure) and value.
int LookUp(const char* name, kalk_name_meaning* meaning, long double& value) {
  // The outputs are cleared before the first return, so a host that ignores the code reads no
  // leftovers from an earlier look-up.
  value = 0;
  if (meaning != nullptr) {
    meaning->kind = KALK_NAME_NONE;
    meaning->function_index = 0;
    CopyOut(Text(), meaning->name, meaning->name_length);
    CopyOut(Text(), meaning->info, meaning->info_length);
  }
  if (name == nullptr || meaning == nullptr) return Errors::MissingText;
  // A function needs no store; any other answer is right only with the store started, which a
  // look-up cannot tell from its none.
  const int started = Start();
  // The look-up is made even when Start failed, because whether that failure matters depends on
  // the kind found: a function is still a good answer, while for anything else the code of the
  // failed start is returned.
  const NameMeaning found = LookUpName(NameOf(name));
  if (started != Errors::None && found.Kind != NameKind::Function) return started;
  meaning->kind = static_cast<int>(found.Kind);
  meaning->function_index = found.FunctionIndex;
  CopyOut(found.Name, meaning->name, meaning->name_length);
  CopyOut(found.Info, meaning->info, meaning->info_length);
  value = found.Value;
  return Errors::None;
}

// --- walks ---

template <class CVisitor>
struct CVisit {
  // The C++ walks take one void* for the caller. This pair travels through it, so that VisitInC
  // can find both the C function and the host's own context.
  CVisitor Visit;
  void* Context;
};

// The value as each kind of visitor takes it.
long double VisitedValue(long double value, kalk_visitor) { return value; }
// The second parameter has no name because its type alone matters: it picks the overload, which
// lets VisitInC stay one template for both kinds of visitor.
double VisitedValue(long double value, kalk_visitor_double) {
  double rounded;
  RoundToDouble(value, rounded);  // beyond double's range: an infinity, as the header says
  return rounded;
}

// Adapts a C visitor to the C++ visitor's form. The two sides use opposite signs: the C function's
// 0 becomes true here, and any other number becomes false.
template <class CVisitor>
bool VisitInC(const NamedValue& entry, void* context) {
  const CVisit<CVisitor>& c = *static_cast<const CVisit<CVisitor>*>(context);
  const auto value = VisitedValue(entry.Value, c.Visit);
  return c.Visit(entry.Name.CString(), entry.Info.CString(), value, c.Context) == 0;
}

// The type of visit decides whether the values arrive as long double or as double; the engine's
// walk is the same for both. The pair c lives on this stack frame, so forEach must be done with it
// when it returns. A null visitor gives 0 without a walk.
template <class CVisitor>
int Walk(int (*forEach)(Visitor, void*), CVisitor visit, void* context) {
  if (visit == nullptr) return 0;
  CVisit<CVisitor> c{visit, context};
  return forEach(VisitInC<CVisitor>, &c);
}

}  // namespace

}  // namespace kalk

// The C handle is the C++ engine object itself, on the heap that the engine's store uses.
struct kalk_engine {
  kalk::Engine Engine;
  // A copy of the allocator, kept in the handle because kalk_engine_free needs its Release and
  // Context, and kalk_engine_clone puts the new handle on the same heap.
  kalk::Allocator Heap;
};

// A program's handle: the C++ program, on its engine's heap.
struct kalk_program {
  kalk::Program Program;
  // Its own copy, so that kalk_program_free can give the block back without being passed the
  // engine.
  kalk::Allocator Heap;
};

namespace kalk {
namespace {

// Gives null when the engine is not valid or the heap has no block for the handle. The engine is
// moved only once the block is there; before that it stays with the caller, whose temporary cleans
// it up. The size asked for here must match the one kalk_engine_free releases.
kalk_engine* NewHandle(const Allocator& heap, Engine&& engine) {
  if (!engine.Valid()) return nullptr;
  void* block = heap.Allocate(sizeof(kalk_engine), heap.Context);
  if (block == nullptr) return nullptr;
  return new (block) kalk_engine{std::move(engine), heap};
}

}  // namespace
}  // namespace kalk

using namespace kalk;

extern "C" {

// The length of the view is lost here, so the text behind it has to end with a zero byte.
const char* kalk_version(void) { return Version().data(); }

int kalk_start(void) { return Start(); }

void kalk_stop(void) { Stop(); }

// --- evaluation ---

int kalk_evaluate(const char* text, kalk_result* result) {
  // the result is the only way to the value: no evaluation without it
  if (text == nullptr || result == nullptr) return MissingText(result);
  return Report(Evaluate(ExpressionOf(text)), result);
}

// A null text is accepted with length 0 and read as an empty expression, with "" standing in so
// that the view never holds a null pointer. The length is passed on whole, without the cap that
// ExpressionOf sets.
int kalk_evaluate_n(const char* text, size_t length, int start, kalk_result* result) {
  if (result == nullptr || (text == nullptr && length > 0)) return MissingText(result);
  return Report(Evaluate(std::string_view(text != nullptr ? text : "", length), start), result);
}

int kalk_evaluate_double(const char* text, kalk_result_double* result) {
  if (text == nullptr || result == nullptr) return MissingText(result);
  // The reading starts at the first byte, so a value too large for double is reported at position
  // 1.
  return Report(Evaluate(ExpressionOf(text)), 1, result);
}

int kalk_evaluate_n_double(const char* text, size_t length, int start, kalk_result_double* result) {
  if (result == nullptr || (text == nullptr && length > 0)) return MissingText(result);
  // Evaluate gets start as it was given, while the position for an overflow to double is the
  // clamped one. For 8 bytes and a start of 3 that is 3; for a start of 20 it is 9.
  return Report(Evaluate(std::string_view(text != nullptr ? text : "", length), start),
                ReadingStart(length, start), result);
}

const char* kalk_error_message(int code) { return ErrorMessage(code).data(); }

const char* kalk_error_message_in(int code, int language) {
  return ErrorMessage(code, static_cast<Language>(language)).data();
}

// The calls without a language answer in Czech; the ones ending in _in take the language from the
// host.
const char* kalk_error_hint(const kalk_result* error, const char* text, size_t length) {
  return HintFor(error, text, length, Language::Czech);
}

const char* kalk_error_hint_double(const kalk_result_double* error, const char* text, size_t length) {
  return HintFor(error, text, length, Language::Czech);
}

const char* kalk_error_hint_in(const kalk_result* error, const char* text, size_t length, int language) {
  return HintFor(error, text, length, static_cast<Language>(language));
}

const char* kalk_error_hint_in_double(const kalk_result_double* error, const char* text, size_t length,
                                      int language) {
  return HintFor(error, text, length, static_cast<Language>(language));
}

// Wraps the message in an otherwise empty Result, since the C++ StoreMessage translates from a
// Result and not from a bare text.
int kalk_store_message_in(const char* message, size_t length, int language, char* buffer, size_t size,
                          size_t* written) {
  if (message == nullptr && length > 0) return Errors::MissingText;
  Result result;
  // A longer message is cut and not refused. At 255 bytes the zero byte still falls on the last
  // place of Chars.
  if (length > LongestName) length = LongestName;
  result.StoreMessage.Length = static_cast<uint8_t>(length);
  // The message may be null when the length is 0, and memcpy must not be given a null pointer even
  // for no bytes.
  if (length > 0) std::memcpy(result.StoreMessage.Chars, message, length);
  result.StoreMessage.Chars[length] = '\0';
  return WriteText(StoreMessage(result, static_cast<Language>(language)), buffer, size, written);
}

// --- number texts ---

int kalk_display(long double value, char* buffer, size_t size, size_t* length) {
  return WriteText(Display(value), buffer, size, length);
}

int kalk_fixed(long double value, int decimals, char* buffer, size_t size, size_t* length) {
  return WriteText(Fixed(value, decimals), buffer, size, length);
}

int kalk_bits(long double value, char* buffer, size_t size, size_t* length) {
  return WriteText(Bits(value), buffer, size, length);
}

int kalk_significant(long double value, int digits, char* buffer, size_t size, size_t* length) {
  return WriteText(Significant(value, digits), buffer, size, length);
}

// Any si_prefix other than 0 turns the prefixes on, as C hosts pass an int for the flag.
int kalk_engineering(long double value, int digits, int si_prefix, char* buffer, size_t size,
                     size_t* length) {
  return WriteText(Engineering(value, digits, si_prefix != 0), buffer, size, length);
}

int kalk_exact(long double value, char* buffer, size_t size, size_t* length) {
  return WriteText(Exact(value), buffer, size, length);
}

// A base other than 16, 8 or 2 is refused before WriteText runs, so in that case *length is not
// set either.
int kalk_in_base(long double value, int base, char* buffer, size_t size, size_t* length) {
  if (base != 16 && base != 8 && base != 2) return Errors::BadArgument;
  return WriteText(InBase(value, base), buffer, size, length);
}

int kalk_display_double(double value, char* buffer, size_t size, size_t* length) {
  return WriteText(Display(FromDouble(value)), buffer, size, length);
}

int kalk_fixed_double(double value, int decimals, char* buffer, size_t size, size_t* length) {
  return WriteText(Fixed(FromDouble(value), decimals), buffer, size, length);
}

int kalk_bits_double(double value, char* buffer, size_t size, size_t* length) {
  return WriteText(Bits(FromDouble(value)), buffer, size, length);
}

int kalk_significant_double(double value, int digits, char* buffer, size_t size, size_t* length) {
  return kalk_significant(FromDouble(value), digits, buffer, size, length);
}

int kalk_engineering_double(double value, int digits, int si_prefix, char* buffer, size_t size,
                            size_t* length) {
  return kalk_engineering(FromDouble(value), digits, si_prefix, buffer, size, length);
}

int kalk_exact_double(double value, char* buffer, size_t size, size_t* length) {
  return kalk_exact(FromDouble(value), buffer, size, length);
}

// Goes through kalk_in_base and not straight to InBase, so the check of the base is kept in one
// place.
int kalk_in_base_double(double value, int base, char* buffer, size_t size, size_t* length) {
  return kalk_in_base(FromDouble(value), base, buffer, size, length);
}

// --- variables and the last result ---

int kalk_check_variable_name(const char* name, kalk_result* result) {
  if (name == nullptr) return MissingText(result);
  return Report(CheckVariableName(NameOf(name)), result);
}

int kalk_set_variable(const char* name, long double value, kalk_result* result) {
  if (name == nullptr) return MissingText(result);
  return Report(SetVariable(NameOf(name), value), result);
}

// *value is written on success alone; after an error it keeps what the host had there.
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

// (a name's result holds no value, or the double given, which always fits: no position for
// a value beyond double's range is needed)
int kalk_check_variable_name_double(const char* name, kalk_result_double* result) {
  if (name == nullptr) return MissingText(result);
  return Report(CheckVariableName(NameOf(name)), 1, result);
}

int kalk_set_variable_double(const char* name, double value, kalk_result_double* result) {
  if (name == nullptr) return MissingText(result);
  return Report(SetVariable(NameOf(name), FromDouble(value)), 1, result);
}

// Can fail in two ways, and both leave *value as it was: the variable is not read, or its long
// double value lies beyond double's range and the code is NotFinite.
int kalk_get_variable_double(const char* name, double* value) {
  if (name == nullptr || value == nullptr) return Errors::MissingText;
  const Result found = GetVariable(NameOf(name));
  return found.Ok() ? StoreDouble(found.Value, *value) : found.Code;
}

int kalk_delete_variable_double(const char* name, kalk_result_double* result) {
  if (name == nullptr) return MissingText(result);
  return Report(DeleteVariable(NameOf(name)), 1, result);
}

void kalk_set_last_result(long double value) { SetLastResult(value); }

long double kalk_last_result(void) { return LastResult(); }

void kalk_set_last_result_double(double value) { SetLastResult(FromDouble(value)); }

// Returns a code and not the value, unlike kalk_last_result, because the stored long double may
// not fit a double.
int kalk_last_result_double(double* value) {
  if (value == nullptr) return Errors::MissingText;
  return StoreDouble(LastResult(), *value);
}

// --- names ---

int kalk_for_each_constant(kalk_visitor visit, void* context) {
  return Walk(ForEachConstant, visit, context);
}

int kalk_for_each_variable(kalk_visitor visit, void* context) {
  return Walk(ForEachVariable, visit, context);
}

int kalk_for_each_constant_double(kalk_visitor_double visit, void* context) {
  return Walk(ForEachConstant, visit, context);
}

int kalk_for_each_variable_double(kalk_visitor_double visit, void* context) {
  return Walk(ForEachVariable, visit, context);
}

int kalk_function_count(void) { return FunctionCount; }

// An empty name comes back as null and not as "", so a host can tell it from a real name by the
// pointer.
const char* kalk_function_name(int index) {
  // FunctionName views a zero-terminated literal
  std::string_view name = FunctionName(index);
  return name.empty() ? nullptr : name.data();
}

// The value is optional here but meaning is not: LookUp refuses a null one. The number goes
// through a local so that *value changes on success alone.
int kalk_look_up_name(const char* name, kalk_name_meaning* meaning, long double* value) {
  long double found;
  const int code = LookUp(name, meaning, found);
  if (code == Errors::None && value != nullptr) *value = found;
  return code;
}

// When the name is found but its value is beyond double's range, the code is NotFinite and *value
// is untouched, yet meaning is already filled with the kind, name and info.
int kalk_look_up_name_double(const char* name, kalk_name_meaning* meaning, double* value) {
  long double found;
  const int code = LookUp(name, meaning, found);
  if (code != Errors::None || value == nullptr) return code;
  return StoreDouble(found, *value);
}

int kalk_describe_function(int index, kalk_function_help* help) {
  return kalk_describe_function_in(index, KALK_LANGUAGE_CZECH, help);
}

int kalk_describe_function_in(int index, int language, kalk_function_help* help) {
  if (help == nullptr) return Errors::MissingText;
  const FunctionHelp from = DescribeFunction(index, static_cast<Language>(language));
  help->name = StaticText(from.Name);
  help->group = StaticText(from.Group);
  help->arguments = StaticText(from.Arguments);
  help->description = StaticText(from.Description);
  help->domain = StaticText(from.Domain);
  // The places after the last code are set to 0, so no old numbers stay in the host's struct. With
  // a CodeCount of 2, places 0 and 1 are copied and the rest become 0.
  for (int i = 0; i < static_cast<int>(sizeof help->codes / sizeof help->codes[0]); ++i)
    help->codes[i] = i < from.CodeCount ? from.Codes[i] : 0;
  help->code_count = from.CodeCount;
  help->example = StaticText(from.Example);
  help->example_value = StaticText(from.ExampleValue);
  return Errors::None;
}

kalk_engine* kalk_engine_new(void) {
  return kalk_engine_new_with_allocator(Runtime::SystemAllocate, Runtime::SystemRelease, nullptr);
}

// Both functions are required, as one without the other could not give memory back. The allocator
// is copied into the handle, so the context must stay usable until kalk_engine_free has made its
// last call.
kalk_engine* kalk_engine_new_with_allocator(kalk_allocate_fn allocate, kalk_release_fn release,
                                            void* context) {
  if (allocate == nullptr || release == nullptr) return nullptr;
  Allocator heap;
  heap.Allocate = allocate;
  heap.Release = release;
  heap.Context = context;
  return NewHandle(heap, Engine(heap));
}

// The copy uses the allocator and context of the original, so both handles draw on one heap, and
// each has to be freed on its own.
kalk_engine* kalk_engine_clone(const kalk_engine* engine) {
  if (engine == nullptr) return nullptr;
  return NewHandle(engine->Heap, engine->Engine.Clone());
}

void kalk_engine_free(kalk_engine* engine) {
  if (engine == nullptr) return;
  // Copied out first because the destructor on the next line ends the life of engine->Heap, which
  // is still needed to release the block. The order must stay: copy, destroy, release.
  const Allocator heap = engine->Heap;
  engine->~kalk_engine();
  heap.Release(engine, sizeof(kalk_engine), heap.Context);
}

// Unlike the calls that set or delete a variable, this one insists on a result, since the value
// has no other way out.
int kalk_engine_evaluate(kalk_engine* engine, const char* text, kalk_result* result) {
  if (engine == nullptr || text == nullptr || result == nullptr) return MissingText(result);
  const size_t length = strnlen(text, static_cast<size_t>(MaxExpressionLength) + 1);
  return Report(engine->Engine.Evaluate(std::string_view(text, length)), result);
}

int kalk_engine_run(kalk_engine* engine, const char* line, kalk_result* result) {
  if (engine == nullptr || line == nullptr || result == nullptr) return MissingText(result);
  // no line is read past one byte more than the longest expression: it is refused as too long
  const size_t length = strnlen(line, static_cast<size_t>(MaxExpressionLength) + 1);
  return Report(engine->Engine.Run(std::string_view(line, length)), result);
}

int kalk_engine_set_variable(kalk_engine* engine, const char* name, long double value, kalk_result* result) {
  if (engine == nullptr || name == nullptr) return MissingText(result);
  return Report(engine->Engine.SetVariable(NameOf(name), value), result);
}

int kalk_engine_get_variable(kalk_engine* engine, const char* name, long double* value) {
  if (engine == nullptr || name == nullptr || value == nullptr) return Errors::MissingText;
  const Result found = engine->Engine.GetVariable(NameOf(name));
  if (found.Ok()) *value = found.Value;
  return found.Code;
}

int kalk_engine_delete_variable(kalk_engine* engine, const char* name, kalk_result* result) {
  if (engine == nullptr || name == nullptr) return MissingText(result);
  return Report(engine->Engine.DeleteVariable(NameOf(name)), result);
}

int kalk_engine_set_angle_unit(kalk_engine* engine, int unit) {
  if (engine == nullptr) return Errors::MissingText;
  return engine->Engine.SetAngleUnit(unit);
}

// The return value is the unit itself and has no room for an error code, so a null engine answers
// with degrees.
int kalk_engine_angle_unit(const kalk_engine* engine) {
  return engine != nullptr ? engine->Engine.GetAngleUnit() : KALK_ANGLE_DEGREES;
}

int kalk_engine_set_constants(kalk_engine* engine, int set) {
  if (engine == nullptr) return Errors::MissingText;
  return engine->Engine.SetConstants(set);
}

int kalk_engine_constants(const kalk_engine* engine) {
  return engine != nullptr ? engine->Engine.GetConstants() : KALK_CONSTANTS_1986;
}

void kalk_engine_set_last_result(kalk_engine* engine, long double value) {
  if (engine != nullptr) engine->Engine.SetLastResult(value);
}

// A null engine gives 0, which looks the same as a last result of 0.
long double kalk_engine_last_result(kalk_engine* engine) {
  return engine != nullptr ? engine->Engine.LastResult() : 0;
}

int kalk_engine_for_each_constant(kalk_engine* engine, kalk_visitor visit, void* context) {
  // The walk is called on the engine object here, so Walk, which takes a plain function pointer,
  // cannot be used. Its null check and the pair on the stack are repeated instead.
  if (engine == nullptr || visit == nullptr) return 0;
  CVisit<kalk_visitor> c{visit, context};
  return engine->Engine.ForEachConstant(VisitInC<kalk_visitor>, &c);
}

int kalk_engine_for_each_variable(kalk_engine* engine, kalk_visitor visit, void* context) {
  if (engine == nullptr || visit == nullptr) return 0;
  CVisit<kalk_visitor> c{visit, context};
  return engine->Engine.ForEachVariable(VisitInC<kalk_visitor>, &c);
}

// Just the code of the result is returned; its position and texts are dropped. The function and
// context are passed on unchanged.
int kalk_engine_define_function(kalk_engine* engine, const char* name, int arguments,
                                kalk_host_function function, void* context) {
  if (engine == nullptr || name == nullptr) return Errors::MissingText;
  return engine->Engine.DefineFunction(NameOf(name), arguments, function, context).Code;
}

int kalk_engine_undefine_function(kalk_engine* engine, const char* name) {
  if (engine == nullptr || name == nullptr) return Errors::MissingText;
  return engine->Engine.UndefineFunction(NameOf(name)).Code;
}

int kalk_set_angle_unit(int unit) { return SetAngleUnit(unit); }

int kalk_angle_unit(void) { return GetAngleUnit(); }

int kalk_set_constants(int set) { return SetConstants(set); }

int kalk_constants(void) { return GetConstants(); }

// Gives null for a missing engine or text and when memory runs out. In other cases a handle comes
// back, even if result then holds an error, so the host must free it whatever the code says. The
// result may be null.
kalk_program* kalk_compile(kalk_engine* engine, const char* text, const char* const* parameters, int count,
                           kalk_result* result) {
  if (engine == nullptr || text == nullptr) {
    MissingText(result);
    return nullptr;
  }
  std::string_view names[64];
  // A negative count is taken as 0, and no more than 64 names are read from the host's array, as
  // names has no further room. A null array or a null entry becomes an empty name.
  const int given = count < 0 ? 0 : (count > 64 ? 64 : count);
  for (int i = 0; i < given; ++i)
    names[i] = parameters != nullptr && parameters[i] != nullptr ? NameOf(parameters[i]) : "";
  const size_t length = strnlen(text, static_cast<size_t>(MaxExpressionLength) + 1);
  // A count above 64 is passed as 65, so that the engine sees a list longer than the table. For a
  // count of 70, 64 names are filled and 65 is passed; Compile must therefore judge the count
  // before it reads a 65th name, which is not there.
  kalk::Program compiled =
      engine->Engine.Compile(std::string_view(text, length), names, count > 64 ? 65 : given);
  void* block =
      compiled.Valid() ? engine->Heap.Allocate(sizeof(kalk_program), engine->Heap.Context) : nullptr;
  // An invalid program and a failed allocation both end here and are reported alike as NoMemory.
  // The compiled program is still a local, so it is cleaned up on return.
  if (block == nullptr) {
    Result noMemory;
    noMemory.Code = Errors::NoMemory;
    noMemory.Position = 1;
    Report(noMemory, result);
    return nullptr;
  }
  kalk_program* program = new (block) kalk_program{std::move(compiled), engine->Heap};
  // the error of a bad parameter list, which every run reports, is said here too
  Report(program->Program.ParameterError(), result);
  return program;
}

int kalk_program_run(kalk_program* program, const long double* values, kalk_result* result) {
  if (program == nullptr || result == nullptr) return MissingText(result);
  return Report(program->Program.Run(values), result);
}

int kalk_program_run_double(kalk_program* program, const double* values, kalk_result_double* result) {
  if (program == nullptr || result == nullptr) {
    Result missing;
    missing.Code = Errors::MissingText;
    missing.Position = 1;
    return Report(missing, 1, result);
  }
  // The values go to Run as doubles, and Report rounds the answer on the way out. An answer beyond
  // double's range is NotFinite at position 1.
  return Report(program->Program.Run(values), 1, result);
}

// A null program gives -1 and not one of the Errors codes; otherwise the number is the one RunMany
// returned.
int kalk_program_run_many(kalk_program* program, const long double* const* columns, size_t rows,
                          long double* values, int* codes, int threads) {
  if (program == nullptr) return -1;
  return static_cast<int>(program->Program.RunMany(columns, rows, values, codes, nullptr, threads));
}

int kalk_program_run_many_double(kalk_program* program, const double* const* columns, size_t rows,
                                 double* values, int* codes, int threads) {
  if (program == nullptr) return -1;
  return static_cast<int>(program->Program.RunMany(columns, rows, values, codes, nullptr, threads));
}

// Follows the same order as kalk_engine_free: the allocator is copied out, the program destroyed,
// and the block released with the size it was allocated with. Null is ignored.
void kalk_program_free(kalk_program* program) {
  if (program == nullptr) return;
  const Allocator heap = program->Heap;
  program->~kalk_program();
  heap.Release(program, sizeof(kalk_program), heap.Context);
}

}  // extern "C"
