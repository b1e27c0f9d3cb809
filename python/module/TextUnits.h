// Python strs as the library's UTF-16 units, and units as strs.
#pragma once

#include <Python.h>

#include <cstddef>
#include <memory>
#include <string_view>

namespace getcode::python {

// Where CPython keeps a str's characters: taken with the GIL, read without
// it (a str never changes, and the caller holds a reference).
struct StrView {
  int Kind = PyUnicode_1BYTE_KIND;
  const void* Data = nullptr;
  std::size_t Length = 0;
};

// The str's storage; -1 with a Python exception set when it cannot be had.
int ViewOf(PyObject* text, StrView& view);

// A text as zero-terminated UTF-16 units (the terminator not in Size).
struct Units {
  const char16_t* Data = nullptr;
  std::size_t Size = 0;
  std::unique_ptr<char16_t[]> Owned;  // when the str is not held as UTF-16
  std::u16string_view View() const { return {Data, Size}; }
};

// The units of a str, borrowed where CPython holds them at two bytes a
// character (its storage ends with U+0000); else widened, or split into
// surrogate pairs beyond the BMP (a lone surrogate stays one unit). Needs no
// GIL; throws std::bad_alloc.
Units UnitsOf(const StrView& text);

// A str of UTF-16 units: pairs of surrogates join, a lone one stays. With
// `unlocked`, the GIL is let go while the units are scanned and copied (for
// long texts: other threads run meanwhile). Null with a Python exception set
// when the str cannot be made.
PyObject* StrOf(std::u16string_view units, bool unlocked);

}  // namespace getcode::python
