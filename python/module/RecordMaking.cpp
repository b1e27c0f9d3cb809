/*
 * Builds each record by allocating the given tuple type with its tp_alloc and filling its five
 * slots directly. The four kind strings are made once, at construction. OpenNames is a stack:
 * start records push their name, and end records pop it. This relies on records arriving in
 * nesting order.
 */
#include "RecordMaking.h"

#include <utility>

#include "TextUnits.h"

namespace getcode::python {
namespace {

namespace py = pybind11;

py::object Str(std::u16string_view units) {
  PyObject* text = StrOf(units, false);
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(text);
}

}  // namespace

bool RecordMaker::Accepts(PyObject* record) {
  if (PyType_Check(record) &&
      PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(record), &PyTuple_Type))
    return true;
  PyErr_SetString(PyExc_TypeError, "the record type must be a tuple type");
  return false;
}

RecordMaker::RecordMaker(py::object recordType) : Type(std::move(recordType)) {
  const char* kinds[] = {"N", "A", "T", "D"};
  // The array is indexed by static_cast<int>(kind), so this order must follow RecordKind's. The
  // letters are the same tags the stream uses for start, attribute, text and end.
  for (int i = 0; i < 4; ++i) Kinds[i] = py::str(kinds[i]);
}

PyObject* RecordMaker::Make(RecordKind kind, std::u16string_view name,
                            std::u16string_view value, std::size_t depth,
                            std::uint64_t offset) {
  py::object named;
  if (kind == RecordKind::ElementEnd) {
    named = std::move(OpenNames.back());
    OpenNames.pop_back();
  } else {
    named = Str(name);
    if (kind == RecordKind::ElementStart) OpenNames.push_back(named);
  }
  py::object fields[] = {
      Kinds[static_cast<int>(kind)], std::move(named), Str(value),
      py::int_(depth),
      py::reinterpret_steal<py::object>(PyLong_FromUnsignedLongLong(offset))};
  // This is checked by hand, since PyLong_FromUnsignedLongLong returns null on failure rather than
  // throwing.
  if (!fields[4]) throw py::error_already_set();
  auto* type = reinterpret_cast<PyTypeObject*>(Type.ptr());
  PyObject* made = type->tp_alloc(type, 5);
  if (!made) return nullptr;
  for (Py_ssize_t i = 0; i < 5; ++i)
    PyTuple_SET_ITEM(made, i, fields[i].release().ptr());
  return made;
}

}  // namespace getcode::python
