// libkalk: the calculator engine of kalk, for programs that embed it.
//
// Numbers are the x87 80-bit extended real (long double: 64-bit significand), every operation
// rounded to nearest with ties to even; angles are in degrees unless a host chooses radians or
// grads. Texts shown to people are Czech without diacritics, or English where a call takes a
// Language.
//
// Engines: an engine is a store (variables, the 42 constants with ANS), a random sequence, an
// angle unit and the host's functions. A host may hold any number of them as kalk::Engine
// objects (C: kalk_engine*): it owns each from its construction to its destruction, and each
// owns its store, on the C library's heap or on an allocator the host gives it. An engine is
// used by one thread at a time; it may move from thread to thread (handed over with a mutex or
// a queue, as any object), and Clone gives each worker of a pool a configured copy of its own.
//
// The thread's default engine: the free functions below (Evaluate, Run, SetVariable, ...) and
// the older C calls work on an engine that every thread has of its own. It starts with the
// thread's first call (or Start) and is released when the thread ends (or by Stop); the main
// thread's goes with the process at its exit, unless Stop releases it before. Threads share
// nothing but the read-only function table, so any number of them may evaluate at once; what
// one thread stores, no other thread sees. When memory runs out, a call gives Errors::NoMemory
// and the host goes on: a later call, once there is memory again, starts the engine as if
// nothing had happened.
//
// Memory: the calls allocate nothing on the heap but an engine's own: its state and 42
// constants when it starts, one entry for each new variable (released by DeleteVariable, Stop,
// the thread's end or the engine's destruction), and the table of its host functions. An
// evaluation allocates nothing. Texts come back inside the returned objects.
//
// A guest in the host's process: the engine computes with its own x87 settings (64-bit
// significand, round to nearest, every exception masked), whatever the host's, and gives the
// control word back as it found it. Under a control word of the host's own, the exception flags
// that a call raises are cleared before it returns, so that none traps later; under the default
// word (0x037F, the engine's own) they are left as arithmetic leaves them. It never touches
// standard streams, buffering, locale, signal handlers or exit handlers.
//
// Errors are reported, never thrown: a code (Errors below), a position and a short text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "kalk_errors.h"

// The library's version at compile time; Version() gives the library's own at run time.
#define KALK_VERSION_MAJOR 1
#define KALK_VERSION_MINOR 3
#define KALK_VERSION_PATCH 0

#if defined(__GNUC__)
#define KALK_API __attribute__((visibility("default")))
#else
#define KALK_API
#endif

namespace kalk {

// The longest expression that Evaluate takes, and the longest variable name.
inline constexpr int MaxExpressionLength = 239;
inline constexpr int MaxVariableNameLength = 40;

// The error codes, one row each in kalk/kalk_errors.h with its meaning and its messages:
// Errors::DivisionByZero is 9. 1 to 28 come from the evaluator, 29 to 34 from the variable
// operations, 35 and 36 from the C interface, 37 to 39 from host functions and the calls.
namespace Errors {
// clang-format off
#define KALK_ERRORS_NAME(code, name, cName, czech, english) name = code,
#define KALK_ERRORS_COUNT(code, name, cName, czech, english) +1
enum : int {
  None = 0,
  KALK_ERROR_LIST(KALK_ERRORS_NAME)
  Last = 0 KALK_ERROR_LIST(KALK_ERRORS_COUNT),  // the codes run from 1 to Last without a gap
};
#undef KALK_ERRORS_NAME
#undef KALK_ERRORS_COUNT
// clang-format on
}  // namespace Errors

// A text of at most 255 bytes held in the object itself, with a zero byte after its end, so
// that Chars is also a C string (unless the text holds zero bytes of its own).
// Copies move only the bytes in use and the zero byte.
struct Text {
  uint8_t Length;
  char Chars[256];
  Text() : Length(0) { Chars[0] = '\0'; }  // the bytes after the zero byte are left alone
  Text(const Text& other) : Length(other.Length) { std::memcpy(Chars, other.Chars, other.Length + 1u); }
  Text& operator=(const Text& other) {
    Length = other.Length;
    std::memmove(Chars, other.Chars, other.Length + 1u);
    return *this;
  }
  std::string_view View() const { return {Chars, Length}; }
  const char* CString() const { return Chars; }
};

// The outcome of an operation.
struct Result {
  int Code = Errors::None;  // 0 on success, else an error code
  int Position = 0;         // on an error: where it was found, 1-based in the text or name given
  long double Value = 0;    // on success: the value computed, read or stored
  Text ErrorText;           // on an error: its text (a word, a number in display form) or empty
  Text StoreMessage;        // SetVariable, DeleteVariable: the store's message, if it wrote one
  Text Name;                // the variable operations: the name as the store keeps it (upper case)
  bool Ok() const { return Code == Errors::None; }
};

// --- the engine's life in a thread ---

// The library's version, "MAJOR.MINOR.PATCH".
KALK_API std::string_view Version();

// Starts the calling thread's engine: its store with the 42 predefined constants (ANS, E, PI,
// physical constants and decimal prefixes). Calling it is optional: every other call starts the
// engine by itself when it has not been started. Returns 0, or Errors::NoMemory when the store
// could not be filled (the thread's engine then stays stopped).
KALK_API int Start();

// Releases the calling thread's store (variables, constants, ANS); the next call starts it
// afresh. Done by itself when a thread ends (not for the main thread at the program's exit,
// where the process takes the store along).
KALK_API void Stop();

// --- evaluation ---

// Evaluates an expression of at most MaxExpressionLength bytes, from the 1-based position start
// on: the bytes before it are not read, but error positions count from the text's beginning.
// On success Value is the result (finite); on an error Code, Position and ErrorText say what
// and where. Evaluate does not change ANS (see SetLastResult) and allocates nothing.
KALK_API Result Evaluate(std::string_view text, int start = 1);

// The languages of the library's texts for people (the messages of the codes, the hints, the
// help of the functions, the store's messages): Czech, which every call without a language
// gives, and English. The library never reads or changes the process's locale: the host
// chooses. A value outside these gives the Czech texts.
enum class Language : int { Czech = 0, English = 1 };

// The Czech message for an error code, for example "Deleni nulou" for Errors::DivisionByZero;
// "Neznama chyba" for a code outside the table. The second form in language: "Division by
// zero", "Unknown error".
KALK_API std::string_view ErrorMessage(int code);
KALK_API std::string_view ErrorMessage(int code, Language language);

// A hint for an error that a user of another calculator makes, for the error of text that
// Evaluate gave: "TAN" is TG here, LOG takes its base first, the exponent mark is "~", numbers
// have no other bases. Empty when there is none. A front end shows it after the message. In
// Czech, or in language with the second form.
KALK_API std::string_view ErrorHint(const Result& error, std::string_view text);
KALK_API std::string_view ErrorHint(const Result& error, std::string_view text, Language language);

// The store's message of a result (its StoreMessage, "Nova promenna X= 2", "Zrusena promenna X")
// in language: in English "New variable X= 2", "Deleted variable X"; the name and the value stay
// as the store wrote them. Empty when the result has none.
KALK_API Text StoreMessage(const Result& result, Language language);

// --- number texts ---

// The display form of a value, for example "3.14159265358979324", "-0.25", "1.5E-300", "INF",
// "NAN": fixed between 1e-10 and 1e9 with up to 18 decimals and no trailing zeros, scientific
// outside with at most 15 significant digits.
KALK_API Text Display(long double value);

// The value with exactly decimals digits after the point (0 to 18; others are taken as the
// nearest of these), halves rounded away from zero on the 18-digit record, for example
// Fixed(2.5, 2) is "2.50". A value of 1e36 or more in magnitude, an infinity or a NaN has no
// fixed form and gives the display form instead.
KALK_API Text Fixed(long double value, int decimals);

// The bits of a value as "SEEE:MMMMMMMMMMMMMMMM": sign and biased exponent, then the
// significand, in upper-case hex; for example "4000:C90FDAA22168C235" for the engine's pi.
KALK_API Text Bits(long double value);

// The value with digits significant digits (1 to 21; others are taken as the nearest), rounded
// half away from zero on the exact decimal value of its bits, zeros kept: fixed from 1e-10 to
// 1e9 where the digits reach the point ("3.14", "0.000123", "120" for 3 digits), scientific
// otherwise ("1.2E+3", "3.65E-4951"). "0" for a zero; an infinity or a NaN as Display gives it.
KALK_API Text Significant(long double value, int digits);
// The most digits that Significant and Engineering show.
inline constexpr int MaxSignificantDigits = 21;

// Engineering notation: 1 to 3 digits before the point and an exponent that is a multiple of 3
// ("12.5E+3", "-470E-9", none for the units: "12.5"), or with siPrefix the SI prefix after a
// blank instead ("12.5 k", "-470 n"; y to Y, micro written u; beyond them the exponent). digits
// 0 keeps the digits that Display shows; 1 to 21 rounds as Significant, zeros kept ("120E+3").
KALK_API Text Engineering(long double value, int digits = 0, bool siPrefix = false);

// The shortest text that the engine reads back into exactly these bits: Evaluate of it gives the
// value again. The fewest significant digits (20 at most), as a plain decimal between 1e-10 and
// 1e9 where one that short reads back, else with a "~" exponent ("0.1", "1500", "1~-300",
// "0.3~-4950"); "-0" for the negative zero. An infinity or a NaN, which no text gives back, as
// Display gives it.
KALK_API Text Exact(long double value);

// A whole value below 2^64 in magnitude in base 16, 8 or 2, with its prefix 0x, 0o or 0b and a
// minus for a negative value ("0xFF", "-0b101"; "0x0" for both zeros); empty for any other
// value or base. Expressions read decimal numbers only.
KALK_API Text InBase(long double value, int base);

// --- variables and the last result ---

// Whether name could be a variable: 0, or Errors::BadVariableName (Position at the first
// character that cannot stand in a name), NameTooLong (Position 41), FunctionName (a built-in
// function's name, which would always win over the variable) or LastResultName (ANS). Letter
// case does not matter; names are stored upper case.
KALK_API Result CheckVariableName(std::string_view name);

// Sets the variable name to value, creating it when there is none. Refuses what
// CheckVariableName refuses; Errors::NoMemory when a new variable gets no memory (the store is
// unchanged). A new variable leaves the store's message in StoreMessage, for example
// "Nova promenna X= 2". A variable hides a constant of the same name.
KALK_API Result SetVariable(std::string_view name, long double value);

// The value of the variable name in Value; Errors::NoSuchVariable when there is none.
KALK_API Result GetVariable(std::string_view name);

// Deletes the variable name; StoreMessage then says so ("Zrusena promenna X").
// Errors::NoSuchVariable when there is none; refuses what CheckVariableName refuses.
KALK_API Result DeleteVariable(std::string_view name);

// The last result, the constant ANS: what a front end stores after each successful line, so
// that the next expression can go on from it exactly. 0 when a thread starts.
KALK_API void SetLastResult(long double value);
KALK_API long double LastResult();

// --- names ---

// One entry of the store, as the listing calls give it.
struct NamedValue {
  Text Name;  // upper case
  Text Info;  // a constant's description with its unit in brackets; empty for a variable
  long double Value = 0;
};

// Called once for each entry in the store's order; returning false stops the walk.
using Visitor = bool (*)(const NamedValue& entry, void* context);

// Walk the constants (ANS, E, PI, ... in the order they were added) or the variables (in the
// order they were created); return how many entries were visited, the visit that returned false
// included, as the C walks count. Each visit gets copies, and the visitor may change the store
// as it likes (set or delete variables, Stop, walk again): an entry deleted before its turn is
// not visited, entries added during the walk are not visited, every other entry is visited
// once. A visitor must not throw.
KALK_API int ForEachConstant(Visitor visit, void* context);
KALK_API int ForEachVariable(Visitor visit, void* context);

// The same with any callable taking const NamedValue& and returning bool.
template <class Callable>
int ForEachConstant(Callable&& visit) {
  return ForEachConstant([](const NamedValue& e, void* c) -> bool { return (*static_cast<Callable*>(c))(e); },
                         static_cast<void*>(&visit));
}
template <class Callable>
int ForEachVariable(Callable&& visit) {
  return ForEachVariable([](const NamedValue& e, void* c) -> bool { return (*static_cast<Callable*>(c))(e); },
                         static_cast<void*>(&visit));
}

// The built-in functions: FunctionCount names in capitals, FunctionName(1) to
// FunctionName(FunctionCount); empty outside.
inline constexpr int FunctionCount = 36;
KALK_API std::string_view FunctionName(int index);

// What a name means in an expression, tested in the evaluator's order: a function, a variable,
// a constant, or nothing. Value and Info are those of the variable or constant.
enum class NameKind : int { None, Function, Variable, Constant, HostFunction };
struct NameMeaning {
  NameKind Kind = NameKind::None;
  Text Name;              // the name upper case, as the engine keeps and shows names
  int FunctionIndex = 0;  // a function's index, for FunctionName and DescribeFunction
  long double Value = 0;
  Text Info;
};
KALK_API NameMeaning LookUpName(std::string_view name);

// What a front end tells a user about a function: its kind, how it is called, what it
// computes, its units and domain, the error codes of its own checks and an example with the
// display form of the example's value. The texts live as long as the program; they are Czech,
// or in the language asked (Group, Description and Domain; the rest is the same in both).
struct FunctionHelp {
  std::string_view Name;         // "LOG"
  std::string_view Group;        // "exponenciala a logaritmy"
  std::string_view Arguments;    // "(a, b)"; "(x)"; empty for RANDOM
  std::string_view Description;  // "logaritmus cisla b o zakladu a (zaklad je prvni)"
  std::string_view Domain;       // "b > 0; a > 0 a ruzne od 1"
  int Codes[4] = {};             // its error codes, CodeCount of them
  int CodeCount = 0;
  std::string_view Example;       // "LOG(2, 1024)"
  std::string_view ExampleValue;  // "10"
};

// The help of function index (1 to FunctionCount); a help with an empty Name outside.
KALK_API FunctionHelp DescribeFunction(int index);
KALK_API FunctionHelp DescribeFunction(int index, Language language);

// --- engines as objects ---

// What a line of the calculator was (Engine::Run).
enum class LineKind : int {
  Blank,     // nothing but blanks: no success, no error, ANS unchanged
  Value,     // an expression: Value
  Assigned,  // NAME = EXPRESSION: Name, Value, and StoreMessage for a new variable
  Deleted,   // NAME =: Name and StoreMessage
  Failed,    // an error: Code, Position in the whole line, ErrorText
};
struct LineResult : Result {
  LineKind Kind = LineKind::Blank;
};

// Where an engine's store takes its memory from, as a host gives it (see Engine below):
// Allocate returns a block of size bytes aligned for any object, or nullptr when there is none;
// Release takes back a block with the size it was asked for. Both are called only by the thread
// that uses the engine at the time, with Context as given.
struct Allocator {
  void* (*Allocate)(size_t size, void* context) = nullptr;
  void (*Release)(void* block, size_t size, void* context) = nullptr;
  void* Context = nullptr;
};

// The unit of the angles that the trigonometric functions take and give, and of RAD, DEG and
// GRAD. Degrees unless a host chooses another.
namespace AngleUnits {
enum : int { Degrees = 0, Radians = 1, Grads = 2 };
}

// The values of the 20 physical constants (the names that begin with "_"): the store's own set
// of 1986, which an engine starts with, or the CODATA 2018 recommended values, exact where the
// SI of 2019 fixes them (c, h, e, k, N_A, and F, R, the reduced Planck constant and the
// Stefan-Boltzmann constant that follow from them). The names, descriptions, units and order are
// the same in both; E, PI, ANS and the prefixes are in neither.
namespace ConstantSets {
enum : int { Original = 1986, Codata2018 = 2018 };
}

// A function that a host gives an engine (Engine::DefineFunction): called with the values of
// its count arguments, it returns 0 with *result set, or anything else to refuse them; a refusal
// is Errors::HostRefused where a built-in's domain error would stand (just after the name), with
// the zero-terminated text the callback wrote into refusal (refusalSize bytes at most, cut to
// 255). A callback runs on the thread that evaluates, under the engine's x87 settings, and must
// not call its own engine (such a call gives Errors::EngineBusy and changes nothing); it may use
// other engines.
using HostFunction = int (*)(const long double* arguments, int count, long double* result, char* refusal,
                             size_t refusalSize, void* context);
inline constexpr int MaxHostFunctionArguments = 16;

// One host function, as Engine::ForEachFunction gives it.
struct HostFunctionInfo {
  Text Name;  // upper case
  int Arguments = 0;
};
using HostFunctionVisitor = bool (*)(const HostFunctionInfo& function, void* context);

class Engine;

// A compiled program (Engine::Compile): a text read once, with its names resolved once, run
// with new values of its parameters at each Run. Run gives exactly what the engine's
// Evaluate(text) gives with those values in variables of the parameters' names: the same value
// bits, error code, position and text, whatever the values. A text with an error compiles into
// a program that reports it. When the engine's names change (a variable made or deleted, a host
// function defined), the program reads the text again and goes on agreeing with Evaluate.
//
// A program belongs to the engine it was compiled for and is used as the engine is: by one
// thread at a time, never after the engine's destruction. It allocates nothing per run.
// Movable, not copyable; a program that got no memory, or was moved from, is not Valid() and
// gives Errors::NoMemory.
class KALK_API Program {
 public:
  Program() = default;
  ~Program();
  Program(Program&& other) noexcept;
  Program& operator=(Program&& other) noexcept;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Valid() const { return State != nullptr; }
  // The parameters' count, as compiled.
  int ParameterCount() const;
  // The error of the parameter list that every run reports (code 0: none).
  Result ParameterError() const;

  // One run with the parameters' values in their order (ParameterCount of them; null values
  // for a program with parameters is Errors::MissingText).
  Result Run(const long double* values);
  Result Run(const double* values);
  template <class... Values>
  Result operator()(Values... values) {
    const long double given[sizeof...(Values) + 1] = {static_cast<long double>(values)..., 0};
    return Run(given);
  }

  // Many runs: row r takes the value of parameter k from columns[k][r * stride] (stride 1 for a
  // plain array); values[r] and codes[r] get row r's value (0 after an error) and error code,
  // and positions[r] its position when positions is not null. threads (1 or more; 0 for as
  // many as the machine has) split the rows: every row gives what Run gives, whatever the
  // split. A program that draws RANDOM runs its rows in order on one thread, so that they draw
  // as Run does. Returns how many rows failed, or -1 with nothing done when memory ran out. The
  // error text of a failed row, when a host wants it: Run on that row's values gives the whole
  // Result, the same code and position with the text.
  long RunMany(const long double* const* columns, size_t rows, long double* values, int* codes,
               int* positions = nullptr, int threads = 1, size_t stride = 1);
  long RunMany(const double* const* columns, size_t rows, double* values, int* codes,
               int* positions = nullptr, int threads = 1, size_t stride = 1);

 private:
  friend class Engine;
  explicit Program(void* state) : State(state) {}
  void* State = nullptr;
};

// An engine: its own store (variables, and the 42 constants with ANS), its own random sequence
// and angle unit. Any number of them may live in a thread, and none sees another's state. An
// engine is used by one thread at a time: it may move between threads (hand it over with the
// usual synchronisation, a mutex or a queue), and different engines may be used at once on
// different threads. The calls above, without an engine, work on the calling thread's default
// engine, which is no Engine object.
//
// The engine owns its store: Engine's destructor releases it. Movable, not copyable: Clone
// makes an independent copy (a configured engine for each worker of a pool). An engine that got
// no memory when it was made, or that was moved from, is not Valid(): its calls then give
// Errors::NoMemory.
class KALK_API Engine {
 public:
  // An engine on the C library's heap, or on the host's.
  Engine();
  explicit Engine(const Allocator& allocator);
  ~Engine();
  Engine(Engine&& other) noexcept;
  Engine& operator=(Engine&& other) noexcept;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Whether the engine has its store (false: there was no memory, or it was moved from).
  bool Valid() const { return State != nullptr; }
  // A copy with the same variables, constants, ANS, angle unit, host functions and place in the
  // random sequence, on the same allocator; not Valid() when memory ran out.
  Engine Clone() const;

  // As the calls above of the same names, on this engine.
  Result Evaluate(std::string_view text, int start = 1);
  Result SetVariable(std::string_view name, long double value);
  Result GetVariable(std::string_view name);
  Result DeleteVariable(std::string_view name);
  void SetLastResult(long double value);
  long double LastResult();
  int ForEachConstant(Visitor visit, void* context);
  int ForEachVariable(Visitor visit, void* context);
  NameMeaning LookUpName(std::string_view name);

  // One line of the calculator, as kalk reads it: an expression, NAME = EXPRESSION (creates the
  // variable or changes it), or NAME = with nothing after it (deletes it). In this line syntax a
  // tab is a blank as a space is, and "#" starts a comment to the end of the line (a line of
  // blanks and a comment is blank); the expression goes to the evaluator as typed. After every
  // success ANS holds the result (of an assignment too); error positions count in the whole
  // line; Name is set for an assignment or a deletion, StoreMessage for a new or deleted
  // variable. The codes are Evaluate's and 29 to 34 for the name; a blank line is no success
  // and no error: Code 0 with Name and Value empty, and ANS unchanged.
  LineResult Run(std::string_view line);

  // Defines the host function name with arguments arguments (1 to MaxHostFunctionArguments),
  // or gives a defined one a new callback and count. It is called as the built-ins are: F(x) or
  // F x for one argument, F(a, b, ...) for more, with the built-ins' bracket and comma errors
  // and positions. The name follows the rules of a variable's name; a built-in's name is refused
  // (Errors::FunctionName), and a host function hides a variable or constant of its name, as a
  // built-in would; no variable may be made with its name. Errors::BadArgument for a count out
  // of range or a null function, Errors::NoMemory when its entry gets no memory.
  Result DefineFunction(std::string_view name, int arguments, HostFunction function, void* context);
  // Removes the host function name; Errors::UnknownName when there is none.
  Result UndefineFunction(std::string_view name);
  // Calls visit for each host function in the order of definition; returns how many were visited.
  int ForEachFunction(HostFunctionVisitor visit, void* context);

  // Compiles text with parameters (count names, each a valid variable name, none twice; up to
  // 64). The parameters behave as variables: they hide constants and variables of their names,
  // and are hidden by functions. Any other variable that the text names is read at each run.
  // A bad parameter name (codes 29 to 31, 34; 39 for one given twice or too many) compiles into
  // a program that reports it at each run with the position 1. Not Valid() only when there
  // was no memory.
  Program Compile(std::string_view text, const std::string_view* parameters, int count);
  template <size_t N>
  Program Compile(std::string_view text, const std::string_view (&parameters)[N]) {
    return Compile(text, parameters, static_cast<int>(N));
  }
  Program Compile(std::string_view text) { return Compile(text, nullptr, 0); }

  // The angle unit, one of AngleUnits: 0, or Errors::BadArgument for any other value (the unit
  // stays as it was).
  int SetAngleUnit(int unit);
  int GetAngleUnit() const;

  // The set of the physical constants' values, one of ConstantSets: 0, or Errors::BadArgument for
  // any other value (the values stay as they were). A compiled program reads the new values.
  int SetConstants(int set);
  int GetConstants() const;

  template <class Callable>
  int ForEachConstant(Callable&& visit) {
    return ForEachConstant(
        [](const NamedValue& e, void* c) -> bool { return (*static_cast<Callable*>(c))(e); },
        static_cast<void*>(&visit));
  }
  template <class Callable>
  int ForEachVariable(Callable&& visit) {
    return ForEachVariable(
        [](const NamedValue& e, void* c) -> bool { return (*static_cast<Callable*>(c))(e); },
        static_cast<void*>(&visit));
  }

 private:
  explicit Engine(void* state) : State(state) {}
  void* State = nullptr;  // the engine's state, on its allocator
};

// The calculator's line on the calling thread's default engine, as Engine::Run.
KALK_API LineResult Run(std::string_view line);

// The part of a calculator's line that Run reads: all of it up to its first "#", which starts a
// comment. The evaluator gives "#" no meaning: it refuses it, but among the characters that a
// number skips before a final "~" and its sign ("2#~-4" is 0.0002 to Evaluate, 2 as a line).
inline std::string_view LineWithoutComment(std::string_view line) { return line.substr(0, line.find('#')); }

// The angle unit of the calling thread's default engine, as Engine::SetAngleUnit.
KALK_API int SetAngleUnit(int unit);
KALK_API int GetAngleUnit();

// The set of the physical constants of the calling thread's default engine, as
// Engine::SetConstants; it stays through Stop and the next start.
KALK_API int SetConstants(int set);
KALK_API int GetConstants();

}  // namespace kalk
