// Compiled programs side by side with muparser's bytecode, in one run: one Program::Run against
// Eval() of a parser that read its text once (SetExpr, DefineVar), with new values in its
// variables at every call; many rows at once (RunMany) against muparser's bulk mode
// (Eval(results, n) over the arrays given to DefineVar), on one thread and on eight; compiling
// against one Evaluate of the same text; and the heap blocks of a run. Every pair is checked to
// give the same values before anything is timed; the closing tables give the ratios.
//
// Angles: our trigonometric functions take degrees, muparser's radians. The bench's own texts
// are written for muparser with their degrees turned into radians, so both sides agree on them.
// The texts written here alike for both sides (sin(2*pi/b)) compute different values on the two:
// that does not change what a run costs, so they are timed as they are, in degrees here, and
// checked on an engine set to radians.
#include <benchmark/benchmark.h>
#include <kalk/kalk.h>
#include <muParser.h>
#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "bench/bench_texts.h"
#include "bench/heap_count.h"
#include "bench/least_time.h"
#include "bench/timing.h"
#include "builtins/startup.h"
#include "compile/program.h"
#include "mathlib/angle_unit.h"
#include "numtext/char_classes.h"
#include "runtime/real80.h"

namespace kalk {
namespace {

namespace Chars = NumText::Chars;

// --- the texts ---

// A call of the maths library that a run makes, with its argument.
struct LibmCall {
  Real80 (*Function)(Real80);
  Real80 Argument;
};

// The long double calls of the maths library that one run of a text makes, in its order, for
// the values of its parameters in row: the part of a run that is the library's and not ours.
using LibmCalls = void (*)(const Real80* row, std::vector<LibmCall>& calls);

// As the engine has it: the x87 instruction inline, its call only for a negative argument.
Real80 SquareRoot(Real80 x) { return sqrtl(x); }

Real80 InRadians(Real80 degrees) { return AngleUnit::ToRadians(degrees, AngleUnit::Degrees); }

// The angles below are within a turn: the engine's reduction leaves them as they are.
void SinOverSquareCalls(const Real80* row, std::vector<LibmCall>& calls) {
  calls.push_back({sinl, InRadians(2 * AngleUnit::Pi / row[1])});
}

void AbsSinSqrtCalls(const Real80* row, std::vector<LibmCall>& calls) {
  const Real80 sum = row[0] * row[0] + row[1] * row[1];
  calls.push_back({SquareRoot, sum});
  calls.push_back({sinl, InRadians(sqrtl(sum))});
}

// The texts written here, the same for both sides: the parameters a, b and c, pi a constant.
struct OwnText {
  const char* Label;
  const char* Text;
  std::vector<std::string> Parameters;
  bool Radians;  // muparser computes another value: it takes the angle in radians
  LibmCalls Libm;
};

const OwnText OwnTexts[] = {
    {"a+b*c", "a+b*c", {"a", "b", "c"}, false, nullptr},
    {"a^2/sin(2pi/b)", "(a^2/sin(2*pi/b))-a/2", {"a", "b"}, true, SinOverSquareCalls},
    {"abs(sin(sqrt))", "abs(sin(sqrt(a^2+b^2)))", {"a", "b"}, true, AbsSinSqrtCalls},
    {"a*a+3*a-b/4..", "a*a+3*a-b/4+c*(a-b)", {"a", "b", "c"}, false, nullptr},
};

// The bench's own texts with functions, each with the calls that its functions make: TG, SIN
// and COS on the angle in radians, LOG(a, b) ln(b) / ln(a), POWER(2, x) 2^x, a whole power by
// multiplication (no call), SINH, COSH and TGH exp(x) and exp(-x) each, ARGSINH(x)
// ln(sqrt(x*x+1)+x), ARCSIN and ARCCOS the square root of 1-x*x and an arctangent, ABS and SQR
// no call.
struct BenchTextCalls {
  const char* Label;
  LibmCalls Libm;
};

const BenchTextCalls BenchCalls[] = {
    {"one-arg trig",
     [](const Real80*, std::vector<LibmCall>& calls) {
       calls.insert(calls.end(), {{sinl, InRadians(30)}, {cosl, InRadians(60)}, {tanl, InRadians(45)}});
     }},
    {"roots and logs",
     [](const Real80*, std::vector<LibmCall>& calls) {
       calls.insert(calls.end(), {{SquareRoot, 2}, {logl, 10}, {expl, 1}, {log10l, 1000}, {log2l, 8}});
     }},
    {"two-arg",
     [](const Real80*, std::vector<LibmCall>& calls) {
       calls.insert(calls.end(), {{logl, 1024}, {logl, 2}, {exp2l, 0.5L}});
     }},
    {"glued 2pi",
     [](const Real80*, std::vector<LibmCall>& calls) {
       calls.push_back({sinl, InRadians(30)});
     }},
    {"hyperbolic",
     [](const Real80*, std::vector<LibmCall>& calls) {
       calls.insert(calls.end(), {{expl, 1},
                                  {expl, -1},
                                  {expl, 1},
                                  {expl, -1},
                                  {expl, 0.5L},
                                  {expl, -0.5L},
                                  {SquareRoot, 5},
                                  {logl, sqrtl(5) + 2}});
     }},
    {"inverse trig",
     [](const Real80*, std::vector<LibmCall>& calls) {
       const Real80 s = sqrtl(0.75L);
       calls.insert(
           calls.end(),
           {{atanl, 1}, {SquareRoot, 0.75L}, {atanl, 0.5L / s}, {SquareRoot, 0.75L}, {atanl, s / 0.5L}});
     }},
    {"signs and abs", [](const Real80*, std::vector<LibmCall>&) {}},
    {"long mixed",
     [](const Real80*, std::vector<LibmCall>& calls) {
       calls.insert(calls.end(), {{sinl, InRadians(30)},
                                  {SquareRoot, 153.75L},
                                  {logl, 10},
                                  {log10l, 2},
                                  {cosl, InRadians(60)},
                                  {expl, 0.5L},
                                  {logl, 81},
                                  {logl, 3},
                                  {atanl, 1}});
     }},
};

// What a text computes, counted on its own spelling: its operations (every operator, a sign and
// each "!" too, the multiplication that a glued name or a bracket after an operand makes, every
// function call) and the names that are no function, in the order they first come.
struct TextShape {
  int Operations = 0;
  int FunctionCalls = 0;
  std::vector<std::string> Names;
};

TextShape ShapeOf(std::string_view text) {
  TextShape shape;
  bool afterOperand = false;  // an operand has just ended: a name or "(" now multiplies
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (Chars::Is(c, Chars::NumberPart)) {
      while (i < text.size() && Chars::Is(text[i], Chars::NumberPart)) ++i;
      if (i < text.size() && text[i] == '~') {  // the exponent and its sign belong to the literal
        ++i;
        while (i < text.size() && (text[i] == ' ' || text[i] == '+' || text[i] == '-')) ++i;
        while (i < text.size() && Chars::IsDigit(text[i])) ++i;
      }
      afterOperand = true;
    } else if (Chars::Is(c, Chars::NameStart)) {
      const size_t first = i;
      while (i < text.size() && Chars::Is(text[i], Chars::NamePart)) ++i;
      const std::string name(text.substr(first, i - first));
      if (afterOperand) ++shape.Operations;
      if (LookUpName(name).Kind == NameKind::Function) {
        ++shape.Operations;
        ++shape.FunctionCalls;
        afterOperand = false;
      } else {
        if (std::find(shape.Names.begin(), shape.Names.end(), name) == shape.Names.end())
          shape.Names.push_back(name);
        afterOperand = true;
      }
    } else {
      if (c == '(' && afterOperand) ++shape.Operations;
      if (std::strchr("+-*/^%\\!", c) != nullptr) ++shape.Operations;
      if (c != ' ' && c != '!') afterOperand = c == ')';
      ++i;
    }
  }
  return shape;
}

constexpr int ValueRows = 64;  // a power of two: the loops cycle through them with a mask

struct ProgramCase {
  std::string Label;
  std::string Ours;
  std::string Muparser;
  std::vector<std::string> Parameters;  // ours, and muparser's variables, in this order
  bool Radians = false;
  LibmCalls Libm = nullptr;
  TextShape Shape;
  std::vector<Real80> Rows;        // ValueRows rows of the parameters' values
  std::vector<double> DoubleRows;  // the same values: each is a double

  int Count() const { return static_cast<int>(Parameters.size()); }
  bool Arithmetic() const { return Shape.FunctionCalls == 0; }
  const Real80* Row(size_t r) const { return Rows.data() + (r & (ValueRows - 1)) * Parameters.size(); }
  const double* DoubleRow(size_t r) const {
    return DoubleRows.data() + (r & (ValueRows - 1)) * Parameters.size();
  }
  std::vector<std::string_view> Names() const { return {Parameters.begin(), Parameters.end()}; }
  // Our text compiled on the engine, with the parameters' names.
  Program CompiledOn(Engine& engine) const {
    const std::vector<std::string_view> names = Names();
    return engine.Compile(Ours, names.data(), Count());
  }
};

// Values between 0.5 and 100, each a double.
double RandomValue(uint64_t& state) {
  return 0.5 + 99.5 * static_cast<double>(Timing::RandomBits(state) >> 11) * 0x1p-53;
}

// The texts written here with random values; the bench's own with their names made parameters,
// each holding the value of the store's constant of that name. Empty, after saying why, when a
// text with functions has no list of its calls or a name has no value.
std::vector<ProgramCase> MakeCases() {
  std::vector<ProgramCase> cases;
  uint64_t state = 0x2545F4914F6CDD1DULL;
  for (const OwnText& own : OwnTexts) {
    ProgramCase c;
    c.Label = own.Label;
    c.Ours = c.Muparser = own.Text;
    c.Parameters = own.Parameters;
    c.Radians = own.Radians;
    c.Libm = own.Libm;
    for (int i = 0; i < ValueRows * c.Count(); ++i) c.DoubleRows.push_back(RandomValue(state));
    cases.push_back(c);
  }
  for (const BenchTexts::EvalCase& text : BenchTexts::EvalCases) {
    ProgramCase c;
    c.Label = text.Label;
    c.Ours = text.Ours;
    c.Muparser = text.Muparser;
    c.Parameters = ShapeOf(text.Ours).Names;
    for (const BenchTextCalls& calls : BenchCalls) {
      if (c.Label == calls.Label) c.Libm = calls.Libm;
    }
    for (int r = 0; r < ValueRows; ++r) {
      for (const std::string& name : c.Parameters) {
        const auto* peer = std::find_if(std::begin(BenchTexts::PeerNames), std::end(BenchTexts::PeerNames),
                                        [&](const BenchTexts::PeerName& p) { return name == p.Name; });
        if (peer == std::end(BenchTexts::PeerNames)) {
          std::printf("  %s: the name %s has no value to give muparser\n", c.Label.c_str(), name.c_str());
          return {};
        }
        c.DoubleRows.push_back(peer->Value);
      }
    }
    cases.push_back(c);
  }
  for (ProgramCase& c : cases) {
    c.Shape = ShapeOf(c.Ours);
    c.Rows.assign(c.DoubleRows.begin(), c.DoubleRows.end());
    if (!c.Arithmetic() && c.Libm == nullptr) {
      std::printf("  %s: a text with functions needs the list of its libm calls\n", c.Label.c_str());
      return {};
    }
  }
  return cases;
}

// Made in main, once the engine has started: the texts' shapes look their names up.
std::vector<ProgramCase> Cases;
int CaseCount = 0;

// A parser for the case's text: parameter k as the variable at places[k] (one value, or an
// array for the bulk mode), the other names as constants.
void SetUpParser(mu::Parser& parser, const ProgramCase& c, const std::vector<double*>& places) {
  for (const BenchTexts::PeerName& peer : BenchTexts::PeerNames) {
    if (std::find(c.Parameters.begin(), c.Parameters.end(), peer.Name) == c.Parameters.end())
      parser.DefineConst(peer.Name, peer.Value);
  }
  for (int k = 0; k < c.Count(); ++k) parser.DefineVar(c.Parameters[k], places[k]);
  parser.SetExpr(c.Muparser);
}

// The places of a parser's variables, one value each.
std::vector<double*> PlacesOf(std::vector<double>& variables) {
  std::vector<double*> places;
  for (double& variable : variables) places.push_back(&variable);
  return places;
}

// The rows of a batch: the value rows over and over, as columns.
template <class Value>
struct Columns {
  std::vector<std::vector<Value>> Data;
  std::vector<const Value*> Pointers;

  Columns(const ProgramCase& c, size_t rows) : Data(c.Parameters.size(), std::vector<Value>(rows)) {
    for (size_t r = 0; r < rows; ++r) {
      for (int k = 0; k < c.Count(); ++k) Data[k][r] = static_cast<Value>(c.Row(r)[k]);
    }
    for (const std::vector<Value>& column : Data) Pointers.push_back(column.data());
  }
  // The columns as muparser's bulk mode takes them.
  std::vector<Value*> Places() {
    std::vector<Value*> places;
    for (std::vector<Value>& column : Data) places.push_back(column.data());
    return places;
  }
};

// --- the checks made once before timing ---

bool Close(long double a, long double b, long double relative) {
  return std::fabs(a - b) <= relative * std::max(1.0L, std::max(std::fabs(a), std::fabs(b)));
}

// Whether the program's text is compiled into steps, as against read again at every run.
bool CompiledIntoSteps(const ProgramCase& c) {
  std::vector<BoundedText<40>> names;
  for (const std::string& name : c.Parameters) {
    std::string upper;
    for (char ch : name) upper += Chars::Upper(ch);
    names.emplace_back(std::string_view(upper));
  }
  Compile::Program program;
  if (!program.Build(Startup::ThreadEngine(), c.Ours, names.data(), c.Count())) return false;
  const bool compiled = program.Compiled();
  program.Release();
  return compiled;
}

constexpr size_t ManyRows = 16384;     // a batch of the one-thread figures, in the caches
constexpr size_t BatchRows = 1000000;  // a batch of the threaded figures
constexpr int BatchThreads = 8;

// Both sides give the same values, to muparser's precision, on every row (on an engine in
// radians for a text that muparser reads in radians); a batch gives what its runs give, on one
// thread and on eight; muparser's bulk mode gives what its bytecode gives.
bool CheckCase(const ProgramCase& c) {
  Engine engine;
  if (c.Radians) engine.SetAngleUnit(AngleUnits::Radians);
  Program program = c.CompiledOn(engine);
  std::vector<double> variables(c.Parameters.size());
  mu::Parser parser;
  std::vector<Real80> ours(ValueRows);
  std::vector<double> theirs(ValueRows);
  try {
    SetUpParser(parser, c, PlacesOf(variables));
    for (int r = 0; r < ValueRows; ++r) {
      std::copy(c.DoubleRow(r), c.DoubleRow(r) + c.Count(), variables.begin());
      theirs[r] = parser.Eval();
    }
  } catch (mu::Parser::exception_type& e) {
    std::printf("  %s: muparser error \"%s\" on %s\n", c.Label.c_str(), e.GetMsg().c_str(),
                c.Muparser.c_str());
    return false;
  }
  for (int r = 0; r < ValueRows; ++r) {
    const Result result = program.Run(c.Row(r));
    if (!result.Ok()) {
      std::printf("  %s: row %d is error %d at %d\n", c.Label.c_str(), r, result.Code, result.Position);
      return false;
    }
    ours[r] = result.Value;
    if (!Close(ours[r], theirs[r], 1e-12L)) {
      std::printf("  %s, row %d: ours %.18Lg, muparser %.17g\n", c.Label.c_str(), r, ours[r], theirs[r]);
      return false;
    }
  }
  Columns<Real80> columns(c, ManyRows);
  Columns<double> arrays(c, ManyRows);
  std::vector<Real80> values(ManyRows);
  std::vector<int> codes(ManyRows);
  std::vector<double> bulk(ManyRows);
  for (int threads : {1, BatchThreads}) {
    if (program.RunMany(columns.Pointers.data(), ManyRows, values.data(), codes.data(), nullptr, threads) !=
        0) {
      std::printf("  %s: rows failed in a batch on %d threads\n", c.Label.c_str(), threads);
      return false;
    }
    for (size_t r = 0; r < ManyRows; ++r) {
      if (std::memcmp(&values[r], &ours[r & (ValueRows - 1)], 10) != 0) {
        std::printf("  %s: row %zu of a batch on %d threads is not its run's value\n", c.Label.c_str(), r,
                    threads);
        return false;
      }
    }
  }
  mu::Parser bulkParser;
  SetUpParser(bulkParser, c, arrays.Places());
  bulkParser.Eval(bulk.data(), static_cast<int>(ManyRows));
  for (size_t r = 0; r < ManyRows; ++r) {
    if (bulk[r] != theirs[r & (ValueRows - 1)]) {
      std::printf("  %s: muparser's bulk row %zu gives %.17g, its bytecode %.17g\n", c.Label.c_str(), r,
                  bulk[r], theirs[r & (ValueRows - 1)]);
      return false;
    }
  }
  return true;
}

// Heap blocks per call, counted over many calls after one that is not counted.
struct Allocations {
  double Run = 0;
  double Compile = 0;
  double Many = 0;          // per batch of ManyRows rows on one thread
  double ManyThreaded = 0;  // per batch on BatchThreads threads
  double Muparser = 0;      // per bytecode evaluation
};

Allocations CountAllocations(const ProgramCase& c) {
  constexpr int Rounds = 1000;
  Allocations counted;
  Engine engine;
  const std::vector<std::string_view> names = c.Names();  // made once: a compile's blocks alone are counted
  Program program = engine.Compile(c.Ours, names.data(), c.Count());
  program.Run(c.Row(0));
  uint64_t before = HeapCount::Blocks();
  for (int i = 0; i < Rounds; ++i) {
    Result result = program.Run(c.Row(static_cast<size_t>(i)));
    benchmark::DoNotOptimize(result.Value);
  }
  counted.Run = static_cast<double>(HeapCount::Blocks() - before) / Rounds;
  before = HeapCount::Blocks();
  for (int i = 0; i < Rounds; ++i) {
    Program compiled = engine.Compile(c.Ours, names.data(), c.Count());
    benchmark::DoNotOptimize(compiled);
  }
  counted.Compile = static_cast<double>(HeapCount::Blocks() - before) / Rounds;
  Columns<Real80> columns(c, ManyRows);
  std::vector<Real80> values(ManyRows);
  std::vector<int> codes(ManyRows);
  for (int threads : {1, BatchThreads}) {
    program.RunMany(columns.Pointers.data(), ManyRows, values.data(), codes.data(), nullptr, threads);
    before = HeapCount::Blocks();
    for (int i = 0; i < 10; ++i)
      program.RunMany(columns.Pointers.data(), ManyRows, values.data(), codes.data(), nullptr, threads);
    (threads == 1 ? counted.Many : counted.ManyThreaded) =
        static_cast<double>(HeapCount::Blocks() - before) / 10;
  }
  std::vector<double> variables(c.Parameters.size());
  mu::Parser parser;
  SetUpParser(parser, c, PlacesOf(variables));
  parser.Eval();
  before = HeapCount::Blocks();
  for (int i = 0; i < Rounds; ++i) {
    std::copy(c.DoubleRow(i), c.DoubleRow(i) + c.Count(), variables.begin());
    double value = parser.Eval();
    benchmark::DoNotOptimize(value);
  }
  counted.Muparser = static_cast<double>(HeapCount::Blocks() - before) / Rounds;
  return counted;
}

// --- the timed loops ---

// Through the library's calls, as a host makes them, on an engine of the host's (degrees): with
// long double values, or with double values as muparser's variables are (taken in exactly).
template <class Value>
void OursRun(benchmark::State& state, const ProgramCase* c) {
  Engine engine;
  Program program = c->CompiledOn(engine);
  size_t i = 0;
  for (auto _ : state) {
    const Value* row;
    if constexpr (std::is_same_v<Value, double>) {
      row = c->DoubleRow(i++);
    } else {
      row = c->Row(i++);
    }
    Result result = program.Run(row);
    benchmark::DoNotOptimize(result.Value);
  }
}

void MuparserRun(benchmark::State& state, const ProgramCase* c) {
  std::vector<double> variables(c->Parameters.size());
  mu::Parser parser;
  SetUpParser(parser, *c, PlacesOf(variables));
  parser.Eval();  // the bytecode is made here
  size_t i = 0;
  for (auto _ : state) {
    const double* row = c->DoubleRow(i++);
    for (int k = 0; k < c->Count(); ++k) variables[k] = row[k];
    double value = parser.Eval();
    benchmark::DoNotOptimize(value);
  }
}

// The calls of the maths library that the runs make, alone, on the same arguments.
void LibmAlone(benchmark::State& state, const ProgramCase* c) {
  std::vector<LibmCall> calls;
  std::vector<size_t> first;
  for (int r = 0; r < ValueRows; ++r) {
    first.push_back(calls.size());
    c->Libm(c->Row(r), calls);
  }
  first.push_back(calls.size());
  size_t i = 0;
  for (auto _ : state) {
    const size_t r = i++ & (ValueRows - 1);
    Real80 sum = 0;
    for (size_t k = first[r]; k < first[r + 1]; ++k) sum += calls[k].Function(calls[k].Argument);
    benchmark::DoNotOptimize(sum);
  }
}

// A program made and released, its steps on the engine's heap.
void OursCompile(benchmark::State& state, const ProgramCase* c) {
  Engine engine;
  const std::vector<std::string_view> names = c->Names();
  for (auto _ : state) {
    Program program = engine.Compile(c->Ours, names.data(), c->Count());
    benchmark::DoNotOptimize(program);
  }
}

// The same text evaluated once, with the parameters' values in variables of their names.
void OursEvaluate(benchmark::State& state, const ProgramCase* c) {
  Engine engine;
  for (int k = 0; k < c->Count(); ++k) engine.SetVariable(c->Parameters[k], c->Row(0)[k]);
  for (auto _ : state) {
    Result result = engine.Evaluate(c->Ours);
    benchmark::DoNotOptimize(result.Value);
  }
}

template <class Value>
void OursMany(benchmark::State& state, const ProgramCase* c) {
  Engine engine;
  Program program = c->CompiledOn(engine);
  Columns<Value> columns(*c, ManyRows);
  std::vector<Value> values(ManyRows);
  std::vector<int> codes(ManyRows);
  for (auto _ : state) {
    long failed = program.RunMany(columns.Pointers.data(), ManyRows, values.data(), codes.data());
    benchmark::DoNotOptimize(failed);
    benchmark::ClobberMemory();
  }
}

void MuparserBulk(benchmark::State& state, const ProgramCase* c) {
  Columns<double> arrays(*c, ManyRows);
  std::vector<double> results(ManyRows);
  mu::Parser parser;
  SetUpParser(parser, *c, arrays.Places());
  for (auto _ : state) {
    parser.Eval(results.data(), static_cast<int>(ManyRows));
    benchmark::ClobberMemory();
  }
}

std::string BenchName(const char* what, int index) {
  char name[48];
  std::snprintf(name, sizeof name, "%s/%02d", what, index + 1);
  return name;
}

void RegisterAll() {
  using Loop = void (*)(benchmark::State&, const ProgramCase*);
  for (int i = 0; i < CaseCount; ++i) {
    const ProgramCase* c = &Cases[i];
    std::vector<std::pair<const char*, Loop>> loops = {{"run/ours", OursRun<Real80>},
                                                       {"run/ours-double", OursRun<double>},
                                                       {"run/muparser", MuparserRun},
                                                       {"compile/ours", OursCompile},
                                                       {"evaluate/ours", OursEvaluate}};
    if (!c->Arithmetic()) loops.push_back({"run/libm", LibmAlone});
    if (c->Arithmetic()) {
      loops.insert(loops.end(), {{"many/ours", OursMany<Real80>},
                                 {"many/ours-double", OursMany<double>},
                                 {"many/muparser", MuparserBulk}});
    }
    for (const auto& [what, loop] : loops) {
      benchmark::RegisterBenchmark(BenchName(what, i).c_str(), loop, c)
          ->Unit(benchmark::kNanosecond)
          ->ComputeStatistics("min", LeastTime::MinimumOf);
    }
  }
}

// --- many threads at once, timed on the clock ---

double SecondsOf(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The control: the scan loop's rounds split between threads that share nothing, as a batch's
// rows are; the seconds they take together, threads started and joined included.
double ScanSeconds(long rounds, int threads) {
  std::vector<std::thread> workers;
  std::vector<long double> sums(static_cast<size_t>(threads));
  const auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&sums, rounds, threads, t] { sums[t] = Timing::ScanText(rounds / threads); });
  }
  for (std::thread& worker : workers) worker.join();
  const double seconds = SecondsOf(start);
  benchmark::DoNotOptimize(sums.data());
  return seconds;
}

// The least seconds of each way of running a batch of BatchRows rows, over repetitions that go
// round all of them, so that a busy moment of the machine falls on all alike.
struct BatchTimes {
  double One = 1e30, Threaded = 1e30;                  // RunMany on one thread and on BatchThreads
  double ScanOne = 1e30, ScanThreaded = 1e30;          // the control
  double MuparserOne = 1e30, MuparserThreaded = 1e30;  // bulk mode on that many OpenMP threads
};

BatchTimes TimeBatch(const ProgramCase& c) {
  constexpr int Repetitions = 5;
  BatchTimes best;
  Engine engine;
  Program program = c.CompiledOn(engine);
  Columns<Real80> columns(c, BatchRows);
  std::vector<Real80> values(BatchRows);
  std::vector<int> codes(BatchRows);
  Columns<double> arrays(c, BatchRows);
  std::vector<double> results(BatchRows);
  mu::Parser parser;
  SetUpParser(parser, c, arrays.Places());
  auto many = [&](int threads) {
    const auto start = std::chrono::steady_clock::now();
    program.RunMany(columns.Pointers.data(), BatchRows, values.data(), codes.data(), nullptr, threads);
    return SecondsOf(start);
  };
  auto bulk = [&](int threads) {
    omp_set_num_threads(threads);
    const auto start = std::chrono::steady_clock::now();
    parser.Eval(results.data(), static_cast<int>(BatchRows));
    const double seconds = SecondsOf(start);
    omp_set_num_threads(1);
    return seconds;
  };
  many(1);  // warm: the columns in memory, the code in the caches
  // the control's rounds: about as long on one thread as the batch on one thread
  constexpr long Probe = 20000;
  const double probe = ScanSeconds(Probe, 1);
  const long rounds = std::max(static_cast<long>(BatchThreads),
                               static_cast<long>(static_cast<double>(Probe) * many(1) / probe));
  for (int repetition = 0; repetition < Repetitions; ++repetition) {
    best.One = std::min(best.One, many(1));
    best.Threaded = std::min(best.Threaded, many(BatchThreads));
    best.ScanOne = std::min(best.ScanOne, ScanSeconds(rounds, 1));
    best.ScanThreaded = std::min(best.ScanThreaded, ScanSeconds(rounds, BatchThreads));
    best.MuparserOne = std::min(best.MuparserOne, bulk(1));
    best.MuparserThreaded = std::min(best.MuparserThreaded, bulk(BatchThreads));
  }
  return best;
}

// --- the closing tables ---

constexpr double RunTarget = 0.5;       // at most, times muparser's bytecode run
constexpr double ManyTarget = 2;        // at least, times muparser's bulk rows a second, one thread
constexpr double ThreadedTarget = 0.8;  // at least, times the control's own gain on as many threads
constexpr double CompileTarget = 2;     // at most, times one Evaluate of the same text

const char* AtMost(double value, double bound) {
  if (std::isnan(value)) return "-";
  return value <= bound ? "met" : "MISSED";
}

const char* AtLeast(double value, double bound) {
  if (std::isnan(value)) return "-";
  return value >= bound ? "met" : "MISSED";
}

// A tally of one target over the texts.
struct Tally {
  int Met = 0, Measured = 0;
  void Add(const char* verdict) {
    if (std::strcmp(verdict, "-") == 0) return;
    ++Measured;
    Met += std::strcmp(verdict, "met") == 0;
  }
  void Print(const char* what, double target) const {
    std::printf("%s %.1fx: met on %d of %d texts  %s\n", what, target, Met, Measured,
                Met == Measured ? "met" : "MISSED");
  }
};

double Per(double ns, int operations) { return ns / std::max(operations, 1); }

void PrintRuns(const LeastTime::Reporter& reporter) {
  std::printf("\nOne run: Program::Run (the library call, with long double values, and with double values\n");
  std::printf("as muparser's are) vs muparser's bytecode (Eval() of a parser made once, new values in its\n");
  std::printf("variables at every call). Arithmetic texts: the whole run at most %.1fx muparser's; texts\n",
              RunTarget);
  std::printf("with functions (f): our own time, the run less the same long double libm calls alone, at\n");
  std::printf("most %.1fx muparser's whole time.\n", RunTarget);
  std::printf(
      "(muparser folds a text of numbers alone into its value once: its time does not grow with such a\n");
  std::printf("text, where a program computes every step at every run.)\n");
  std::printf("%3s  %-16s %3s %8s %6s %8s %8s %8s %6s %11s %8s %8s %8s %7s  %-7s %s\n", "#", "text", "ops",
              "run ns", "ns/op", "dbl ns", "libm ns", "own ns", "ns/op", "muparser ns", "libm/mu", "ours/mu",
              "dbl/mu", "target", "", "(double)");
  Tally tally, doubles;
  for (int i = 0; i < CaseCount; ++i) {
    const ProgramCase& c = Cases[i];
    const double ours = reporter.Nanoseconds(BenchName("run/ours", i));
    const double withDoubles = reporter.Nanoseconds(BenchName("run/ours-double", i));
    const double theirs = reporter.Nanoseconds(BenchName("run/muparser", i));
    if (std::isnan(ours) && std::isnan(theirs)) continue;  // left out by a filter
    const int ops = c.Shape.Operations;
    const double libm = c.Arithmetic() ? 0 : reporter.Nanoseconds(BenchName("run/libm", i));
    const double own = ours - libm, ownWithDoubles = withDoubles - libm;
    const char* verdict = AtMost(own / theirs, RunTarget);
    const char* doubleVerdict = AtMost(ownWithDoubles / theirs, RunTarget);
    tally.Add(verdict);
    doubles.Add(doubleVerdict);
    if (c.Arithmetic()) {
      std::printf("%3d  %-16s %3d %8.1f %6.2f %8.1f %8s %8s %6s %11.1f %8s %7.2fx %7.2fx %6.1fx  %-7s %s\n",
                  i + 1, c.Label.c_str(), ops, ours, Per(ours, ops), withDoubles, "-", "-", "-", theirs, "-",
                  ours / theirs, withDoubles / theirs, RunTarget, verdict, doubleVerdict);
    } else {
      std::printf(
          "%2df  %-16s %3d %8.1f %6.2f %8.1f %8.1f %8.1f %6.2f %11.1f %7.2fx %7.2fx %7.2fx %6.1fx  %-7s %s\n",
          i + 1, c.Label.c_str(), ops, ours, Per(ours, ops), withDoubles, libm, own, Per(own, ops), theirs,
          libm / theirs, own / theirs, ownWithDoubles / theirs, RunTarget, verdict, doubleVerdict);
    }
  }
  tally.Print("one run, of muparser's bytecode run: at most", RunTarget);
  doubles.Print("one run with double values, of muparser's bytecode run: at most", RunTarget);
}

void PrintMany(const LeastTime::Reporter& reporter) {
  std::printf("\nMany rows on one thread: RunMany over %zu rows vs muparser's bulk mode, Eval(results, n)\n",
              ManyRows);
  std::printf(
      "over the same rows in arrays, on one OpenMP thread; millions of rows a second, at least %.0fx\n",
      ManyTarget);
  std::printf("%3s  %-16s %3s %10s %7s %6s %13s %14s %9s %7s  %s\n", "#", "text", "ops", "ours Mrow/s",
              "ns/row", "ns/op", "double Mrow/s", "muparser Mrow/s", "ours/mu", "target", "");
  Tally tally;
  for (int i = 0; i < CaseCount; ++i) {
    const ProgramCase& c = Cases[i];
    if (!c.Arithmetic()) continue;
    const double ours = reporter.Nanoseconds(BenchName("many/ours", i)) / ManyRows;
    const double doubles = reporter.Nanoseconds(BenchName("many/ours-double", i)) / ManyRows;
    const double theirs = reporter.Nanoseconds(BenchName("many/muparser", i)) / ManyRows;
    if (std::isnan(ours) && std::isnan(theirs)) continue;
    const char* verdict = AtLeast(theirs / ours, ManyTarget);
    tally.Add(verdict);
    std::printf("%3d  %-16s %3d %10.1f %7.2f %6.2f %13.1f %14.1f %8.2fx %6.1fx  %s\n", i + 1, c.Label.c_str(),
                c.Shape.Operations, 1e3 / ours, ours, Per(ours, c.Shape.Operations), 1e3 / doubles,
                1e3 / theirs, theirs / ours, ManyTarget, verdict);
  }
  tally.Print("RunMany on one thread, of muparser's bulk mode: at least", ManyTarget);
}

void PrintThreads(const std::vector<BatchTimes>& times, unsigned cores, double load) {
  std::printf(
      "\nMany rows on %d threads: RunMany over %zu rows on %d threads against one; its gain at least\n",
      BatchThreads, BatchRows, BatchThreads);
  std::printf(
      "%.1fx the gain of a loop that shares nothing (the scan loop of threads_bench, its rounds split\n",
      ThreadedTarget);
  std::printf("as the rows are). Least wall time of 5; %u cores online, load average %.2f before.\n", cores,
              load);
  std::printf("%3s  %-16s %10s %6s %10s %6s %7s %9s %9s %7s  %-7s %s\n", "#", "text", "1: Mrow/s", "ns/op",
              "8: Mrow/s", "ns/op", "gain", "control", "vs ctrl", "target", "",
              "muparser 1, 8 OpenMP: Mrow/s");
  Tally tally;
  size_t next = 0;
  for (int i = 0; i < CaseCount; ++i) {
    const ProgramCase& c = Cases[i];
    if (!c.Arithmetic()) continue;
    const BatchTimes& t = times[next++];
    const double rows = static_cast<double>(BatchRows);
    const double gain = t.One / t.Threaded, control = t.ScanOne / t.ScanThreaded;
    const char* verdict = AtLeast(gain / control, ThreadedTarget);
    tally.Add(verdict);
    const int ops = c.Shape.Operations;
    std::printf("%3d  %-16s %10.1f %6.2f %10.1f %6.2f %6.2fx %8.2fx %8.2fx %6.1fx  %-7s %.1f, %.1f\n", i + 1,
                c.Label.c_str(), rows / t.One / 1e6, Per(t.One * 1e9 / rows, ops), rows / t.Threaded / 1e6,
                Per(t.Threaded * 1e9 / rows, ops), gain, control, gain / control, ThreadedTarget, verdict,
                rows / t.MuparserOne / 1e6, rows / t.MuparserThreaded / 1e6);
  }
  tally.Print("RunMany's gain on 8 threads, of the control's: at least", ThreadedTarget);
}

void PrintCompile(const LeastTime::Reporter& reporter, const std::vector<bool>& compiled) {
  std::printf(
      "\nCompiling: Engine::Compile (and the program's release) vs one Engine::Evaluate of the same\n");
  std::printf("text with the parameters as variables; at most %.0fx\n", CompileTarget);
  std::printf("%3s  %-16s %3s %11s %6s %12s %6s %8s %7s  %-7s %s\n", "#", "text", "ops", "compile ns",
              "ns/op", "evaluate ns", "ns/op", "ratio", "target", "", "program");
  Tally tally;
  for (int i = 0; i < CaseCount; ++i) {
    const ProgramCase& c = Cases[i];
    const double compile = reporter.Nanoseconds(BenchName("compile/ours", i));
    const double evaluate = reporter.Nanoseconds(BenchName("evaluate/ours", i));
    if (std::isnan(compile) && std::isnan(evaluate)) continue;
    const char* verdict = AtMost(compile / evaluate, CompileTarget);
    tally.Add(verdict);
    const int ops = c.Shape.Operations;
    std::printf("%3d  %-16s %3d %11.1f %6.2f %12.1f %6.2f %7.2fx %6.0fx  %-7s %s\n", i + 1, c.Label.c_str(),
                ops, compile, Per(compile, ops), evaluate, Per(evaluate, ops), compile / evaluate,
                CompileTarget, verdict, compiled[i] ? "steps" : "READ AGAIN at every run");
  }
  tally.Print("compiling, of one Evaluate: at most", CompileTarget);
}

bool PrintAllocations(const std::vector<Allocations>& counted) {
  std::printf("\nHeap blocks (malloc, calloc, realloc, aligned and operator new, all counted)\n");
  std::printf("%3s  %-16s %8s  %-8s %8s %14s %14s %12s\n", "#", "text", "per run", "(0)", "compile",
              "batch, 1 thr.", "batch, 8 thr.", "muparser run");
  bool none = true;
  for (int i = 0; i < CaseCount; ++i) {
    const Allocations& a = counted[i];
    none = none && a.Run == 0;
    std::printf("%3d  %-16s %8.3g  %-8s %8.3g %14.3g %14.3g %12.3g\n", i + 1, Cases[i].Label.c_str(), a.Run,
                a.Run == 0 ? "met" : "MISSED", a.Compile, a.Many, a.ManyThreaded, a.Muparser);
  }
  std::printf("a compiled program allocates nothing per run: %s\n", none ? "met" : "MISSED");
  return none;
}

double LoadAverage() {
  double load = 0;
  if (std::FILE* in = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(in, "%lf", &load) != 1) load = 0;
    std::fclose(in);
  }
  return load;
}

}  // namespace
}  // namespace kalk

int main(int argc, char** argv) {
  using namespace kalk;
  kalk::Start();
  omp_set_num_threads(1);  // muparser's bulk mode on the calling thread, as RunMany with 1

  // Defaults that the command line may override: short repetitions in passes over the whole
  // set, the least kept (see peer_bench).
  constexpr int Passes = 2;
  if (!LeastTime::Initialize(argc, argv, 3)) return 2;

  Cases = MakeCases();
  CaseCount = static_cast<int>(Cases.size());
  std::printf("Checking that both sides compute the same values...\n");
  bool same = !Cases.empty();
  for (const ProgramCase& c : Cases) same = CheckCase(c) && same;
  if (!same) {
    std::printf("The two sides differ: nothing is timed.\n");
    return 1;
  }
  std::vector<bool> compiled;
  std::vector<Allocations> allocations;
  for (const ProgramCase& c : Cases) {
    compiled.push_back(CompiledIntoSteps(c));
    allocations.push_back(CountAllocations(c));
  }

  // The threads first, on every CPU the program may use; then one CPU for the rest.
  const unsigned cores = std::thread::hardware_concurrency();
  const double load = LoadAverage();
  std::printf("Timing the batches on %d threads...\n", BatchThreads);
  std::vector<BatchTimes> batches;
  for (const ProgramCase& c : Cases) {
    if (c.Arithmetic()) batches.push_back(TimeBatch(c));
  }
  Timing::PinToCurrentCpu();

  RegisterAll();
  LeastTime::Reporter reporter;
  for (int pass = 1; pass <= Passes; ++pass) {
    std::printf("\n--- pass %d of %d ---\n", pass, Passes);
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  std::printf(
      "\n=== Compiled programs: summary (CPU ns, least of the repetitions; ops: the text's operators\n");
  std::printf("and function calls, ns/op the figure before it divided by them) ===\n");
  PrintRuns(reporter);
  PrintMany(reporter);
  PrintThreads(batches, cores, load);
  PrintCompile(reporter, compiled);
  const bool allocationFree = PrintAllocations(allocations);
  benchmark::Shutdown();
  return allocationFree ? 0 : 1;
}
