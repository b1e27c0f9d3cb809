#include "Reader.h"

#include <pybind11/pybind11.h>

#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "TextUnits.h"
#include "getcode_reader.hpp"

namespace getcode::python {
namespace {

namespace py = pybind11;

// What a reader holds; the records are made as instances of the Record type
// given, faults raised as the exception types given. A type of its own, not
// a pybind11 class: the interpreter calls its tp_iternext directly, once a
// record.
struct ReaderState {
  py::str Stream;  // the units point into it, or into their own copy
  Units StreamUnits;
  std::optional<getcode::CodeReader> Walker;
  py::object RecordType, FaultType, AmbiguousType;
  py::object Kinds[4];
  std::vector<py::object> OpenNames;  // an end record repeats its start's
  bool Raised = false;
};

struct ReaderObject {
  PyObject_HEAD ReaderState* State;
};

py::object StrOf(std::u16string_view units) {
  PyObject* text = getcode::python::StrOf(units, false);
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(text);
}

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
  StrView view;
  if (ViewOf(stream, view) != 0) return nullptr;
  auto* self = reinterpret_cast<ReaderObject*>(type->tp_alloc(type, 0));
  if (!self) return nullptr;
  try {
    auto state = std::make_unique<ReaderState>();
    state->Stream = py::reinterpret_borrow<py::str>(stream);
    state->RecordType = py::reinterpret_borrow<py::object>(record);
    state->FaultType = py::reinterpret_borrow<py::object>(fault);
    state->AmbiguousType = py::reinterpret_borrow<py::object>(ambiguous);
    state->StreamUnits = UnitsOf(view);
    state->Walker.emplace(WithoutLineEnd(state->StreamUnits.View()));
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
      name = StrOf(record->Name);
      if (record->Kind == getcode::RecordKind::ElementStart)
        state.OpenNames.push_back(name);
    }
    py::object fields[] = {state.Kinds[static_cast<int>(record->Kind)],
                           std::move(name), StrOf(record->Value),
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

PyObject* MakeReaderType() { return PyType_FromSpec(&ReaderSpec); }

}  // namespace getcode::python
