#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace getcode::python {

// A str made from a stream that comes in pieces, kept as compact as the str
// will be: one byte a character while every character fits one, widened to
// two or four when one does not. So a stream of N characters takes N bytes
// here and N in the str, never the two bytes a unit of UTF-16. Appending
// needs no GIL; making the str does.
class StrBuilder {
 public:
  StrBuilder() = default;
  StrBuilder(const StrBuilder&) = delete;
  StrBuilder& operator=(const StrBuilder&) = delete;
  ~StrBuilder();

  // Room for about `characters` characters, to spare growing.
  void Reserve(std::size_t characters);
  // Units of UTF-16; a pair may be split between calls. Throws
  // std::bad_alloc.
  void Append(std::u16string_view units);
  // The str; the builder is left empty. Null with a Python error set when
  // memory runs out.
  PyObject* Make();

 private:
  void Widen(std::size_t width);
  void Grow(std::size_t more);
  void Put(Py_UCS4 character);

  unsigned char* Data = nullptr;  // from malloc: realloc may move it cheaply
  std::size_t Width = 1;          // bytes a character
  std::size_t Length = 0;         // characters
  std::size_t Capacity = 0;       // characters
  Py_UCS4 Largest = 0;
  char16_t PendingHigh = 0;       // a high surrogate waiting for its pair
};

}  // namespace getcode::python
