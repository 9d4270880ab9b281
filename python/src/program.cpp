// kalk.Program: a compiled text run on values or over numpy arrays.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine.h"
#include "numpy_api.h"
#include "values.h"

namespace KalkPython {

namespace {

constexpr long double NotANumber = std::numeric_limits<long double>::quiet_NaN();

ErrorMode ModeOf(const py::handle given) {
  const std::string mode = py::str(given).cast<std::string>();
  if (mode == "raise") return ErrorMode::Raise;
  if (mode == "nan") return ErrorMode::Nan;
  if (mode == "mask") return ErrorMode::Mask;
  throw py::value_error("errors is \"raise\", \"nan\" or \"mask\", not \"" + mode + "\"");
}

// A numpy array of the value given, longdouble or of a type that numpy converts to longdouble
// without loss; a number goes in through FromObject, so that an int beyond 64 bits is rounded
// once there too.
py::object InputArray(const py::object& given) {
  if (IsScalar(given)) {
    PyObject* array = PyArray_ZEROS(0, nullptr, NPY_LONGDOUBLE, 0);
    if (array == nullptr) throw py::error_already_set();
    *static_cast<long double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array))) = FromObject(given);
    return py::reinterpret_steal<py::object>(array);
  }
  PyObject* array = PyArray_FROM_O(given.ptr());
  if (array == nullptr) throw py::error_already_set();
  const int type = PyArray_TYPE(reinterpret_cast<PyArrayObject*>(array));
  if (!PyTypeNum_ISNUMBER(type) || PyTypeNum_ISCOMPLEX(type) ||
      !PyArray_CanCastSafely(type, NPY_LONGDOUBLE)) {
    Py_DECREF(array);
    throw py::type_error(
        "an array of values must hold numbers that convert to longdouble without loss "
        "(longdouble, float64, float32, integers)");
  }
  return py::reinterpret_steal<py::object>(array);
}

struct IteratorDeleter {
  void operator()(NpyIter* iterator) const { NpyIter_Deallocate(iterator); }
};

// The index of flat element flat of an array of shape, as a tuple.
py::tuple IndexOf(npy_intp flat, PyArrayObject* shaped) {
  const int dimensions = PyArray_NDIM(shaped);
  py::tuple index(static_cast<size_t>(dimensions));
  for (int d = dimensions - 1; d >= 0; --d) {
    const npy_intp extent = PyArray_DIM(shaped, d);
    index[static_cast<size_t>(d)] = py::int_(extent > 0 ? flat % extent : 0);
    flat = extent > 0 ? flat / extent : 0;
  }
  return index;
}

}  // namespace

ProgramObject::ProgramObject(py::object engine, std::string_view text, std::vector<std::string> parameters)
    : EngineRef(std::move(engine)),
      Owner(EngineRef.cast<EngineObject*>()),
      Source(text),
      Names(std::move(parameters)),
      MayDrawRandom(Upper(text).find("RANDOM") != std::string::npos) {
  std::vector<std::string_view> views(Names.begin(), Names.end());
  Core =
      Owner->On([&] { return Owner->Core().Compile(Source, views.data(), static_cast<int>(views.size())); });
  if (!Core.Valid()) throw std::bad_alloc();
  // a parameter list that every run would refuse is refused now
  const kalk::Result refused = Core.ParameterError();
  if (!refused.Ok()) RaiseError(refused, refused.ErrorText.View());
}

py::tuple ProgramObject::Parameters() const {
  py::tuple names(Names.size());
  for (size_t k = 0; k < Names.size(); ++k) names[k] = py::str(Names[k]);
  return names;
}

py::object ProgramObject::Call(py::args values, py::kwargs named) {
  int threads = 1;
  ErrorMode mode = ErrorMode::Raise;
  std::vector<py::object> given(Names.size());
  if (values.size() > Names.size())
    throw py::type_error("the program takes " + std::to_string(Names.size()) + " values, not " +
                         std::to_string(values.size()));
  for (size_t k = 0; k < values.size(); ++k) given[k] = values[k];
  for (const auto item : named) {
    const std::string key = item.first.cast<std::string>();
    if (key == "threads") {
      threads = item.second.cast<int>();
      if (threads < 0) throw py::value_error("threads is 0 (as many as the machine has) or more");
      continue;
    }
    if (key == "errors") {
      mode = ModeOf(item.second);
      continue;
    }
    const auto found = std::find_if(Names.begin(), Names.end(),
                                    [&](const std::string& name) { return Upper(name) == Upper(key); });
    if (found == Names.end()) throw py::type_error("the program has no parameter " + key);
    py::object& slot = given[static_cast<size_t>(found - Names.begin())];
    if (slot) throw py::type_error("the value of " + *found + " is given twice");
    slot = py::reinterpret_borrow<py::object>(item.second);
  }
  bool scalars = true;
  for (size_t k = 0; k < given.size(); ++k) {
    if (!given[k]) throw py::type_error("the value of " + Names[k] + " is missing");
    scalars = scalars && IsScalar(given[k]);
  }
  return scalars ? RunScalars(given, mode) : RunArrays(given, threads, mode);
}

py::object ProgramObject::RunScalars(const std::vector<py::object>& values, ErrorMode mode) {
  long double row[64] = {};
  for (size_t k = 0; k < values.size(); ++k) row[k] = FromObject(values[k]);
  const kalk::Result result = Owner->On([&] { return Core.Run(row); });
  if (!result.Ok() && mode == ErrorMode::Raise) RaiseError(result, Source);
  const py::object value = ToScalar(result.Ok() ? result.Value : NotANumber);
  if (mode == ErrorMode::Mask) return py::make_tuple(value, result.Code);
  return value;
}

py::object ProgramObject::RunArrays(const std::vector<py::object>& values, int threads, ErrorMode mode) {
  const int count = static_cast<int>(values.size());
  std::vector<py::object> inputs;
  for (const py::object& value : values) inputs.push_back(InputArray(value));
  // The inputs, then the values and the codes, which the iterator makes in the inputs'
  // broadcast shape. Every operand is seen contiguous: an input that is not (broadcast, of
  // another type, strided) is copied into a buffer of longdouble first.
  std::vector<PyArrayObject*> operands;
  std::vector<npy_uint32> flags;
  std::vector<PyArray_Descr*> types;
  const npy_uint32 inputFlags = NPY_ITER_READONLY | NPY_ITER_CONTIG | NPY_ITER_ALIGNED | NPY_ITER_NBO;
  const npy_uint32 outputFlags =
      NPY_ITER_WRITEONLY | NPY_ITER_ALLOCATE | NPY_ITER_CONTIG | NPY_ITER_ALIGNED | NPY_ITER_NBO;
  for (const py::object& input : inputs) {
    operands.push_back(reinterpret_cast<PyArrayObject*>(input.ptr()));
    flags.push_back(inputFlags);
    types.push_back(PyArray_DescrFromType(NPY_LONGDOUBLE));
  }
  operands.push_back(nullptr);
  flags.push_back(outputFlags);
  types.push_back(PyArray_DescrFromType(NPY_LONGDOUBLE));
  operands.push_back(nullptr);
  flags.push_back(outputFlags);
  types.push_back(PyArray_DescrFromType(NPY_INT));
  // Each buffer of rows is one batch. On one thread a buffer stays small, in the cache; on
  // several, whose workers start and then wait for each other at every batch, it holds 65,536
  // rows a worker, so that a worker that a busy machine schedules late holds up few batches,
  // with at most 64 MiB of buffers in all.
  const int workers = threads > 0 ? threads : static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  const npy_intp bufferRows =
      workers <= 1 ? 16384
                   : std::clamp<npy_intp>(npy_intp{65536} * workers, 8192, (npy_intp{1} << 22) / (count + 1));
  NpyIter* made = NpyIter_AdvancedNew(
      count + 2, operands.data(),
      NPY_ITER_EXTERNAL_LOOP | NPY_ITER_BUFFERED | NPY_ITER_GROWINNER | NPY_ITER_ZEROSIZE_OK, NPY_CORDER,
      NPY_SAFE_CASTING, flags.data(), types.data(), -1, nullptr, nullptr, bufferRows);
  for (PyArray_Descr* type : types) Py_DECREF(type);
  if (made == nullptr) throw py::error_already_set();
  std::unique_ptr<NpyIter, IteratorDeleter> iterator(made);
  NpyIter_IterNextFunc* next = NpyIter_GetIterNext(made, nullptr);
  if (next == nullptr) throw py::error_already_set();
  char** data = NpyIter_GetDataPtrArray(made);
  const npy_intp* rows = NpyIter_GetInnerLoopSizePtr(made);
  const bool inOrder = MayDrawRandom || Owner->HasHostFunctions();

  struct Failure {
    bool Found = false;
    npy_intp Index = 0;
    kalk::Result Result;  // the row's result, when the rows ran one by one
    bool HasResult = false;
    long double Row[64] = {};
  } failure;
  const long batch = Owner->On([&]() -> long {
    if (NpyIter_GetIterSize(made) == 0) return 0;
    npy_intp done = 0;
    const long double* columns[64];
    do {
      const size_t size = static_cast<size_t>(*rows);
      for (int k = 0; k < count; ++k) columns[k] = reinterpret_cast<const long double*>(data[k]);
      long double* out = reinterpret_cast<long double*>(data[count]);
      int* codes = reinterpret_cast<int*>(data[count + 1]);
      if (mode == ErrorMode::Raise && inOrder) {
        // rows one by one, up to the first that fails, as a loop of evaluations would go
        for (size_t r = 0; r < size; ++r) {
          long double row[64] = {};
          for (int k = 0; k < count; ++k) row[k] = columns[k][r];
          const kalk::Result result = Core.Run(row);
          if (!result.Ok()) {
            failure.Found = failure.HasResult = true;
            failure.Index = done + static_cast<npy_intp>(r);
            failure.Result = result;
            return 1;
          }
          out[r] = result.Value;
          codes[r] = 0;
        }
      } else {
        const long failed = Core.RunMany(columns, size, out, codes, nullptr, threads, 1);
        if (failed < 0) return -1;
        if (failed > 0 && mode == ErrorMode::Raise) {
          const size_t r =
              static_cast<size_t>(std::find_if(codes, codes + size, [](int c) { return c != 0; }) - codes);
          failure.Found = true;
          failure.Index = done + static_cast<npy_intp>(r);
          for (int k = 0; k < count; ++k) failure.Row[k] = columns[k][r];
          return 1;
        }
        if (failed > 0) {
          for (size_t r = 0; r < size; ++r) {
            if (codes[r] != 0) out[r] = NotANumber;
          }
        }
      }
      done += static_cast<npy_intp>(size);
    } while (next(made));
    return 0;
  });
  if (batch < 0) throw std::bad_alloc();
  PyArrayObject* valuesArray = NpyIter_GetOperandArray(made)[count];
  if (failure.Found) {
    // the rows that run in threads give no error texts: the failed row runs again for its own,
    // which it gives the same, as nothing it reads has changed
    if (!failure.HasResult) failure.Result = Owner->On([&] { return Core.Run(failure.Row); });
    RaiseError(failure.Result, Source, IndexOf(failure.Index, valuesArray));
  }
  py::object answer = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(valuesArray));
  if (mode == ErrorMode::Mask) {
    py::object codes = py::reinterpret_borrow<py::object>(
        reinterpret_cast<PyObject*>(NpyIter_GetOperandArray(made)[count + 1]));
    return py::make_tuple(answer, codes);
  }
  return answer;
}

}  // namespace KalkPython
