// records(): the C++ reader (getcode_reader.hpp) as a Python iterator type.
#pragma once

#include <Python.h>

namespace getcode::python {

// A new reference to the type Reader(stream, record, fault, ambiguous),
// whose instances yield the stream's records as instances of `record` and
// raise its faults as `fault` or `ambiguous`; null with an exception set.
PyObject* MakeReaderType();

}  // namespace getcode::python
