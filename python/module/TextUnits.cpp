#include "TextUnits.h"

#include <cstring>
#include <new>

#include "Unlocked.h"
#include "bytes/LargeRoom.h"

namespace getcode::python {
namespace {

bool IsHigh(char16_t unit) { return (unit & 0xFC00) == 0xD800; }
bool IsLow(char16_t unit) { return (unit & 0xFC00) == 0xDC00; }

// What a str of these units needs: its length in characters and the
// largest character, which decides how CPython stores it.
struct Shape {
  std::size_t Characters = 0;
  Py_UCS4 Largest = 0;
};

Shape ShapeOf(std::u16string_view units) {
  // Plain loops that compilers turn into vector code: most texts are
  // settled by the first.
  unsigned bits = 0;
  for (char16_t unit : units) bits |= unit;
  Shape shape{units.size(), 0x7F};
  if (bits < 0x80) return shape;
  shape.Largest = 0xFF;
  if (bits < 0x100) return shape;
  shape.Largest = 0xFFFF;
  std::size_t surrogates = 0;
  for (char16_t unit : units) surrogates += (unit & 0xF800) == 0xD800;
  if (surrogates == 0) return shape;
  for (std::size_t i = 0; i + 1 < units.size(); ++i)
    if (IsHigh(units[i]) && IsLow(units[i + 1])) {
      --shape.Characters;
      ++i;
    }
  if (shape.Characters < units.size()) shape.Largest = 0x10FFFF;
  return shape;
}

void Fill(std::u16string_view units, PyObject* text) {
  void* data = PyUnicode_DATA(text);
  switch (PyUnicode_KIND(text)) {
    case PyUnicode_1BYTE_KIND: {
      auto* out = static_cast<Py_UCS1*>(data);
      for (std::size_t i = 0; i < units.size(); ++i)
        out[i] = static_cast<Py_UCS1>(units[i]);
      return;
    }
    case PyUnicode_2BYTE_KIND:
      if (!units.empty())
        std::memcpy(data, units.data(), units.size() * sizeof(char16_t));
      return;
    default: {
      auto* out = static_cast<Py_UCS4*>(data);
      for (std::size_t i = 0; i < units.size(); ++i) {
        Py_UCS4 code = units[i];
        if (IsHigh(units[i]) && i + 1 < units.size() && IsLow(units[i + 1]))
          code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        *out++ = code;
      }
    }
  }
}

// Texts shorter than this are made without letting the GIL go, which
// would cost more than it frees.
constexpr std::size_t LongText = std::size_t{1} << 16;

}  // namespace

int ViewOf(PyObject* text, StrView& view) {
  if (PyUnicode_READY(text) != 0) return -1;
  view.Kind = PyUnicode_KIND(text);
  view.Data = PyUnicode_DATA(text);
  view.Length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(text));
  return 0;
}

Units UnitsOf(const StrView& text) {
  Units units;
  switch (text.Kind) {
    case PyUnicode_2BYTE_KIND:
      units.Data = static_cast<const char16_t*>(text.Data);
      units.Size = text.Length;
      return units;
    case PyUnicode_1BYTE_KIND: {
      const auto* latin1 = static_cast<const Py_UCS1*>(text.Data);
      units.Owned.reset(new char16_t[text.Length + 1]);
      bytes::AdviseLargePages(units.Owned.get(), text.Length * 2);
      for (std::size_t i = 0; i < text.Length; ++i) units.Owned[i] = latin1[i];
      units.Size = text.Length;
      break;
    }
    default: {
      const auto* wide = static_cast<const Py_UCS4*>(text.Data);
      std::size_t size = text.Length;
      for (std::size_t i = 0; i < text.Length; ++i) size += wide[i] > 0xFFFF;
      units.Owned.reset(new char16_t[size + 1]);
      bytes::AdviseLargePages(units.Owned.get(), size * 2);
      char16_t* out = units.Owned.get();
      for (std::size_t i = 0; i < text.Length; ++i) {
        Py_UCS4 code = wide[i];
        if (code > 0xFFFF) {
          code -= 0x10000;
          *out++ = static_cast<char16_t>(0xD800 | (code >> 10));
          *out++ = static_cast<char16_t>(0xDC00 | (code & 0x3FF));
        } else {
          *out++ = static_cast<char16_t>(code);
        }
      }
      units.Size = size;
    }
  }
  units.Owned[units.Size] = u'\0';
  units.Data = units.Owned.get();
  return units;
}

PyObject* StrOf(std::u16string_view units, bool unlocked) {
  unlocked = unlocked && units.size() >= LongText;
  Shape shape;
  if (unlocked) {
    Unlocked scan;
    shape = ShapeOf(units);
  } else {
    shape = ShapeOf(units);
  }
  PyObject* text =
      PyUnicode_New(static_cast<Py_ssize_t>(shape.Characters), shape.Largest);
  if (!text) return nullptr;
  // Nobody else holds the new str yet: it may be written without the GIL.
  // Its pages are new too: few large ones cost fewer faults than many.
  bytes::AdviseLargePages(PyUnicode_DATA(text),
                          shape.Characters * PyUnicode_KIND(text));
  if (unlocked) {
    Unlocked copy;
    Fill(units, text);
  } else {
    Fill(units, text);
  }
  return text;
}

}  // namespace getcode::python
