// numpy's C interface for the module's sources: one table of numpy's functions for the whole
// extension, filled once by ImportNumpy when the module is loaded.
#pragma once

#define PY_ARRAY_UNIQUE_SYMBOL kalk_python_numpy_api
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#ifndef KALK_PYTHON_IMPORTS_NUMPY
#define NO_IMPORT_ARRAY
#endif
#include <Python.h>
#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>
