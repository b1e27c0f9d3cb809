#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace getcode::python {

// A str made from a stream that comes in pieces, kept as compact as the str
// will be: one byte a character while every character fits one, widened to
// two or four when one does not. It is kept in blocks of its own pages,
// each handed back to the system once copied into the str, so making the
// str never holds the characters twice: the peak is the str and a block.
// Appending needs no GIL; making the str does.
class StrBuilder {
 public:
  StrBuilder() = default;
  StrBuilder(const StrBuilder&) = delete;
  StrBuilder& operator=(const StrBuilder&) = delete;
  ~StrBuilder();

  // Units of UTF-16; a pair may be split between calls. Throws
  // std::bad_alloc.
  void Append(std::u16string_view units);
  // The str; the builder is left empty. Null with a Python error set when
  // memory runs out.
  PyObject* Make();

 private:
  static constexpr std::size_t BlockChars = std::size_t{1} << 20;

  void Widen(std::size_t width);
  void Put(Py_UCS4 character);
  void Clear() noexcept;

  std::vector<unsigned char*> Blocks;  // each BlockChars characters of Width
  std::size_t Width = 1;               // bytes a character
  std::size_t Length = 0;              // characters
  Py_UCS4 Largest = 0;
  char16_t PendingHigh = 0;  // a high surrogate waiting for its pair
};

}  // namespace getcode::python
