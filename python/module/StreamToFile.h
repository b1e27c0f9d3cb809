// convert_file_to(): a document's stream written to a file as UTF-8 while
// the document is converted, neither of them held whole.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

namespace getcode::python {

// Converts the document that `read` gives (as SourceConversion takes it)
// and writes its stream, as UTF-8, to the file open at `descriptor`.
// Returns None once the whole stream is written, or the outcome of a
// document that does not convert (see Conversion.h), after part of its
// stream may have been written. OSError when the file cannot be written.
pybind11::object ConvertToDescriptor(pybind11::object read,
                                     pybind11::object seek,
                                     std::uint64_t total, int descriptor);

}  // namespace getcode::python
