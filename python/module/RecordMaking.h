#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "getcode_reader.hpp"

namespace getcode::python {

// Records made as instances of the host's Record type, as
// tuple.__new__(Record, fields): kind, name, value, depth, offset. An end
// record repeats its start's name object, so each name is made once.
class RecordMaker {
 public:
  // False, with a TypeError set, when `record` is not a tuple type.
  static bool Accepts(PyObject* record);

  explicit RecordMaker(pybind11::object recordType);

  // A new reference. Throws pybind11::error_already_set and std::bad_alloc.
  PyObject* Make(RecordKind kind, std::u16string_view name,
                 std::u16string_view value, std::size_t depth,
                 std::uint64_t offset);

 private:
  pybind11::object Type;
  pybind11::object Kinds[4];
  std::vector<pybind11::object> OpenNames;  // an end record repeats its start's
};

}  // namespace getcode::python
