// Values between Python and the engine, bit for bit: the engine's long double is numpy's
// longdouble on x86-64, so a value goes out as a numpy.longdouble scalar and comes in from one
// as it is, and from a float or an int exactly (an int wider than the 64-bit significand rounded
// once, to nearest with ties to even). No value passes through a decimal text or a double.
#pragma once

#include <pybind11/pybind11.h>

namespace KalkPython {

namespace py = pybind11;

// numpy.longdouble holding value.
py::object ToScalar(long double value);

// The value of a number: a numpy.longdouble; a float (numpy.float64 among them); an int or a
// bool; a numpy scalar or 0-d array of a type that numpy converts to longdouble without loss
// (the other floats, the integers). Raises TypeError for anything else, a text among them, and
// OverflowError for an int beyond longdouble's range.
long double FromObject(py::handle object);

// Whether object is a value for FromObject rather than an array: not a numpy array of one
// dimension or more, a list or a tuple.
bool IsScalar(py::handle object);

}  // namespace KalkPython
