/*
 * Wraps a calculator engine for Python: arguments are converted to C++ values, the engine call
 * runs as a lambda through On, and the outcome becomes Python objects or a raised exception. The
 * lambdas run without the GIL, so they touch only C++ data; Python objects are built before or
 * after them. Host functions travel the other way: the engine calls CallHostFunction, which takes
 * the GIL, runs the callable and leaves an unexpected exception in the thread's PendingException
 * for On to raise. Hosts owns the callables to which the engine holds plain pointers, so it has to
 * change in step with the engine's definitions.
 */
#include "engine.h"

#include <algorithm>
#include <cctype>

#include "values.h"

namespace KalkPython {

namespace {

py::object NamedValueOf(const kalk::NamedValue& entry) {
  return Types().NamedValue(ToStr(entry.Name.View()), ToScalar(entry.Value), ToStr(entry.Info.View()));
}

// The innermost engine call's PendingException on this thread. Nested calls form a stack linked
// through Outer, and being thread-local it needs no lock.
thread_local PendingException* CurrentPending = nullptr;

// Whether the exception a host function's callable raised refuses its arguments: a ValueError
// or an ArithmeticError (math.sqrt(-1), 1/0, math.exp(1e6)), but no kalk.Error, which comes
// from an engine the callable used and is raised as it is.
bool IsRefusal(py::error_already_set& error) {
  // The second test matters when the Error class derives from one of the two built-in classes: the
  // first test alone would then turn an engine's error into a refusal.
  return (error.matches(PyExc_ValueError) || error.matches(PyExc_ArithmeticError)) &&
         !error.matches(Types().Error);
}

// The refusal's text: the exception's message, cut at a character to fit the engine's buffer.
void WriteRefusal(py::error_already_set& error, char* refusal, size_t size) {
  // Without this, size - 1 below would wrap around to a huge length.
  if (size == 0) return;
  std::string text;
  // Turning the exception into text runs Python code and can itself raise; the name of the
  // exception's class then serves as the message.
  try {
    text = py::str(error.value()).cast<std::string>();
  } catch (py::error_already_set&) {
    text = py::str(error.type().attr("__name__")).cast<std::string>();
  }
  size_t length = std::min(text.size(), size - 1);
  // Bytes 0x80 to 0xBF continue a UTF-8 character, so while the first dropped byte is one of them
  // the cut moves back. With size 4 and the bytes 61 62 C3 A9, length starts at 3, the byte A9
  // moves it to 2, and C3 stops it: "ab" remains.
  while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
    --length;
  std::copy_n(text.data(), length, refusal);
  refusal[length] = '\0';
}

// The engine's callback for every host function: calls the callable with the arguments as
// numpy.longdouble and takes its answer exactly. Nothing is thrown into the engine.
int CallHostFunction(const long double* arguments, int count, long double* result, char* refusal, size_t size,
                     void* context) {
  // The context is the HostCallable that DefineFunction registered; it must outlive the engine's
  // definition.
  const HostCallable& host = *static_cast<const HostCallable*>(context);
  // On released the GIL before entering the engine. Declared ahead of the Python objects below,
  // this guard is destroyed after them, so their references are dropped with the GIL held.
  py::gil_scoped_acquire gil;
  // Once an exception is held, later callables in the same engine call are not run, so the first
  // exception is the one raised and Take never overwrites references it owns.
  PendingException* pending = PendingException::Current();
  if (pending != nullptr && pending->Holds()) return 1;  // the call ends with the exception already
  try {
    py::tuple values(count);
    for (int i = 0; i < count; ++i) values[static_cast<size_t>(i)] = ToScalar(arguments[i]);
    py::object answer;
    // Only what the callable itself raises can count as a refusal. An answer that FromObject
    // rejects is handled by the outer handlers, even if the exception is a ValueError.
    try {
      answer = host.Function(*values);
    } catch (py::error_already_set& error) {
      if (!IsRefusal(error)) throw;
      WriteRefusal(error, refusal, size);
      return 1;
    }
    *result = FromObject(answer);
    return 0;
  } catch (py::error_already_set& error) {
    // Each handler sets the Python error indicator, from which the code after the try block either
    // takes the exception or reports it.
    error.restore();
  } catch (py::builtin_exception& error) {
    error.set_error();
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "an unknown C++ exception in a host function");
  }
  if (pending != nullptr) {
    pending->Take();
  } else {
    // With no enclosing On call there is nobody to raise the exception to, so Python reports it as
    // unraisable and the engine just sees a failure.
    PyErr_WriteUnraisable(host.Function.ptr());
  }
  return 1;
}

// The count of arguments of a callable, from its signature: its positional parameters without
// a default. TypeError when the signature does not tell (none, *args, no signature).
int ArgumentsOf(const py::object& function) {
  const py::module_ inspect = py::module_::import("inspect");
  py::object signature;
  try {
    // For f(a, b, c=1) the count is 2: c has a default and is left out. Keyword-only parameters
    // are not counted either.
    signature = inspect.attr("signature")(function);
  } catch (py::error_already_set& error) {
    // These two types are how inspect says that it has no signature to give; anything else is
    // passed on unchanged.
    if (!error.matches(PyExc_ValueError) && !error.matches(PyExc_TypeError)) throw;
    throw py::type_error(
        "the function's signature does not say how many arguments it takes: give arguments=");
  }
  const py::object parameter = inspect.attr("Parameter");
  int count = 0;
  for (const py::handle item : signature.attr("parameters").attr("values")()) {
    const py::object kind = item.attr("kind");
    if (kind.equal(parameter.attr("VAR_POSITIONAL")))
      throw py::type_error("a function of *args takes any count of arguments: give arguments=");
    const bool positional =
        kind.equal(parameter.attr("POSITIONAL_ONLY")) || kind.equal(parameter.attr("POSITIONAL_OR_KEYWORD"));
    if (positional && item.attr("default").is(parameter.attr("empty"))) ++count;
  }
  if (count == 0)
    throw py::type_error("the function takes no positional argument without a default: give arguments=");
  return count;
}

// Indexed by the engine's angle unit number, so the order must match it: 0, 1, 2. State also
// stores these words, and SetAngleUnit reads them back.
constexpr const char* AngleWords[] = {"deg", "rad", "grad"};

}  // namespace

std::string Upper(std::string_view text) {
  std::string upper(text);
  // The cast to unsigned char is required: toupper is undefined for a negative char value other
  // than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The "replace" mode keeps malformed bytes from raising, so a null here means another failure,
// such as lack of memory. The new reference is handed to the py::str without a further increment.
py::str ToStr(std::string_view text) {
  PyObject* str = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  if (str == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(str);
}

ModuleTypes& Types() {
  // Never deleted on purpose: a static object's destructor would drop Python references after the
  // interpreter has shut down. The fields begin as null handles and must be filled before anything
  // here calls them.
  static ModuleTypes* const types = new ModuleTypes();  // lives as long as the interpreter
  return *types;
}

// Needs the GIL, so it is called after On has returned, never inside a lambda. The exception is
// set as Python's current error first, because error_already_set picks it up from there.
[[noreturn]] void RaiseError(const kalk::Result& result, std::string_view line, py::object index) {
  const std::string_view hint = kalk::ErrorHint(result, line);
  py::object error = Types().Error(result.Code, result.Position, ToStr(result.ErrorText.View()),
                                   ToStr(kalk::ErrorMessage(result.Code)), ToStr(hint), ToStr(line), index);
  PyErr_SetObject(Types().Error.ptr(), error.ptr());
  throw py::error_already_set();
}

// --- pending exceptions ---

PendingException::PendingException() : Outer(CurrentPending) { CurrentPending = this; }

// Must run with the GIL held, and in reverse order of construction so that Outer is again the
// innermost call. On satisfies both by declaring the object outside the block that releases the
// GIL.
PendingException::~PendingException() {
  CurrentPending = Outer;
  Py_XDECREF(Type);
  Py_XDECREF(Value);
  Py_XDECREF(Traceback);
}

PendingException* PendingException::Current() { return CurrentPending; }

// Fetching clears Python's error indicator and gives this object its own references. The fields
// are overwritten without release, so they must be empty beforehand.
void PendingException::Take() { PyErr_Fetch(&Type, &Value, &Traceback); }

void PendingException::Rethrow() {
  if (Type == nullptr) return;
  PyErr_Restore(Type, Value, Traceback);
  // PyErr_Restore has taken over the references; left in place, they would be released a second
  // time by the destructor.
  Type = Value = Traceback = nullptr;
  throw py::error_already_set();
}

// --- the engine ---

EngineObject::EngineObject() {
  // pybind11 translates bad_alloc into MemoryError.
  if (!Engine.Valid()) throw std::bad_alloc();
}

EngineObject::EngineObject(kalk::Engine engine) : Engine(std::move(engine)) {
  if (!Engine.Valid()) throw std::bad_alloc();
}

py::object EngineObject::Evaluate(std::string_view text, int start) {
  const kalk::Result result = On([&] { return Engine.Evaluate(text, start); });
  if (!result.Ok()) RaiseError(result, text);
  return ToScalar(result.Value);
}

py::object EngineObject::Run(std::string_view line) {
  const kalk::LineResult result = On([&] { return Engine.Run(line); });
  const py::object none = py::none();
  // Each successful kind returns from the switch; a failed line leaves it and reaches RaiseError,
  // which does not return.
  switch (result.Kind) {
    case kalk::LineKind::Blank:
      return Types().Line("blank", none, none, none);
    case kalk::LineKind::Value:
      return Types().Line("value", ToScalar(result.Value), none, none);
    case kalk::LineKind::Assigned:
    case kalk::LineKind::Deleted: {
      const bool assigned = result.Kind == kalk::LineKind::Assigned;
      const py::object message =
          result.StoreMessage.Length > 0 ? py::object(ToStr(result.StoreMessage.View())) : none;
      return Types().Line(assigned ? "assigned" : "deleted", assigned ? ToScalar(result.Value) : none,
                          ToStr(result.Name.View()), message);
    }
    case kalk::LineKind::Failed:
      break;
  }
  RaiseError(result, line);
}

py::object EngineObject::Get(std::string_view name) {
  const kalk::NameMeaning meaning = On([&] { return Engine.LookUpName(name); });
  // A name that means a function raises KeyError just like an unknown one, in agreement with
  // Contains.
  if (meaning.Kind != kalk::NameKind::Variable && meaning.Kind != kalk::NameKind::Constant)
    throw py::key_error(std::string(name));
  return ToScalar(meaning.Value);
}

void EngineObject::Set(std::string_view name, py::handle value) {
  // Converted before On because reading a Python object needs the GIL; a value that cannot be
  // converted raises before the engine is touched.
  const long double exact = FromObject(value);
  const kalk::Result result = On([&] { return Engine.SetVariable(name, exact); });
  if (!result.Ok()) RaiseError(result, name);
}

void EngineObject::Delete(std::string_view name) {
  const kalk::Result result = On([&] { return Engine.DeleteVariable(name); });
  // A missing variable becomes KeyError, as for a Python mapping; other failures stay kalk.Error.
  if (result.Code == kalk::Errors::NoSuchVariable) throw py::key_error(std::string(name));
  if (!result.Ok()) RaiseError(result, name);
}

bool EngineObject::Contains(std::string_view name) {
  const kalk::NameMeaning meaning = On([&] { return Engine.LookUpName(name); });
  return meaning.Kind == kalk::NameKind::Variable || meaning.Kind == kalk::NameKind::Constant;
}

py::list EngineObject::Constants() {
  // Entries are collected in a C++ vector because the visitor runs without the GIL; the Python
  // list is built afterwards. The comma expression gives the visitor its true, since push_back
  // returns nothing.
  std::vector<kalk::NamedValue> entries;
  On([&] {
    return Engine.ForEachConstant([&](const kalk::NamedValue& e) { return entries.push_back(e), true; });
  });
  py::list list;
  for (const kalk::NamedValue& entry : entries) list.append(NamedValueOf(entry));
  return list;
}

py::list EngineObject::Variables() {
  std::vector<kalk::NamedValue> entries;
  On([&] {
    return Engine.ForEachVariable([&](const kalk::NamedValue& e) { return entries.push_back(e), true; });
  });
  py::list list;
  for (const kalk::NamedValue& entry : entries) list.append(NamedValueOf(entry));
  return list;
}

py::object EngineObject::LastResult() {
  return ToScalar(On([&] { return Engine.LastResult(); }));
}

void EngineObject::SetLastResult(py::handle value) {
  const long double exact = FromObject(value);
  // On keeps the lambda's outcome in an optional, which cannot hold void, hence the 0.
  On([&] { return Engine.SetLastResult(exact), 0; });
}

std::string EngineObject::AngleUnit() {
  return AngleWords[On([&] { return Engine.GetAngleUnit(); })];
}

void EngineObject::SetAngleUnit(py::handle unit) {
  int chosen = -1;
  std::string given;
  if (py::isinstance<py::str>(unit)) {
    given = unit.cast<std::string>();
    for (int i = 0; i < 3; ++i) {
      // Case does not matter: "Grad" and "GRAD" both choose 2.
      if (Upper(given) == Upper(AngleWords[i])) chosen = i;
    }
  } else if (PyLong_Check(unit.ptr()) && !PyBool_Check(unit.ptr())) {
    // A bool is a Python int too, so the condition excludes it; True goes to the TypeError below
    // instead of meaning 1.
    given = py::str(unit).cast<std::string>();
    const long number = PyLong_AsLong(unit.ptr());
    // An integer too large for long gives -1 with an OverflowError set. Clearing it lets the range
    // test refuse the number like any other outside 0 to 2.
    if (number == -1 && PyErr_Occurred()) PyErr_Clear();
    chosen = number >= 0 && number < 3 ? static_cast<int>(number) : -1;
  } else {
    throw py::type_error("the angle unit is \"deg\", \"rad\" or \"grad\" (or 0, 1, 2)");
  }
  // An unrecognised unit never reaches the engine, but shares the failure path with one the engine
  // refuses.
  const int code = chosen < 0 ? static_cast<int>(kalk::Errors::BadArgument)
                              : On([&] { return Engine.SetAngleUnit(chosen); });
  if (code != kalk::Errors::None) {
    kalk::Result failure;
    failure.Code = code;
    failure.Position = 1;
    RaiseError(failure, given);
  }
}

int EngineObject::ConstantsSet() {
  return On([&] { return Engine.GetConstants(); });
}

void EngineObject::SetConstantsSet(int set) {
  const int code = On([&] { return Engine.SetConstants(set); });
  if (code != kalk::Errors::None) {
    kalk::Result failure;
    failure.Code = code;
    failure.Position = 1;
    RaiseError(failure, std::to_string(set));
  }
}

void EngineObject::DefineFunction(std::string_view name, py::object function, py::object arguments) {
  if (!PyCallable_Check(function.ptr())) throw py::type_error("a host function must be callable");
  // A count given explicitly is taken without looking at the signature, which is what admits
  // callables of *args.
  const int count = arguments.is_none() ? ArgumentsOf(function) : arguments.cast<int>();
  auto host = std::make_shared<HostCallable>(HostCallable{function, count});
  // The engine is asked first: if it refuses, host is dropped and Hosts still holds the earlier
  // callable under that name.
  const kalk::Result result =
      On([&] { return Engine.DefineFunction(name, count, CallHostFunction, host.get()); });
  if (!result.Ok()) RaiseError(result, name);
  // The name as the engine reports it, not as the caller typed it, so that redefining and removing
  // find the same entry.
  const std::string stored(result.Name.View());
  for (auto& entry : Hosts) {
    if (entry.first == stored) {
      entry.second = std::move(host);  // the engine calls the new one already
      return;
    }
  }
  Hosts.emplace_back(stored, std::move(host));
}

void EngineObject::UndefineFunction(std::string_view name) {
  const kalk::Result result = On([&] { return Engine.UndefineFunction(name); });
  if (!result.Ok()) RaiseError(result, name);
  const std::string stored(result.Name.View());
  // The callable is released only after the engine has dropped its definition and with it the
  // pointer.
  Hosts.erase(
      std::remove_if(Hosts.begin(), Hosts.end(), [&](const auto& entry) { return entry.first == stored; }),
      Hosts.end());
}

py::dict EngineObject::Functions() {
  std::vector<kalk::HostFunctionInfo> functions;
  On([&] {
    // This visitor has no captures and receives the vector through the void pointer argument.
    return Engine.ForEachFunction(
        [](const kalk::HostFunctionInfo& info, void* list) {
          static_cast<std::vector<kalk::HostFunctionInfo>*>(list)->push_back(info);
          return true;
        },
        &functions);
  });
  py::dict answer;
  for (const kalk::HostFunctionInfo& info : functions) answer[ToStr(info.Name.View())] = info.Arguments;
  return answer;
}

py::object EngineObject::LookUp(std::string_view name) {
  const kalk::NameMeaning meaning = On([&] { return Engine.LookUpName(name); });
  const py::object none = py::none();
  switch (meaning.Kind) {
    case kalk::NameKind::Function:
      return Types().Meaning("function", ToStr(meaning.Name.View()), none, none);
    case kalk::NameKind::HostFunction:
      return Types().Meaning("host function", ToStr(meaning.Name.View()), none, none);
    case kalk::NameKind::Variable:
      return Types().Meaning("variable", ToStr(meaning.Name.View()), ToScalar(meaning.Value), none);
    case kalk::NameKind::Constant:
      return Types().Meaning("constant", ToStr(meaning.Name.View()), ToScalar(meaning.Value),
                             ToStr(meaning.Info.View()));
    case kalk::NameKind::None:
      break;
  }
  // An unknown name is an ordinary answer here, None, where Get raises KeyError.
  return none;
}

std::unique_ptr<EngineObject> EngineObject::Clone() {
  kalk::Engine copy = On([&] { return Engine.Clone(); });
  auto clone = std::make_unique<EngineObject>(std::move(copy));
  // Copies the shared pointers, not the callables: each HostCallable lives until both engines have
  // let go of it, so undefining a function in one leaves the other's usable.
  clone->Hosts = Hosts;
  return clone;
}

py::dict EngineObject::State() {
  // Keeps the name and value of each variable, items 0 and 1 of the named tuple, and drops the
  // description. FromState depends on these keys and on the order inside the tuples.
  py::list variables;
  for (const py::handle entry : Variables())
    variables.append(py::make_tuple(entry[py::int_(0)], entry[py::int_(1)]));
  py::list functions;
  for (const auto& entry : Hosts)
    functions.append(py::make_tuple(ToStr(entry.first), entry.second->Arguments, entry.second->Function));
  py::dict state;
  state["angle_unit"] = AngleUnit();
  state["constants_set"] = ConstantsSet();
  state["last_result"] = LastResult();
  state["variables"] = variables;
  state["functions"] = functions;
  return state;
}

std::unique_ptr<EngineObject> EngineObject::FromState(const py::dict& state) {
  auto engine = std::make_unique<EngineObject>();
  engine->SetAngleUnit(state["angle_unit"]);
  engine->SetConstantsSet(state["constants_set"].cast<int>());
  engine->SetLastResult(state["last_result"]);
  for (const py::handle entry : state["variables"])
    engine->Set(entry[py::int_(0)].cast<std::string>(), entry[py::int_(1)]);
  // The stored count, item 1, is passed along so that the signature is not inspected again; a
  // callable of *args could not be restored otherwise.
  for (const py::handle entry : state["functions"])
    engine->DefineFunction(entry[py::int_(0)].cast<std::string>(),
                           py::reinterpret_borrow<py::object>(entry[py::int_(2)]),
                           py::reinterpret_borrow<py::object>(entry[py::int_(1)]));
  return engine;
}

}  // namespace KalkPython
