// The library's conversions for the Python layer: a str, the bytes of a
// file (any buffer), or an open file, each converted with the GIL let go
// from the first unit read to the last unit of the stream copied.
#pragma once

#include <pybind11/pybind11.h>

#include <string_view>

#include "getcode.h"

namespace getcode::python {

// Each gives the stream as a str, or, when the document does not convert,
// (status, reason, message, line, column, offset, byte_offset, excerpt,
// context): the library's status and reason; the report's message (for
// bytes that do not decode it names the encoding as the file spells it);
// the place; the report's start of the line, and the line around the fault
// with a caret (see FaultText.h).

// A str; one that holds U+0000, which the library would take as its end,
// fails there with GETCODE_NUL_CHARACTER.
pybind11::object ConvertText(pybind11::str text);

// Anything with the buffer protocol, read in place.
pybind11::object ConvertBuffer(pybind11::handle data);

// The file open at the descriptor, from its start: a regular file is read
// straight into the area the stream is then written to, so that its bytes
// and its stream share their memory, as xml2code does.
pybind11::object ConvertDescriptor(int descriptor);

// A streaming conversion's failure, `report` without its U+0000; `bytes`
// the document's first bytes (up to a little past the fault, when
// ShowsLine), for the line around the fault, or empty.
pybind11::tuple StreamFailure(const GetCodeStreamResult& result,
                              std::u16string_view report,
                              std::string_view bytes);
bool ShowsLine(const GetCodeStreamResult& result);

}  // namespace getcode::python
