// The compiled half of the getcode package: the library's conversions and
// the C++ reader (getcode_reader.hpp), for the Python layer in __init__.py,
// which turns their outcomes into its exceptions.
#include <Python.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The units of a str, without a copy where CPython holds it at two bytes a
// character (those are the units); else widened, or split into surrogate
// pairs beyond the BMP (a lone surrogate stays one unit).
std::u16string_view UnitsOfText(PyObject* text, std::u16string& copy) {
  auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(text));
  switch (PyUnicode_KIND(text)) {
    case PyUnicode_2BYTE_KIND:
      return {reinterpret_cast<const char16_t*>(PyUnicode_DATA(text)), length};
    case PyUnicode_1BYTE_KIND: {
      const Py_UCS1* latin1 = PyUnicode_1BYTE_DATA(text);
      copy.assign(latin1, latin1 + length);
      return copy;
    }
    default: {
      const Py_UCS4* wide = PyUnicode_4BYTE_DATA(text);
      std::size_t units = length;
      for (std::size_t i = 0; i < length; ++i) units += wide[i] > 0xFFFF;
      copy.resize(units);
      std::size_t at = 0;
      for (std::size_t i = 0; i < length; ++i) {
        Py_UCS4 c = wide[i];
        if (c > 0xFFFF) {
          c -= 0x10000;
          copy[at++] = static_cast<char16_t>(0xD800 | (c >> 10));
          copy[at++] = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        } else {
          copy[at++] = static_cast<char16_t>(c);
        }
      }
      return copy;
    }
  }
}

// The records of a stream, read by getcode::CodeReader; made as instances
// of the Record type given, faults raised as the exception types given. A
// type of its own, not a pybind11 class: the interpreter calls its
// tp_iternext directly, once a record.
struct ReaderState {
  py::str Stream;  // the views point into it, or into Copy
  std::u16string Copy;
  std::optional<getcode::CodeReader> Walker;
  py::object RecordType, FaultType, AmbiguousType;
  py::object Kinds[4];
  std::vector<py::object> OpenNames;  // an end record repeats its start's
  bool Raised = false;
};

struct ReaderObject {
  PyObject_HEAD ReaderState* State;
};

PyObject* ReaderNew(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const char* names[] = {"stream", "record", "fault", "ambiguous",
                                nullptr};
  PyObject *stream, *record, *fault, *ambiguous;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "UOOO:Reader",
                                   const_cast<char**>(names), &stream, &record,
                                   &fault, &ambiguous))
    return nullptr;
  if (!PyType_Check(record) ||
      !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(record),
                        &PyTuple_Type)) {
    PyErr_SetString(PyExc_TypeError, "the record type must be a tuple type");
    return nullptr;
  }
  if (PyUnicode_READY(stream) != 0) return nullptr;
  auto* self = reinterpret_cast<ReaderObject*>(type->tp_alloc(type, 0));
  if (!self) return nullptr;
  try {
    auto state = std::make_unique<ReaderState>();
    state->Stream = py::reinterpret_borrow<py::str>(stream);
    state->RecordType = py::reinterpret_borrow<py::object>(record);
    state->FaultType = py::reinterpret_borrow<py::object>(fault);
    state->AmbiguousType = py::reinterpret_borrow<py::object>(ambiguous);
    state->Walker.emplace(UnitsOfText(stream, state->Copy));
    const char* kinds[] = {"N", "A", "T", "D"};
    for (int i = 0; i < 4; ++i) state->Kinds[i] = py::str(kinds[i]);
    self->State = state.release();
  } catch (const std::bad_alloc&) {
    Py_DECREF(self);
    return PyErr_NoMemory();
  }
  return reinterpret_cast<PyObject*>(self);
}

void ReaderDealloc(PyObject* object) {
  auto* self = reinterpret_cast<ReaderObject*>(object);
  delete self->State;
  PyTypeObject* type = Py_TYPE(object);
  type->tp_free(object);
  Py_DECREF(type);  // a heap type: each instance holds it
}

PyObject* ReaderNext(PyObject* object) {
  ReaderState& state = *reinterpret_cast<ReaderObject*>(object)->State;
  try {
    std::optional<getcode::CodeRecord> record =
        state.Walker ? state.Walker->Next() : std::nullopt;
    if (!record) {
      const auto& fault = state.Walker->Fault();
      if (fault && !state.Raised) {
        state.Raised = true;
        py::object type =
            fault->Ambiguous ? state.AmbiguousType : state.FaultType;
        py::object error = type(fault->Offset, fault->Message);
        PyErr_SetObject(type.ptr(), error.ptr());
      }
      return nullptr;  // with no exception set: the end
    }
    py::object name;
    if (record->Kind == getcode::RecordKind::ElementEnd) {
      name = std::move(state.OpenNames.back());
      state.OpenNames.pop_back();
    } else {
      name = FromUnits(record->Name);
      if (record->Kind == getcode::RecordKind::ElementStart)
        state.OpenNames.push_back(name);
    }
    py::object fields[] = {state.Kinds[static_cast<int>(record->Kind)],
                           std::move(name), FromUnits(record->Value),
                           py::int_(record->Depth), py::int_(record->Offset)};
    // As tuple.__new__(Record, fields): a tuple of the record type.
    auto* type = reinterpret_cast<PyTypeObject*>(state.RecordType.ptr());
    PyObject* made = type->tp_alloc(type, 5);
    if (!made) return nullptr;
    for (Py_ssize_t i = 0; i < 5; ++i)
      PyTuple_SET_ITEM(made, i, fields[i].release().ptr());
    return made;
  } catch (py::error_already_set& error) {
    error.restore();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  }
  return nullptr;
}

PyType_Slot ReaderSlots[] = {
    {Py_tp_doc, const_cast<char*>("Reader(stream, record, fault, ambiguous): "
                                  "the records of a stream.")},
    {Py_tp_new, reinterpret_cast<void*>(ReaderNew)},
    {Py_tp_dealloc, reinterpret_cast<void*>(ReaderDealloc)},
    {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void*>(ReaderNext)},
    {0, nullptr}};

PyType_Spec ReaderSpec = {"getcode._getcode.Reader", sizeof(ReaderObject), 0,
                          Py_TPFLAGS_DEFAULT, ReaderSlots};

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
  PyObject* reader = PyType_FromSpec(&ReaderSpec);
  if (!reader) throw py::error_already_set();
  module.add_object("Reader", py::reinterpret_steal<py::object>(reader));
}
