/*
 * Exposes CodeReader over a whole str as a Python iterator type built from type slots. ReaderNew
 * checks the record type, takes the str's units and starts a CodeReader on WithoutLineEnd of them.
 * Each ReaderNext then makes one record through RecordMaker. At the end it raises the reader's
 * fault, as the ambiguous or the plain fault type, once only; later calls just stop. The C++ state
 * lives in a ReaderState the instance owns and deletes in dealloc.
 */
#include "Reader.h"

#include <pybind11/pybind11.h>

#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "RecordMaking.h"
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
  std::optional<RecordMaker> Records;
  py::object FaultType, AmbiguousType;
  // This is set once the fault has been raised, so any later next() ends quietly instead of
  // raising it again.
  bool Raised = false;
};

struct ReaderObject {
  // tp_alloc zeroes the object, so this stays null until ReaderNew fills it, and the delete in
  // dealloc is harmless before then.
  PyObject_HEAD ReaderState* State;
};

PyObject* ReaderNew(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const char* names[] = {"stream", "record", "fault", "ambiguous",
                                nullptr};
  PyObject *stream, *record, *fault, *ambiguous;
  // "U" requires a str. The other three may be any object: record is checked next, and fault and
  // ambiguous are later called with (offset, message).
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "UOOO:Reader",
                                   const_cast<char**>(names), &stream, &record,
                                   &fault, &ambiguous))
    return nullptr;
  if (!RecordMaker::Accepts(record)) return nullptr;
  StrView view;
  // This runs before tp_alloc, so a failure here leaves nothing to free.
  if (ViewOf(stream, view) != 0) return nullptr;
  auto* self = reinterpret_cast<ReaderObject*>(type->tp_alloc(type, 0));
  if (!self) return nullptr;
  try {
    auto state = std::make_unique<ReaderState>();
    // Holding the str keeps alive the memory the units may point into.
    state->Stream = py::reinterpret_borrow<py::str>(stream);
    state->Records.emplace(py::reinterpret_borrow<py::object>(record));
    state->FaultType = py::reinterpret_borrow<py::object>(fault);
    state->AmbiguousType = py::reinterpret_borrow<py::object>(ambiguous);
    state->StreamUnits = UnitsOf(view);
    // The walker is built only after StreamUnits is in place, so it reads units that stay put.
    state->Walker.emplace(WithoutLineEnd(state->StreamUnits.View()));
    self->State = state.release();
  } catch (const std::bad_alloc&) {
    // Dealloc runs on the half-made object; State is still null, so only the object itself is
    // freed.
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
        // The exception instance is made by calling its type with the offset and message, then set
        // as the current error.
        py::object error = type(fault->Offset, fault->Message);
        PyErr_SetObject(type.ptr(), error.ptr());
      }
      return nullptr;  // with no exception set: the end
    }
    // Make turns the walker's name and value views into str objects before the next call to Next
    // can move on.
    return state.Records->Make(record->Kind, record->Name, record->Value,
                               record->Depth, record->Offset);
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

// Default flags only, so the type cannot be subclassed and is not tracked by the garbage
// collector.
PyType_Spec ReaderSpec = {"getcode._getcode.Reader", sizeof(ReaderObject), 0,
                          Py_TPFLAGS_DEFAULT, ReaderSlots};

}  // namespace

// Each call builds a new heap type.
PyObject* MakeReaderType() { return PyType_FromSpec(&ReaderSpec); }

}  // namespace getcode::python
