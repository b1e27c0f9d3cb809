#include "StrBuilder.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace getcode::python {
namespace {

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

StrBuilder::~StrBuilder() { std::free(Data); }

void StrBuilder::Reserve(std::size_t characters) {
  if (characters > Capacity) Grow(characters - Length);
}

void StrBuilder::Grow(std::size_t more) {
  if (more > SIZE_MAX / 4 - Length) throw std::bad_alloc();
  std::size_t wanted = Length + more;
  if (wanted <= Capacity) return;
  // By an eighth at least: realloc of a large block remaps its pages
  // instead of copying them, so growing often costs little.
  std::size_t capacity = Capacity + Capacity / 8;
  if (capacity < wanted) capacity = wanted;
  if (capacity < 4096) capacity = 4096;
  if (capacity > SIZE_MAX / 4) capacity = SIZE_MAX / 4;
  void* larger = std::realloc(Data, capacity * Width);
  if (!larger) throw std::bad_alloc();
  Data = static_cast<unsigned char*>(larger);
  Capacity = capacity;
}

// Every character kept so far, stored again at `width` bytes each, in place
// from the last.
void StrBuilder::Widen(std::size_t width) {
  std::size_t old = Width;
  void* larger = std::realloc(Data, (Capacity > 0 ? Capacity : 1) * width);
  if (!larger) throw std::bad_alloc();
  Data = static_cast<unsigned char*>(larger);
  for (std::size_t i = Length; i-- > 0;) {
    Py_UCS4 c = old == 1   ? Data[i]
                : old == 2 ? reinterpret_cast<Py_UCS2*>(Data)[i]
                           : reinterpret_cast<Py_UCS4*>(Data)[i];
    if (width == 2)
      reinterpret_cast<Py_UCS2*>(Data)[i] = static_cast<Py_UCS2>(c);
    else
      reinterpret_cast<Py_UCS4*>(Data)[i] = c;
  }
  Width = width;
}

void StrBuilder::Put(Py_UCS4 c) {
  std::size_t width = c < 0x100 ? 1 : c < 0x10000 ? 2 : 4;
  if (width > Width) Widen(width);
  if (Length == Capacity) Grow(1);
  if (Width == 1)
    Data[Length] = static_cast<unsigned char>(c);
  else if (Width == 2)
    reinterpret_cast<Py_UCS2*>(Data)[Length] = static_cast<Py_UCS2>(c);
  else
    reinterpret_cast<Py_UCS4*>(Data)[Length] = c;
  ++Length;
  if (c > Largest) Largest = c;
}

void StrBuilder::Append(std::u16string_view units) {
  std::size_t i = 0;
  if (PendingHigh != 0 && !units.empty()) {
    char16_t high = PendingHigh;
    PendingHigh = 0;
    if (IsLow(units[0])) {
      Put(0x10000 + ((high - 0xD800u) << 10) + (units[0] - 0xDC00u));
      i = 1;
    } else {
      Put(high);
    }
  }
  Grow(units.size() - i);
  // The common run: units that fit the present width, copied straight.
  for (; i < units.size(); ++i) {
    char16_t unit = units[i];
    if (Width == 1 && unit < 0x100) {
      Data[Length++] = static_cast<unsigned char>(unit);
      if (unit > Largest) Largest = unit;
      continue;
    }
    if (IsHigh(unit)) {
      if (i + 1 == units.size()) {
        PendingHigh = unit;
        break;
      }
      if (IsLow(units[i + 1])) {
        Put(0x10000 + ((unit - 0xD800u) << 10) + (units[++i] - 0xDC00u));
        continue;
      }
    }
    Put(unit);
  }
}

PyObject* StrBuilder::Make() {
  if (PendingHigh != 0) {
    try {
      Put(PendingHigh);
    } catch (const std::bad_alloc&) {
      return PyErr_NoMemory();
    }
    PendingHigh = 0;
  }
  PyObject* text = PyUnicode_New(static_cast<Py_ssize_t>(Length), Largest);
  if (!text) return nullptr;
  std::size_t kind = static_cast<std::size_t>(PyUnicode_KIND(text));
  unsigned char* out = static_cast<unsigned char*>(PyUnicode_DATA(text));
  if (kind == Width) {
    if (Length > 0) std::memcpy(out, Data, Length * Width);
  } else {  // kept wider than the str needs: a pair came and went, say
    for (std::size_t i = 0; i < Length; ++i) {
      Py_UCS4 c = Width == 1   ? Data[i]
                  : Width == 2 ? reinterpret_cast<Py_UCS2*>(Data)[i]
                               : reinterpret_cast<Py_UCS4*>(Data)[i];
      PyUnicode_WRITE(static_cast<int>(kind), out, i, c);
    }
  }
  std::free(Data);
  Data = nullptr;
  Length = Capacity = 0;
  Width = 1;
  Largest = 0;
  return text;
}

}  // namespace getcode::python
