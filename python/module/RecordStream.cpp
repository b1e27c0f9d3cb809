/*
 * Gives a document's records while it converts. Each next() first asks the RecordCutter for a
 * record. Only when the cutter needs more does it step the SourceConversion, whose output the
 * Append callback feeds back into that same cutter. Once the conversion reports it converted, the
 * cutter is told the stream has ended and is drained. If the conversion fails, failed(outcome) is
 * called. A fault found by the cutter is raised as the ambiguous or plain fault type. Over latches
 * every ending, so later calls return null with no exception set.
 */
#include "RecordStream.h"

#include <pybind11/pybind11.h>

#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "RecordCutter.h"
#include "RecordMaking.h"
#include "SourceConversion.h"

namespace getcode::python {
namespace {

namespace py = pybind11;

struct StreamState {
  // Cutter is declared before Conversion, so it exists when the conversion is given its address.
  // Members are destroyed in reverse order, so it also outlives the conversion.
  RecordCutter Cutter;
  std::optional<SourceConversion> Conversion;
  std::optional<RecordMaker> Records;
  py::object FaultType, AmbiguousType, Failed;
  bool Over = false;
};

struct StreamObject {
  PyObject_HEAD StreamState* State;
};

void Append(void* context, const char16_t* units, std::size_t count) {
  // This is the callback the conversion hands its output to; context is the cutter passed in
  // StreamNew.
  static_cast<RecordCutter*>(context)->Append({units, count});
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
  if (!RecordMaker::Accepts(record)) return nullptr;
  auto* self = reinterpret_cast<StreamObject*>(type->tp_alloc(type, 0));
  if (!self) return nullptr;
  try {
    auto state = std::make_unique<StreamState>();
    // SourceConversion throws bad_alloc when its stream cannot be created; that lands in the catch
    // below, which frees the half-made object.
    state->Conversion.emplace(py::reinterpret_borrow<py::object>(read),
                              py::reinterpret_borrow<py::object>(seek), total,
                              Append, &state->Cutter);
    state->Records.emplace(py::reinterpret_borrow<py::object>(record));
    state->FaultType = py::reinterpret_borrow<py::object>(fault);
    state->AmbiguousType = py::reinterpret_borrow<py::object>(ambiguous);
    state->Failed = py::reinterpret_borrow<py::object>(failed);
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

PyObject* StreamNext(PyObject* object) {
  StreamState& state = *reinterpret_cast<StreamObject*>(object)->State;
  if (state.Over) return nullptr;
  try {
    for (;;) {
      CutRecord record;
      // The loop runs until a record, an end or a failure. Each pass either takes what is already
      // cut or feeds the conversion one more step.
      RecordCutter::Cut cut = state.Cutter.Next(record);
      if (cut == RecordCutter::Cut::Record)
        return state.Records->Make(record.Kind, record.Name, record.Value,
                                   record.Depth, record.Offset);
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
      // Step returns true after feeding a slice or restarting for a reread, so the cutter is asked
      // again.
      if (state.Conversion->Step()) continue;
      // Step returned false, so the conversion is over. If it converted, the cutter may now read
      // what it still holds; otherwise the conversion failed.
      if (state.Conversion->Converted()) {
        state.Cutter.End();
        continue;
      }
      state.Over = true;
      // If failed raises, its error comes back as error_already_set and is restored by the catch
      // below. The RuntimeError is set only when failed returns normally.
      state.Failed(state.Conversion->Failure());
      PyErr_SetString(PyExc_RuntimeError, "the conversion failed");
      return nullptr;
    }
  } catch (py::error_already_set& error) {
    // Any error ends the iteration for good, so a broken conversion is never stepped again.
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

// Default flags only, so the type cannot be subclassed and is not tracked by the garbage
// collector.
PyType_Spec StreamSpec = {"getcode._getcode.RecordStream",
                          sizeof(StreamObject), 0, Py_TPFLAGS_DEFAULT,
                          StreamSlots};

}  // namespace

PyObject* MakeRecordStreamType() { return PyType_FromSpec(&StreamSpec); }

}  // namespace getcode::python
