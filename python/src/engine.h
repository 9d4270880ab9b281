// The engine and its compiled programs as Python objects: kalk.Engine and kalk.Program over
// kalk::Engine and kalk::Program, with the host's functions as Python callables and the errors
// as kalk.Error.
//
// The engine computes without the GIL: every call releases it, then takes the engine's own lock,
// so that other Python threads run meanwhile and an engine shared between threads is used by
// one of them at a time, as the library asks. A host function takes the GIL back for its
// callable. A Python exception that a callable raises (other than a refusal) waits until the
// engine's call has returned and is raised from it then.
#pragma once

#include <kalk/kalk.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace KalkPython {

namespace py = pybind11;

// The Python classes that the module makes at its start: kalk.Error and the named tuples.
struct ModuleTypes {
  py::object Error;       // kalk.Error, from kalk._errors
  py::object NamedValue;  // (name, value, description)
  py::object Line;        // (kind, value, name, message)
  py::object Meaning;     // (kind, name, value, description)
  py::object Help;        // a built-in function's help
};
ModuleTypes& Types();

// A name upper case, as the engine keeps names (ASCII letters; other bytes as they are).
std::string Upper(std::string_view text);

// A text of the engine's as a Python str; a byte of no UTF-8 sequence (a text cut at 255 bytes
// inside a character, say) becomes U+FFFD, as in kalk --json.
py::str ToStr(std::string_view text);

// Raises kalk.Error for the failed result of an operation on line (the text, the line or the
// name that the operation read): its code, position, text, message and hint. index is the
// element of an array that failed, or None.
[[noreturn]] void RaiseError(const kalk::Result& result, std::string_view line,
                             py::object index = py::none());

// A host function's callable and its count of arguments: the context the engine gives back to
// the callback.
struct HostCallable {
  py::object Function;
  int Arguments;
};

// The Python exception that a host function raised during an engine call on this thread, kept
// until the call returns. One is made around every engine call; calls nest when a host function
// uses another engine.
class PendingException {
 public:
  PendingException();
  ~PendingException();
  PendingException(const PendingException&) = delete;
  PendingException& operator=(const PendingException&) = delete;
  // The current call's, on the calling thread; nullptr outside an engine call.
  static PendingException* Current();
  bool Holds() const { return Type != nullptr; }
  // Takes the Python error that is set now (with the GIL held).
  void Take();
  // Raises the exception taken, if there is one (with the GIL held).
  void Rethrow();

 private:
  PyObject* Type = nullptr;
  PyObject* Value = nullptr;
  PyObject* Traceback = nullptr;
  PendingException* Outer;
};

class EngineObject {
 public:
  EngineObject();  // raises MemoryError when the engine gets no memory
  explicit EngineObject(kalk::Engine engine);

  // Runs call on the engine without the GIL and under the engine's lock; raises the exception
  // a host function left.
  template <class Call>
  auto On(Call&& call) -> decltype(call()) {
    PendingException pending;
    std::optional<decltype(call())> outcome;
    {
      py::gil_scoped_release release;
      std::lock_guard<std::recursive_mutex> lock(Busy);
      outcome.emplace(call());
    }
    pending.Rethrow();
    return std::move(*outcome);
  }

  kalk::Engine& Core() { return Engine; }
  bool HasHostFunctions() const { return !Hosts.empty(); }

  py::object Evaluate(std::string_view text, int start);
  py::object Run(std::string_view line);
  py::object Get(std::string_view name);
  void Set(std::string_view name, py::handle value);
  void Delete(std::string_view name);
  bool Contains(std::string_view name);
  py::list Constants();
  py::list Variables();
  py::object LastResult();
  void SetLastResult(py::handle value);
  std::string AngleUnit();
  void SetAngleUnit(py::handle unit);
  int ConstantsSet();
  void SetConstantsSet(int set);
  void DefineFunction(std::string_view name, py::object function, py::object arguments);
  void UndefineFunction(std::string_view name);
  py::dict Functions();
  py::object LookUp(std::string_view name);
  std::unique_ptr<EngineObject> Clone();
  py::dict State();
  static std::unique_ptr<EngineObject> FromState(const py::dict& state);

 private:
  kalk::Engine Engine;
  std::recursive_mutex Busy;
  // the host functions' callables by upper-case name; a clone shares them
  std::vector<std::pair<std::string, std::shared_ptr<HostCallable>>> Hosts;
};

// How a call over arrays answers a failed element.
enum class ErrorMode { Raise, Nan, Mask };

class ProgramObject {
 public:
  ProgramObject(py::object engine, std::string_view text, std::vector<std::string> parameters);

  // program(*values, threads=1, errors="raise", **named_values)
  py::object Call(py::args values, py::kwargs named);

  const std::string& Text() const { return Source; }
  py::tuple Parameters() const;
  py::object Engine() const { return EngineRef; }

 private:
  py::object RunScalars(const std::vector<py::object>& values, ErrorMode mode);
  py::object RunArrays(const std::vector<py::object>& values, int threads, ErrorMode mode);

  py::object EngineRef;  // keeps the engine alive as long as its program
  EngineObject* Owner;
  kalk::Program Core;
  std::string Source;
  std::vector<std::string> Names;
  // A text that names RANDOM may draw from the engine's sequence: its rows run in order, as
  // those of an engine with host functions do.
  bool MayDrawRandom;
};

}  // namespace KalkPython
