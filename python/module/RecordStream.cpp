#include "RecordStream.h"

#include <pybind11/pybind11.h>

#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "RecordCutter.h"
#include "SourceConversion.h"
#include "TextUnits.h"

namespace getcode::python {
namespace {

namespace py = pybind11;

struct StreamState {
  RecordCutter Cutter;
  std::optional<SourceConversion> Conversion;
  py::object RecordType, FaultType, AmbiguousType, Failed;
  py::object Kinds[4];
  std::vector<py::object> OpenNames;  // an end record repeats its start's
  bool Over = false;
};

struct StreamObject {
  PyObject_HEAD StreamState* State;
};

void Append(void* context, const char16_t* units, std::size_t count) {
  static_cast<RecordCutter*>(context)->Append({units, count});
}

py::object StrOf(std::u16string_view units) {
  PyObject* text = getcode::python::StrOf(units, false);
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(text);
}

PyObject* StreamNew(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const char* names[] = {"read",  "seek",      "total",  "record",
                                "fault", "ambiguous", "failed", nullptr};
  PyObject *read, *seek, *record, *fault, *ambiguous, *failed;
  unsigned long long total = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOKOOOO:RecordStream",
                                   const_cast<char**>(names), &read, &seek,
                                   &total, &record, &fault, &ambiguous,
                                   &failed))
    return nullptr;
  if (!PyType_Check(record) ||
      !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(record),
                        &PyTuple_Type)) {
    PyErr_SetString(PyExc_TypeError, "the record type must be a tuple type");
    return nullptr;
  }
  auto* self = reinterpret_cast<StreamObject*>(type->tp_alloc(type, 0));
  if (!self) return nullptr;
  try {
    auto state = std::make_unique<StreamState>();
    state->Conversion.emplace(py::reinterpret_borrow<py::object>(read),
                              py::reinterpret_borrow<py::object>(seek), total,
                              Append, &state->Cutter);
    state->RecordType = py::reinterpret_borrow<py::object>(record);
    state->FaultType = py::reinterpret_borrow<py::object>(fault);
    state->AmbiguousType = py::reinterpret_borrow<py::object>(ambiguous);
    state->Failed = py::reinterpret_borrow<py::object>(failed);
    const char* kinds[] = {"N", "A", "T", "D"};
    for (int i = 0; i < 4; ++i) state->Kinds[i] = py::str(kinds[i]);
    self->State = state.release();
  } catch (const std::bad_alloc&) {
    Py_DECREF(self);
    return PyErr_NoMemory();
  }
  return reinterpret_cast<PyObject*>(self);
}

void StreamDealloc(PyObject* object) {
  auto* self = reinterpret_cast<StreamObject*>(object);
  delete self->State;
  PyTypeObject* type = Py_TYPE(object);
  type->tp_free(object);
  Py_DECREF(type);  // a heap type: each instance holds it
}

PyObject* Made(StreamState& state, const CutRecord& record) {
  py::object name;
  if (record.Kind == RecordKind::ElementEnd) {
    name = std::move(state.OpenNames.back());
    state.OpenNames.pop_back();
  } else {
    name = StrOf(record.Name);
    if (record.Kind == RecordKind::ElementStart)
      state.OpenNames.push_back(name);
  }
  py::object fields[] = {
      state.Kinds[static_cast<int>(record.Kind)], std::move(name),
      StrOf(record.Value), py::int_(record.Depth),
      py::reinterpret_steal<py::object>(
          PyLong_FromUnsignedLongLong(record.Offset))};
  if (!fields[4]) throw py::error_already_set();
  auto* type = reinterpret_cast<PyTypeObject*>(state.RecordType.ptr());
  PyObject* made = type->tp_alloc(type, 5);
  if (!made) return nullptr;
  for (Py_ssize_t i = 0; i < 5; ++i)
    PyTuple_SET_ITEM(made, i, fields[i].release().ptr());
  return made;
}

PyObject* StreamNext(PyObject* object) {
  StreamState& state = *reinterpret_cast<StreamObject*>(object)->State;
  if (state.Over) return nullptr;
  try {
    for (;;) {
      CutRecord record;
      RecordCutter::Cut cut = state.Cutter.Next(record);
      if (cut == RecordCutter::Cut::Record) return Made(state, record);
      if (cut == RecordCutter::Cut::Done) {
        state.Over = true;
        if (const auto& fault = state.Cutter.Fault()) {
          py::object type =
              fault->Ambiguous ? state.AmbiguousType : state.FaultType;
          auto offset = py::reinterpret_steal<py::object>(
              PyLong_FromUnsignedLongLong(state.Cutter.FaultOffset()));
          if (!offset) throw py::error_already_set();
          py::object error = type(offset, fault->Message);
          PyErr_SetObject(type.ptr(), error.ptr());
        }
        return nullptr;
      }
      if (state.Conversion->Step()) continue;
      if (state.Conversion->Converted()) {
        state.Cutter.End();
        continue;
      }
      state.Over = true;
      state.Failed(state.Conversion->Failure());
      PyErr_SetString(PyExc_RuntimeError, "the conversion failed");
      return nullptr;
    }
  } catch (py::error_already_set& error) {
    state.Over = true;
    error.restore();
  } catch (const std::bad_alloc&) {
    state.Over = true;
    PyErr_NoMemory();
  }
  return nullptr;
}

PyType_Slot StreamSlots[] = {
    {Py_tp_doc,
     const_cast<char*>("RecordStream(read, seek, total, record, fault, "
                       "ambiguous, failed): a document's records as it is "
                       "converted.")},
    {Py_tp_new, reinterpret_cast<void*>(StreamNew)},
    {Py_tp_dealloc, reinterpret_cast<void*>(StreamDealloc)},
    {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void*>(StreamNext)},
    {0, nullptr}};

PyType_Spec StreamSpec = {"getcode._getcode.RecordStream",
                          sizeof(StreamObject), 0, Py_TPFLAGS_DEFAULT,
                          StreamSlots};

}  // namespace

PyObject* MakeRecordStreamType() { return PyType_FromSpec(&StreamSpec); }

}  // namespace getcode::python
