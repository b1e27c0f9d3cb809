// The compiled half of the getcode package: the library's conversions, its
// statuses, and the C++ reader (getcode_reader.hpp), for the
// Python layer in __init__.py, which turns their outcomes into its
// exceptions.
#include <Python.h>
#include <pybind11/pybind11.h>

#include "Conversion.h"
#include "Reader.h"
#include "RecordStream.h"
#include "StreamToFile.h"
#include "getcode.h"
#include "getcode_version.h"

namespace py = pybind11;

// pybind11 runs this body once, at import of _getcode. Any exception thrown here makes that import
// fail.
PYBIND11_MODULE(_getcode, module) {
  using namespace getcode::python;
  module.doc() =
      "The getcode library and its C++ reader; use the getcode package.";
  // This is a macro from getcode_version.h, fixed when the module is compiled.
  module.attr("__version__") = GETCODE_VERSION_STRING;
  // getcode.h's statuses, by their names there without GETCODE_.
  module.attr("CONVERTED") = int{GETCODE_CONVERTED};
  module.attr("NOT_WELL_FORMED") = int{GETCODE_NOT_WELL_FORMED};
  module.attr("UNBOUND_PREFIX") = int{GETCODE_UNBOUND_PREFIX};
  module.attr("OUTPUT_LIMIT") = int{GETCODE_OUTPUT_LIMIT};
  module.attr("AREA_TOO_SMALL") = int{GETCODE_AREA_TOO_SMALL};
  module.attr("OUT_OF_MEMORY") = int{GETCODE_OUT_OF_MEMORY};
  module.attr("INVALID_BYTES") = int{GETCODE_INVALID_BYTES};
  module.attr("UNKNOWN_ENCODING") = int{GETCODE_UNKNOWN_ENCODING};
  module.attr("NUL_CHARACTER") = int{GETCODE_NUL_CHARACTER};
  module.attr("CANCELLED") = int{GETCODE_CANCELLED};
  // This is the shared tail of the three docstrings below, whose functions all return either the
  // stream or the same outcome tuple.
  const char* outcome =
      ": the stream as a str, or (status, reason, message, line, column, "
      "offset, byte_offset, excerpt, context). The GIL is let go meanwhile.";
  // Each docstring is joined from its own lead sentence and the shared outcome text.
  module.def("convert_text", &ConvertText, py::arg("text"),
             (std::string("Converts a document given as a str") + outcome)
                 .c_str());
  module.def("convert_bytes", &ConvertBuffer, py::arg("data"),
             (std::string("Converts the bytes of an XML file, read in place "
                          "from any buffer") +
              outcome)
                 .c_str());
  module.def("convert_descriptor", &ConvertDescriptor, py::arg("descriptor"),
             (std::string("Converts the file open at a descriptor, from its "
                          "start; OSError when it cannot be read") +
              outcome)
                 .c_str());
  // Unlike the three functions above, this one gives None on success rather than a str, since the
  // stream is written to the descriptor instead.
  module.def("convert_to_descriptor", &ConvertToDescriptor, py::arg("read"),
             py::arg("seek"), py::arg("total"), py::arg("descriptor"),
             "Converts the document read(size) gives, a chunk at a time, and "
             "writes its stream as UTF-8 to the file open at the descriptor; "
             "seek (None or the source's) lets it be read again. None when it "
             "converted, else (status, reason, message, line, column, offset, "
             "byte_offset, excerpt, context).");
  // Both iterator types are heap types made with PyType_FromSpec, not pybind11 classes. A null
  // return leaves a Python exception set, which error_already_set carries out of module init.
  PyObject* stream = MakeRecordStreamType();
  if (!stream) throw py::error_already_set();
  // reinterpret_steal takes over the new reference made above, so the type is not leaked once the
  // module holds its own.
  module.add_object("RecordStream", py::reinterpret_steal<py::object>(stream));
  PyObject* reader = MakeReaderType();
  if (!reader) throw py::error_already_set();
  module.add_object("Reader", py::reinterpret_steal<py::object>(reader));
}
