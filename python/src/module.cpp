// kalk._kalk: the engine of kalk for Python, over the public C++ interface (kalk/kalk.h).
#define KALK_PYTHON_IMPORTS_NUMPY
#include <kalk/kalk.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>

#include "engine.h"
#include "numpy_api.h"
#include "report.h"
#include "values.h"

namespace py = pybind11;
using KalkPython::EngineObject;
using KalkPython::ProgramObject;

namespace {

// Builds a FunctionHelp by position, so the order of these arguments has to match the field list
// given to NamedTuple for types.Help: codes is the sixth in both. The class comes from the shared
// Types(), so a call makes sense only after the module's initialisation has filled it. The codes
// are gathered in a list first, because their count is known at run time, and then frozen into a
// tuple; a CodeCount of 0 gives an empty tuple.
py::object HelpOf(const kalk::FunctionHelp& help) {
  py::list codes;
  for (int i = 0; i < help.CodeCount; ++i) codes.append(help.Codes[i]);
  return KalkPython::Types().Help(std::string(help.Name), std::string(help.Group),
                                  std::string(help.Arguments), std::string(help.Description),
                                  std::string(help.Domain), py::tuple(codes), std::string(help.Example),
                                  std::string(help.ExampleValue));
}

// A language of the library's texts as kalk's --lang names it: "cs" (the default) or "en".
kalk::Language LanguageOf(std::string_view name) {
  // The comparison is exact: "EN" or an empty name falls through to the ValueError, unlike
  // function names, which are compared without regard to letter case.
  if (name == "cs") return kalk::Language::Czech;
  if (name == "en") return kalk::Language::English;
  throw py::value_error("the language is \"cs\" or \"en\", not \"" + std::string(name) + "\"");
}

// Calls Python's collections.namedtuple when the module is loaded. The module argument is given
// because namedtuple would otherwise take the name from whatever Python frame is running, here the
// one doing the import. Pickle stores an instance's class as module and name, so the package kalk
// has to offer each class under the name passed here for its instances to unpickle.
py::object NamedTuple(const char* name, std::vector<const char*> fields) {
  py::list names;
  for (const char* field : fields) names.append(field);
  return py::module_::import("collections").attr("namedtuple")(name, names, py::arg("module") = "kalk");
}

// The help text of the Python class. Its numbers are plain text, not taken from the library's
// constants: the 42 constants here recur in the help of the constructor and of constants(), and
// evaluate's help spells out its limit of 239 bytes. A change of such a limit in the library has
// to be carried into these texts by hand.
constexpr const char* EngineDoc =
    R"doc(An engine of kalk: a calculator with its own store (the variables, the 42
constants with ANS), random sequence, angle unit and host functions.

Numbers are the x87 80-bit extended real, numpy.longdouble on x86-64 Linux: every value
goes in and out as numpy.longdouble, bit for bit (a float or an int is taken exactly).
Errors raise kalk.Error (a ValueError) with the engine's code, position, text, message
and hint.

The engine computes without the GIL. It is used by one thread at a time: a call from a
second thread waits until the first has returned. clone() gives each worker of a pool
an engine of its own.

An engine pickles (for Dask and multiprocessing) with its angle unit, constants' set,
ANS, variables and host functions' callables; not with its place in the random
sequence, which an engine unpickled starts afresh.

    >>> engine = kalk.Engine()
    >>> engine.evaluate("2pi*sin(30)")
    3.141592653589793239
    >>> engine["r"] = 2.5
    >>> engine.evaluate("r^2*pi")
    19.63495408493620774
)doc";

// The rules told here are carried out by ProgramObject::Call, which picks RunScalars when every
// value is a scalar and RunArrays otherwise. For example, inputs of shapes (3, 1) and (4,)
// broadcast to (3, 4), 12 rows; if flat row 6 is the first to fail, its index is (1, 2), as 6 % 4
// is 2 and 6 / 4 is 1. In a call of scalars alone, "mask" gives one value and one code instead of
// two arrays, and threads has no effect.
constexpr const char* ProgramDoc =
    R"doc(A text compiled once with parameters (Engine.compile), run with new values.

program(*values, threads=1, errors="raise", **named_values) takes the parameters' values
in their order or by name (letter case does not matter). Numbers give a numpy.longdouble;
arrays (numpy's, or lists) give an array of numpy.longdouble in their broadcast shape, as
numpy's operators broadcast. An array may be of longdouble or of a type that converts
to it without loss (float64, float32, integers). Every element is exactly what
Engine.evaluate of the text gives with the element's values in variables of the
parameters' names: the same value bits, or the same error.

threads splits the rows (0: as many as the machine has); a text that may draw RANDOM,
and an engine with host functions, runs its rows in order on the calling thread.

errors says what a failed element gives:
  "raise"  kalk.Error of the first failed element in C order, with its index
  "nan"    a NaN in its place
  "mask"   a NaN in its place, and the call returns (values, codes): codes an array of
           int32, 0 where the element succeeded, else its error code
A parameter named threads or errors takes its value by position.
)doc";

}  // namespace

// Runs when Python imports the extension; an exception that leaves it makes the import fail. The
// order matters: numpy's table first, then the shared Python types, then the functions and classes
// that use both when called. The name _kalk is part of the exported init symbol, so it has to
// agree with the name of the built extension file.
PYBIND11_MODULE(_kalk, m) {
  // Fills the table of function pointers through which numpy's C calls go, also those in
  // program.cpp; before this, such a call would go through a null pointer. This source defines the
  // table, since it sets KALK_PYTHON_IMPORTS_NUMPY before the headers, and a source without that
  // macro only refers to it. The function is called instead of numpy's import_array macro because
  // the macro contains a return with a value, which this void body cannot have. On failure the
  // Python error is already set, and error_already_set carries it on.
  if (_import_array() < 0) throw py::error_already_set();
  m.doc() = "The engine of kalk for Python (the compiled part of the package kalk).";

  // A reference to the shared holder, not a copy: what is stored here is what HelpOf later reads
  // through its own call of Types().
  KalkPython::ModuleTypes& types = KalkPython::Types();
  // This import runs while _kalk is still being set up and has registered none of its functions.
  // So kalk._errors must not need names of _kalk during its own import; a use of _report, for
  // instance, has to wait until an error is turned into text.
  types.Error = py::module_::import("kalk._errors").attr("Error");
  types.NamedValue = NamedTuple("NamedValue", {"name", "value", "description"});
  types.NamedValue.attr("__doc__") =
      "A constant or a variable of an engine: its upper-case name, its value (numpy.longdouble) and, for a "
      "constant, its description with its unit in brackets (empty for a variable).";
  types.Line = NamedTuple("Line", {"kind", "value", "name", "message"});
  types.Line.attr("__doc__") =
      "What a calculator's line was (Engine.run): kind \"blank\", \"value\", \"assigned\" or \"deleted\"; "
      "value "
      "the result (None for a blank line or a deletion); name the variable assigned or deleted, upper case; "
      "message the store's message for a new or deleted variable (\"Nova promenna X= 5\"), else None.";
  // Name comes before value here, while Line has value before name. Code that builds or unpacks
  // either tuple by position has to keep the two orders apart.
  types.Meaning = NamedTuple("Meaning", {"kind", "name", "value", "description"});
  types.Meaning.attr("__doc__") =
      "What a name means in an expression (Engine.look_up): kind \"function\", \"host function\", "
      "\"variable\" or \"constant\"; the name upper case; the value of a variable or constant; a constant's "
      "description.";
  types.Help = NamedTuple("FunctionHelp", {"name", "group", "arguments", "description", "domain", "codes",
                                           "example", "example_value"});
  types.Help.attr("__doc__") =
      "The help of a built-in function: its name, group, arguments (\"(a, b)\"), what it computes, its "
      "domain, the error codes of its own checks, an example and the example's value in display form.";
  // The module publishes the same class objects that Types() holds, so isinstance(help,
  // kalk._kalk.FunctionHelp) is true for what describe_function returns.
  m.attr("NamedValue") = types.NamedValue;
  m.attr("Line") = types.Line;
  m.attr("Meaning") = types.Meaning;
  m.attr("FunctionHelp") = types.Help;
  m.attr("MAX_EXPRESSION_LENGTH") = kalk::MaxExpressionLength;
  m.attr("MAX_VARIABLE_NAME_LENGTH") = kalk::MaxVariableNameLength;
  m.attr("MAX_HOST_FUNCTION_ARGUMENTS") = kalk::MaxHostFunctionArguments;
  m.attr("MAX_SIGNIFICANT_DIGITS") = kalk::MaxSignificantDigits;

  // --- the library ---

  m.def(
      "version", [] { return std::string(kalk::Version()); },
      "The library's version, \"MAJOR.MINOR.PATCH\".");
  // The value arrives as a plain handle and goes through FromObject because pybind11's own
  // conversion to long double passes through a double, which would drop the low 11 of the 64
  // significand bits. The other formatting functions below do the same. The view is handed to
  // ToStr within one expression, while the temporary Text it comes from still exists.
  m.def(
      "display",
      [](py::handle value) { return KalkPython::ToStr(kalk::Display(KalkPython::FromObject(value)).View()); },
      py::arg("value"),
      "The display form of a value, as kalk shows it: \"3.14159265358979324\", \"-0.25\", \"1.5E-300\", "
      "\"INF\", \"NAN\": fixed between 1e-10 and 1e9 with up to 18 decimals and no trailing zeros, "
      "scientific outside with at most 15 significant digits.");
  // The count of decimals is passed on unchecked, so a count out of range raises no ValueError
  // here; by the rule in the help, 25 counts as 18 and -1 as 0.
  m.def(
      "fixed",
      [](py::handle value, int decimals) {
        return KalkPython::ToStr(kalk::Fixed(KalkPython::FromObject(value), decimals).View());
      },
      py::arg("value"), py::arg("decimals"),
      "The value with exactly decimals digits after the point (0 to 18; others are taken as the nearest of "
      "these), halves rounded away from zero on the 18-digit record: fixed(2.5, 2) is \"2.50\". A value of "
      "1e36 or more in magnitude, an infinity or a NaN gives the display form instead.");
  // In the example of the help, 4000 is a clear sign bit with the biased exponent 16384; less the
  // bias of 16383 that leaves 1, and the significand C90F... stands for about 1.5708, so the value
  // is 1.5708 * 2. For the negative of it the first group would be C000, as the sign is the top
  // bit of the four hex digits.
  m.def(
      "bits",
      [](py::handle value) { return KalkPython::ToStr(kalk::Bits(KalkPython::FromObject(value)).View()); },
      py::arg("value"),
      "The bits of a value as \"SEEE:MMMMMMMMMMMMMMMM\": sign and biased exponent, then the significand, in "
      "upper-case hex, as kalk --json gives them: \"4000:C90FDAA22168C235\" for the engine's pi.");
  m.def(
      "significant",
      [](py::handle value, int digits) {
        return KalkPython::ToStr(kalk::Significant(KalkPython::FromObject(value), digits).View());
      },
      py::arg("value"), py::arg("digits"),
      "The value with digits significant digits (1 to 21; others are taken as the nearest), rounded half "
      "away "
      "from zero on the exact decimal value of its bits, zeros kept: fixed from 1e-10 to 1e9 where the "
      "digits "
      "reach the point (\"3.14\", \"120\" for 3 digits), scientific otherwise (\"1.2E+3\"). \"0\" for a "
      "zero; an infinity or a NaN as display gives it. kalk --sig N.");
  // Zero digits has a meaning of its own here, the digits that display shows, whereas significant
  // takes 0 as 1, the nearest count it allows. The default of 0 therefore rounds no further than
  // display does.
  m.def(
      "engineering",
      [](py::handle value, int digits, bool siPrefix) {
        return KalkPython::ToStr(kalk::Engineering(KalkPython::FromObject(value), digits, siPrefix).View());
      },
      py::arg("value"), py::arg("digits") = 0, py::arg("si_prefix") = false,
      "Engineering notation: 1 to 3 digits before the point and an exponent that is a multiple of 3 "
      "(\"12.5E+3\", \"-470E-9\", none for the units), or with si_prefix the SI prefix after a blank instead "
      "(\"12.5 k\", \"-470 n\"; micro written u; beyond the prefixes the exponent). digits 0 keeps the "
      "digits "
      "that display shows; 1 to 21 rounds as significant does. kalk --eng and --eng=si.");
  m.def(
      "exact",
      [](py::handle value) { return KalkPython::ToStr(kalk::Exact(KalkPython::FromObject(value)).View()); },
      py::arg("value"),
      "The shortest text that the engine reads back into exactly these bits: evaluate of it gives the value "
      "again (\"0.1\", \"1500\", \"1~-300\", \"-0\"); an infinity or a NaN as display gives it. kalk "
      "--exact.");
  m.def(
      "in_base",
      [](py::handle value, int base) {
        // The value is converted before the base is looked at, so an error from FromObject comes
        // ahead of the one about the base. The Text is kept in a variable because both its length
        // and its view are needed.
        const kalk::Text text = kalk::InBase(KalkPython::FromObject(value), base);
        // Tested before the length, so that a wrong base is named as the cause even when the value
        // has no form either: 2.5 in base 10 gives this error, 2.5 in base 16 the next one.
        if (base != 16 && base != 8 && base != 2) throw py::value_error("the base is 16, 8 or 2");
        // An empty text is how the library's answer shows that the value has no form in the base;
        // without this test Python would get an empty str instead of a ValueError.
        if (text.Length == 0)
          throw py::value_error("only a whole value below 2^64 in magnitude has a form in a base");
        return KalkPython::ToStr(text.View());
      },
      py::arg("value"), py::arg("base"),
      "A whole value below 2^64 in magnitude in base 16, 8 or 2 with its prefix (\"0xFF\", \"0o17\", "
      "\"-0b101\"); ValueError for another value or base. kalk --base B.");
  m.def(
      "error_message",
      [](int code, std::string_view language) {
        return std::string(kalk::ErrorMessage(code, LanguageOf(language)));
      },
      py::arg("code"), py::arg("language") = "cs",
      "The message of an error code, in Czech (\"cs\") or English (\"en\"): error_message(9) is \"Deleni "
      "nulou\", error_message(9, \"en\") \"Division by zero\"; \"Neznama chyba\" outside the table.");
  m.def(
      "function_names",
      [] {
        py::list names;
        // The table's indices run from 1 to FunctionCount inclusive. DescribeFunction is called
        // with the same numbering, so a loop from 0 would go wrong in both places.
        for (int i = 1; i <= kalk::FunctionCount; ++i) names.append(std::string(kalk::FunctionName(i)));
        return names;
      },
      "The names of the 36 built-in functions, in capitals, in the table's order.");
  m.def(
      "describe_function",
      [](std::string_view name, std::string_view language) {
        // Resolved before the search, so a wrong language raises ValueError even when the name is
        // unknown too.
        const kalk::Language chosen = LanguageOf(language);
        for (int i = 1; i <= kalk::FunctionCount; ++i) {
          // The table's names are in capitals, so only the given name is raised to upper case:
          // "sin" finds SIN. The whole name has to match; a beginning of one is not enough.
          if (kalk::FunctionName(i) == KalkPython::Upper(name))
            return HelpOf(kalk::DescribeFunction(i, chosen));
        }
        // Carries the name as the caller wrote it, not its upper-case form.
        throw py::key_error(std::string(name));
      },
      py::arg("name"), py::arg("language") = "cs",
      "The help of a built-in function by name (letter case does not matter), as kalk's \"? NAME\" shows it, "
      "in Czech (\"cs\") or English (\"en\"): a FunctionHelp. KeyError for a name that is no built-in "
      "function.");
  // The arguments are declared without names, so Python code has to pass the five of them by
  // position, in the order of the lambda.
  m.def(
      "_report",
      [](std::string_view line, int code, int position, std::string_view text, std::string_view hint) {
        return KalkPython::ErrorReport(line, code, position, text, hint);
      },
      "kalk's report of an error: the message line, the line and a caret under the position (str of "
      "kalk.Error).");
  m.def(
      "_time_evaluate",
      [](EngineObject& engine, std::string_view text, long count) {
        // the bench's measure of the C++ call alone: count evaluations in a loop, in seconds
        return engine.On([&] {
          // The clock is read inside the function given to On, so a wait for the engine or for the
          // GIL around it is not counted. steady_clock is used because it does not jump when the
          // system's time is set.
          const auto start = std::chrono::steady_clock::now();
          // What Evaluate returns is dropped unchecked: a text with an error raises nothing here,
          // and its failing evaluations are timed like others. A count of 0 or less runs no
          // evaluation and gives a time near zero.
          for (long i = 0; i < count; ++i) engine.Core().Evaluate(text);
          const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
          return spent.count();
        });
      },
      "The seconds that count evaluations of text take in C++ on the engine (for the bench).");

  // --- engines ---

  py::class_<EngineObject> engine(m, "Engine", EngineDoc);
  // Iteration differs from a dict's: it yields NamedValue tuples, not names, so its items do not
  // serve as keys for engine[...], while "in" takes a name through __contains__. __iter__ joins
  // two sequences into a new one, so variables made during a loop do not appear in it. __len__
  // adds the same two, so a variable that hides a constant counts beside it. Pickling pairs State
  // with FromState: what one writes into its dict, the other has to read.
  engine.def(py::init<>(), "A new engine: the 42 constants, ANS 0, degrees, no variables or host functions.")
      .def(
          "evaluate", &EngineObject::Evaluate, py::arg("text"), py::arg("start") = 1,
          "Evaluates an expression of at most 239 bytes (as UTF-8) from the 1-based byte position start on: "
          "the "
          "bytes before it are not read, but positions count from the text's beginning. Returns the value, a "
          "numpy.longdouble (finite); raises kalk.Error. ANS stays as it was.")
      .def("run", &EngineObject::Run, py::arg("line"),
           "One line of the calculator, as kalk reads it: an expression, NAME = EXPRESSION (makes the "
           "variable or "
           "changes it) or NAME = (deletes it); a tab is a blank. After every success ANS holds the result. "
           "Returns a Line (kind, value, name, message); raises kalk.Error with the position in the whole "
           "line.")
      .def("__getitem__", &EngineObject::Get, py::arg("name"),
           "The value of the variable or constant name (letter case does not matter), as an expression reads "
           "it: "
           "a variable hides a constant of its name. KeyError when the name is neither.")
      .def("__setitem__", &EngineObject::Set, py::arg("name"), py::arg("value"),
           "Sets the variable name to value exactly, making it when there is none. kalk.Error for a name "
           "that no "
           "variable may have: 29 not a name, 30 over 40 characters, 31 a function's name, 34 ANS.")
      .def("__delitem__", &EngineObject::Delete, py::arg("name"),
           "Deletes the variable name: KeyError when there is none; kalk.Error for a name that no variable "
           "may "
           "have.")
      .def("__contains__", &EngineObject::Contains, py::arg("name"),
           "Whether name is a variable or a constant of the engine.")
      .def(
          "__iter__", [](EngineObject& self) { return py::iter(self.Constants() + self.Variables()); },
          "The constants (ANS, E, PI, ... in their order), then the variables in the order they were made, "
          "each "
          "a NamedValue (name, value, description).")
      .def(
          "__len__", [](EngineObject& self) { return self.Constants().size() + self.Variables().size(); },
          "The count of constants and variables.")
      .def("constants", &EngineObject::Constants,
           "The 42 constants, ANS first, as NamedValue (name, value, description with the unit in brackets).")
      .def("variables", &EngineObject::Variables,
           "The variables in the order they were made, as NamedValue (name, value, \"\").")
      .def_property("last_result", &EngineObject::LastResult, &EngineObject::SetLastResult,
                    "ANS, the last result: what run stores after each successful line (0 at the start).")
      .def_property(
          "angle_unit", &EngineObject::AngleUnit, &EngineObject::SetAngleUnit,
          "The unit of the angles that the trigonometric functions take and give, and of RAD, DEG and "
          "GRAD: \"deg\" (the default), \"rad\" or \"grad\" (0, 1, 2 are taken too). kalk.Error 39 for "
          "another.")
      .def_property(
          "constants_set", &EngineObject::ConstantsSet, &EngineObject::SetConstantsSet,
          "The set of the 20 physical constants' values (the names that begin with \"_\"): 1986, the "
          "store's own, which an engine starts with, or 2018, the CODATA 2018 values, exact where the SI "
          "of 2019 fixes them. kalk.Error 39 for another. kalk --constants.")
      .def(
          "define_function", &EngineObject::DefineFunction, py::arg("name"), py::arg("function"),
          py::arg("arguments") = py::none(),
          "Gives the engine a function of the host's: function is called with its arguments as "
          "numpy.longdouble and returns a number, taken exactly. arguments (1 to 16) is the count of its "
          "positional parameters without a default unless given. It is called as the built-ins are: F(x) or "
          "F x for one argument, F(a, b) for more. A ValueError or an ArithmeticError that it raises (other "
          "than a kalk.Error) refuses the arguments: kalk.Error 37 just after the name, with the exception's "
          "message as the error's text; any other exception is raised from the engine's call. The name "
          "follows "
          "a variable's rules; a built-in's name is error 31. Defining a name again gives it the new "
          "function. "
          "It runs on the thread that evaluates, with the GIL; a call of its own engine gives error 38.")
      .def("undefine_function", &EngineObject::UndefineFunction, py::arg("name"),
           "Removes the host function name; kalk.Error 18 when there is none.")
      .def("functions", &EngineObject::Functions,
           "The host functions in the order of definition: a dict of upper-case name and count of arguments.")
      .def("look_up", &EngineObject::LookUp, py::arg("name"),
           "What name means in an expression, tested in the evaluator's order: a Meaning, or None.")
      .def(
          "compile",
          [](py::object self, std::string_view text, std::vector<std::string> parameters) {
            // self is taken as a Python object, not as EngineObject&, because the program stores
            // it: that reference keeps the engine alive as long as the program, whose raw pointer
            // Owner would otherwise dangle once Python dropped the engine.
            return ProgramObject(std::move(self), text, std::move(parameters));
          },
          py::arg("text"), py::arg("parameters") = std::vector<std::string>(),
          "Compiles text with parameters (up to 64 names, each a valid variable name, none twice): a "
          "Program. "
          "The parameters behave as variables: they hide variables and constants of their names. An error of "
          "the text is raised by each call, as Engine.evaluate would raise it; a bad parameter list raises "
          "kalk.Error now (29 to 31, 34; 39 for a name given twice or too many names).")
      .def("clone", &EngineObject::Clone,
           "An independent copy: the same variables, constants, ANS, angle unit, host functions and place in "
           "the random sequence.")
      .def(py::pickle([](EngineObject& self) { return self.State(); },
                      [](const py::dict& state) { return EngineObject::FromState(state); }))
      .def("__repr__", [](EngineObject& self) {
        // A new engine reads "<kalk.Engine: 0 variables, 0 host functions, angles in deg>". The
        // counts are put in without adjusting the nouns, so one variable shows as "1 variables".
        return "<kalk.Engine: " + std::to_string(self.Variables().size()) + " variables, " +
               std::to_string(self.Functions().size()) + " host functions, angles in " + self.AngleUnit() +
               ">";
      });

  // No init is defined, so Python code cannot construct a Program directly and gets one from
  // Engine.compile. That method is registered above, before this class; this works because
  // pybind11 looks up the type of a returned object at the call, by which time the class is known.
  py::class_<ProgramObject>(m, "Program", ProgramDoc)
      .def("__call__", &ProgramObject::Call, "Runs the program; see the class's help.")
      .def_property_readonly("text", &ProgramObject::Text, "The text compiled.")
      .def_property_readonly("parameters", &ProgramObject::Parameters, "The parameters' names as given.")
      .def_property_readonly("engine", &ProgramObject::Engine, "The engine the program belongs to.")
      .def("__repr__", [](const ProgramObject& self) {
        std::string names;
        // The separator depends on whether something has been gathered yet, so the first name gets
        // none: x and y give "x, y", and a program without parameters shows "of ()".
        for (const py::handle name : self.Parameters())
          names += (names.empty() ? "" : ", ") + name.cast<std::string>();
        // The text goes through Python's repr, which quotes it and escapes control characters, so
        // that the result stays on one line: <kalk.Program 'r^2*pi' of (r)>.
        return "<kalk.Program " + py::repr(py::str(self.Text())).cast<std::string>() + " of (" + names + ")>";
      });

  // pybind11 names the classes' module after the extension, kalk._kalk; this replaces it with the
  // public package, as NamedTuple does for the tuples through its module argument. Pickle finds a
  // class by this module and its name, so a pickled engine refers to kalk.Engine. It comes last
  // because both attributes have to exist by then.
  for (const char* name : {"Engine", "Program"}) m.attr(name).attr("__module__") = "kalk";
}
