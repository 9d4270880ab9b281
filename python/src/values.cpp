/*
 * Converts numbers between Python objects and the engine's long double. Incoming objects are tried
 * from the plain cases, a longdouble scalar, a float or an int, to the general one, where numpy's
 * own cast runs if it loses nothing. Ints take a path of their own that rounds at most once.
 * Failures are thrown as C++ exceptions that pybind11 turns into Python errors.
 */
#include "values.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include "numpy_api.h"

namespace KalkPython {

namespace {

// An int of more than 64 bits, rounded to the 64-bit significand, to nearest with ties to even.
long double FromWideInt(py::handle object) {
  const py::object given = py::reinterpret_borrow<py::object>(object);
  const bool negative = given < py::int_(0);
  const py::object magnitude = negative ? -given : given;
  const long bits = magnitude.attr("bit_length")().cast<long>();
  // From FromInt only negatives arrive this narrow, -2^63 - 1 down to -(2^64 - 1); the magnitude
  // fits the significand, so nothing is rounded.
  if (bits <= 64) {
    const long double value = static_cast<long double>(magnitude.cast<unsigned long long>());
    return negative ? -value : value;
  }
  const py::object top = magnitude >> py::int_(bits - 64);
  const py::object rest = magnitude - (top << py::int_(bits - 64));
  const py::object half = py::int_(1) << py::int_(bits - 65);
  unsigned long long significand = top.cast<unsigned long long>();
  long exponent = bits - 64;
  // Example: 2^64 + 3 has 65 bits, so top is 2^63 + 1 and rest equals half, 1; top is odd, so the
  // tie goes up to 2^63 + 2 and the result is 2^64 + 4.
  if (rest > half || (rest.equal(half) && (significand & 1u) != 0)) {
    // Adding 1 to all ones would wrap to 0; 2^63 with the exponent one higher is the same value as
    // 2^64.
    if (significand == ULLONG_MAX) {
      significand = 1ull << 63;  // rounded up to the next power of two
      ++exponent;
    } else {
      ++significand;
    }
  }
  if (exponent > LDBL_MAX_EXP) exponent = LDBL_MAX_EXP;  // beyond the range either way
  const long double value = std::ldexp(static_cast<long double>(significand), static_cast<int>(exponent));
  if (std::isinf(value)) {
    PyErr_SetString(PyExc_OverflowError, "the int is too large for numpy.longdouble");
    throw py::error_already_set();
  }
  return negative ? -value : value;
}

long double FromInt(py::handle object) {
  int overflow = 0;
  const long long small = PyLong_AsLongLongAndOverflow(object.ptr(), &overflow);
  if (overflow == 0) {
    if (small == -1 && PyErr_Occurred()) throw py::error_already_set();
    return static_cast<long double>(small);  // 63 bits and a sign fit the significand exactly
  }
  if (overflow > 0) {
    const unsigned long long wide = PyLong_AsUnsignedLongLong(object.ptr());
    // ULLONG_MAX is also the value of 2^64 - 1, so only a pending error tells a failure; it is
    // cleared because the wide path goes on with more Python calls.
    if (!(wide == ULLONG_MAX && PyErr_Occurred())) return static_cast<long double>(wide);
    PyErr_Clear();
  }
  return FromWideInt(object);
}

// numpy's description of longdouble, held for the module's life.
PyArray_Descr* LongDoubleType() {
  static PyArray_Descr* const type = PyArray_DescrFromType(NPY_LONGDOUBLE);
  return type;
}

[[noreturn]] void NotANumber(py::handle object) {
  throw py::type_error(
      "a value must be a numpy.longdouble, a float, an int or a numpy number that converts to "
      "longdouble without loss, not " +
      py::str(py::type::handle_of(object).attr("__name__")).cast<std::string>());
}

}  // namespace

py::object ToScalar(long double value) {
  PyObject* scalar = PyArrayScalar_New(LongDouble);
  if (scalar == nullptr) throw py::error_already_set();
  PyArrayScalar_ASSIGN(scalar, LongDouble, value);
  return py::reinterpret_steal<py::object>(scalar);
}

long double FromObject(py::handle object) {
  PyObject* o = object.ptr();
  if (PyArray_IsScalar(o, LongDouble)) return PyArrayScalar_VAL(o, LongDouble);
  if (PyFloat_Check(o)) return PyFloat_AS_DOUBLE(o);
  if (PyLong_Check(o)) return FromInt(object);
  py::object scalar;
  if (PyArray_Check(o) && PyArray_NDIM(reinterpret_cast<PyArrayObject*>(o)) == 0) {
    PyArrayObject* array = reinterpret_cast<PyArrayObject*>(o);
    // scalar owns the new reference, which keeps o alive up to the cast at the end.
    scalar = py::reinterpret_steal<py::object>(PyArray_ToScalar(PyArray_DATA(array), array));
    if (!scalar) throw py::error_already_set();
    o = scalar.ptr();
    if (PyArray_IsScalar(o, LongDouble)) return PyArrayScalar_VAL(o, LongDouble);
    if (PyFloat_Check(o)) return PyFloat_AS_DOUBLE(o);
  }
  if (!PyArray_IsScalar(o, Generic)) NotANumber(object);
  PyArray_Descr* type = PyArray_DescrFromScalar(o);
  if (type == nullptr) throw py::error_already_set();
  const bool lossless = PyArray_CanCastSafely(type->type_num, NPY_LONGDOUBLE) &&
                        type->type_num != NPY_OBJECT && PyTypeNum_ISNUMBER(type->type_num) &&
                        !PyTypeNum_ISCOMPLEX(type->type_num);
  // Released before the check, so that a refusal leaks no reference.
  Py_DECREF(type);
  if (!lossless) NotANumber(object);
  long double value = 0;
  if (PyArray_CastScalarToCtype(o, &value, LongDoubleType()) < 0) throw py::error_already_set();
  return value;
}

// True promises no conversion: a numpy text scalar passes here and FromObject refuses it.
bool IsScalar(py::handle object) {
  PyObject* o = object.ptr();
  if (PyArray_Check(o)) return PyArray_NDIM(reinterpret_cast<PyArrayObject*>(o)) == 0;
  return PyFloat_Check(o) || PyLong_Check(o) || PyArray_IsScalar(o, Generic);
}

}  // namespace KalkPython
