// The compiled half of the getcode package: the library's conversions and
// the C++ reader (getcode_reader.hpp), for the Python layer in __init__.py,
// which turns their outcomes into its exceptions.
#include <Python.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "getcode.h"
#include "getcode_reader.hpp"
#include "getcode_version.h"

namespace py = pybind11;

namespace {

// A str of UTF-16 units: pairs of surrogates join, a lone one stays.
py::str FromUnits(std::u16string_view units) {
  bool surrogates = false;
  for (char16_t unit : units)
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      surrogates = true;
      break;
    }
  PyObject* text;
  if (!surrogates) {
    text = PyUnicode_FromKindAndData(PyUnicode_2BYTE_KIND, units.data(),
                                     static_cast<Py_ssize_t>(units.size()));
  } else {
    int order = -1;  // little-endian, whatever the platform
    std::string bytes(units.size() * 2, '\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
      bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
      bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    text = PyUnicode_DecodeUTF16(bytes.data(),
                                 static_cast<Py_ssize_t>(bytes.size()),
                                 "surrogatepass", &order);
  }
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

// UTF-16LE bytes as units, aligned for the library.
std::u16string UnitsOf(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(
        static_cast<unsigned char>(bytes[2 * i]) |
        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return units;
}

// What one conversion came to: (status, what the library wrote (the stream
// or its report, without the closing U+0000), reason ("" when converted),
// line, column, unit offset, byte offset).
py::tuple Outcome(const GetCodeResult& result, std::u16string_view written) {
  while (!written.empty() && written.back() == u'\0') written.remove_suffix(1);
  const char* reason =
      result.Status == GETCODE_CONVERTED ? "" : GetCodeReason(&result);
  return py::make_tuple(result.Status, FromUnits(written),
                        py::str(reason ? reason : ""), result.Location.Line,
                        result.Location.Column, result.Location.Offset,
                        result.ByteOffset);
}

// Calls `convert(capacity, buffer, result)` with room for most streams,
// again with room for the whole stream when that was too little.
template <typename Convert>
py::tuple Run(std::size_t guess, Convert convert) {
  std::u16string buffer(guess, u'\0');
  GetCodeResult result{};
  {
    py::gil_scoped_release unlocked;
    for (;;) {
      result = GetCodeResult{};
      result.Size = sizeof result;
      convert(buffer.data(), buffer.size(), &result);
      if (result.Status != GETCODE_AREA_TOO_SMALL ||
          result.Needed <= buffer.size())
        break;
      buffer.assign(result.Needed, u'\0');
    }
  }
  std::size_t size =
      result.Needed < buffer.size() ? result.Needed : buffer.size();
  return Outcome(result, std::u16string_view(buffer.data(), size));
}

// Room for nearly every stream in one call; never a product that wraps.
std::size_t Guess(std::size_t units) {
  constexpr std::size_t Most = static_cast<std::size_t>(1) << 28;
  return units < Most ? 3 * units + 4096 : units;
}

// A document as UTF-16LE bytes that end with U+0000.
py::tuple ConvertText(py::bytes source) {
  std::u16string text = UnitsOf(std::string_view(source));
  return Run(Guess(text.size()),
             [&](char16_t* out, std::size_t capacity, GetCodeResult* result) {
               GetCodeWithResult(text.c_str(), out, capacity, result);
             });
}

// The bytes of an XML file, decoded as the library decodes them.
py::tuple ConvertBytes(py::bytes source) {
  std::string bytes(source);
  return Run(Guess(bytes.size()), [&](char16_t* out, std::size_t capacity,
                                      GetCodeResult* result) {
    GetCodeFromBytes(bytes.data(), bytes.size(), out, capacity, result);
  });
}

// The records of a stream, read by getcode::CodeReader; made as instances
// of the Record type given, faults raised as the exception types given.
class Reader {
 public:
  Reader(py::str stream, py::object record, py::object fault,
         py::object ambiguous)
      : Stream(std::move(stream)),
        RecordType(std::move(record)),
        FaultType(std::move(fault)),
        AmbiguousType(std::move(ambiguous)) {
    if (!PyType_Check(RecordType.ptr()) ||
        !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(RecordType.ptr()),
                          &PyTuple_Type))
      throw py::type_error("the record type must be a tuple type");
    PyObject* text = Stream.ptr();
    auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(text));
    std::u16string_view view;
    switch (PyUnicode_KIND(text)) {
      case PyUnicode_2BYTE_KIND:
        // Two bytes a character are the units themselves: no copy.
        view = {reinterpret_cast<const char16_t*>(PyUnicode_DATA(text)),
                length};
        break;
      case PyUnicode_1BYTE_KIND: {
        const auto* latin1 = PyUnicode_1BYTE_DATA(text);
        Copy.assign(latin1, latin1 + length);
        view = Copy;
        break;
      }
      default: {
        // Beyond the BMP: two units a character; surrogates as they are.
        PyObject* encoded =
            PyUnicode_AsEncodedString(text, "utf-16-le", "surrogatepass");
        if (!encoded) throw py::error_already_set();
        auto bytes = py::reinterpret_steal<py::bytes>(encoded);
        Copy = UnitsOf(std::string_view(bytes));
        view = Copy;
      }
    }
    Walker.emplace(view);
    for (const char* kind : {"N", "A", "T", "D"}) Kinds.append(py::str(kind));
  }

  py::object Next() {
    std::optional<getcode::CodeRecord> record = Walker->Next();
    if (!record) {
      if (const auto& fault = Walker->Fault(); fault && !Raised) {
        Raised = true;
        py::object type = fault->Ambiguous ? AmbiguousType : FaultType;
        PyErr_SetObject(type.ptr(), type(fault->Offset, fault->Message).ptr());
        throw py::error_already_set();
      }
      throw py::stop_iteration();
    }
    auto* type = reinterpret_cast<PyTypeObject*>(RecordType.ptr());
    py::object kind = Kinds[static_cast<std::size_t>(record->Kind)];
    py::object fields[] = {kind, FromUnits(record->Name),
                           FromUnits(record->Value), py::int_(record->Depth),
                           py::int_(record->Offset)};
    // As tuple.__new__(Record, fields): a tuple of the record type.
    PyObject* made = type->tp_alloc(type, 5);
    if (!made) throw py::error_already_set();
    for (Py_ssize_t i = 0; i < 5; ++i)
      PyTuple_SET_ITEM(made, i, fields[i].release().ptr());
    return py::reinterpret_steal<py::object>(made);
  }

 private:
  py::str Stream;  // the views point into it, or into Copy
  std::u16string Copy;
  std::optional<getcode::CodeReader> Walker;
  py::object RecordType, FaultType, AmbiguousType;
  py::list Kinds;
  bool Raised = false;
};

}  // namespace

PYBIND11_MODULE(_getcode, module) {
  module.doc() =
      "The getcode library and its C++ reader; use the getcode package.";
  module.attr("__version__") = GETCODE_VERSION_STRING;
  module.def("convert_text", &ConvertText, py::arg("source"),
             "Converts a document given as UTF-16LE bytes ending with "
             "U+0000: (status, written, reason, line, column, offset, "
             "byte_offset).");
  module.def("convert_bytes", &ConvertBytes, py::arg("source"),
             "Converts the bytes of an XML file; as convert_text.");
  py::class_<Reader>(module, "Reader")
      .def(py::init<py::str, py::object, py::object, py::object>(),
           py::arg("stream"), py::arg("record"), py::arg("fault"),
           py::arg("ambiguous"))
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &Reader::Next);
}
