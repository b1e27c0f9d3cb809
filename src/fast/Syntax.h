#pragma once

#include <cstddef>
#include <cstdint>

#include "Cursor.h"
#include "model/NameView.h"

namespace getcode::fast {

// The pieces of XML syntax the fast converter reads, each one recognised
// exactly as the engine does, or refused. Refusing is always safe: the engine
// then converts the document.

inline bool IsSpace(char16_t unit) {
  constexpr std::uint64_t Spaces =
      1ull << 0x20 | 1ull << 0x09 | 1ull << 0x0A | 1ull << 0x0D;
  return unit <= 0x20 && (Spaces >> unit & 1) != 0;
}

inline Cursor SkipSpace(Cursor at) {
  while (IsSpace(*at)) ++at;
  return at;
}

// ASCII name characters; non-ASCII ones are left to the engine.
struct NameClasses {
  static constexpr unsigned char Start = 1, Follow = 2;
  unsigned char Of[128] = {};
  constexpr NameClasses() {
    for (int c = 'a'; c <= 'z'; ++c) Of[c] = Start | Follow;
    for (int c = 'A'; c <= 'Z'; ++c) Of[c] = Start | Follow;
    for (int c = '0'; c <= '9'; ++c) Of[c] = Follow;
    Of[static_cast<int>('_')] = Start | Follow;
    Of[static_cast<int>('.')] = Follow;
    Of[static_cast<int>('-')] = Follow;
  }
};
inline constexpr NameClasses Names;

inline bool IsNameStart(char16_t unit) {
  return unit < 128 && (Names.Of[unit] & NameClasses::Start) != 0;
}

struct Name {
  const char16_t* Start = nullptr;
  std::size_t Length = 0;
  std::size_t Colon = NoColon;  // where its one colon is
};

// A name of the form NCName or NCName:NCName at `at`, in ASCII. False for
// anything else, including a name that goes on with a non-ASCII unit.
inline bool ReadName(Cursor at, Name& name) {
  if (!IsNameStart(at[0])) return false;
  std::size_t length = 1, colon = NoColon;
  for (;; ++length) {
    char16_t unit = at[length];
    if (unit < 128 && (Names.Of[unit] & NameClasses::Follow)) continue;
    if (unit == u':' && colon == NoColon && IsNameStart(at[length + 1])) {
      colon = length;
      continue;
    }
    if (unit >= 128 || unit == u':') return false;
    break;
  }
  name = {at.Place(), length, colon};
  return true;
}

inline bool Same(const char16_t* units, std::size_t length, const char* ascii) {
  std::size_t i = 0;
  for (; i < length && ascii[i] != 0; ++i)
    if (units[i] != static_cast<unsigned char>(ascii[i])) return false;
  return i == length && ascii[i] == 0;
}

// Whether the text at `at` starts with `ascii`; never reads past a unit that
// differs, so never past the end.
inline bool StartsWith(Cursor at, const char* ascii) {
  for (; *ascii != 0; ++at, ++ascii)
    if (*at != static_cast<unsigned char>(*ascii)) return false;
  return true;
}

inline bool IsCharacter(std::uint32_t code) {
  return (code >= 0x20 && code <= 0xD7FF) || code == 0x09 || code == 0x0A ||
         code == 0x0D || (code >= 0xE000 && code <= 0xFFFD) ||
         (code >= 0x10000 && code <= 0x10FFFF);
}

// A reference: its length in the text and the units it stands for, one or
// two of its own or a declared entity's replacement text.
struct Reference {
  std::size_t Length = 0;
  std::size_t Count = 0;
  char16_t Units[2] = {};
  const char16_t* Replacement = nullptr;
  bool Skipped = false;  // an entity in text that stays a child node instead

  const char16_t* Stands() const { return Replacement ? Replacement : Units; }
};

// A character reference or one of the five predefined entities at `at` (its
// '&'); length 0 for anything else.

inline Reference ReadReference(Cursor at) {
  Reference reference;
  Cursor p = at + 1;
  if (*p != u'#') {
    char16_t unit = 0;
    std::size_t length = 0;
    switch (*p) {  // by the first letter: one comparison each
      case u'l':
        if (StartsWith(p + 1, "t;")) unit = u'<', length = 4;
        break;
      case u'g':
        if (StartsWith(p + 1, "t;")) unit = u'>', length = 4;
        break;
      case u'a':
        if (StartsWith(p + 1, "mp;"))
          unit = u'&', length = 5;
        else if (StartsWith(p + 1, "pos;"))
          unit = u'\'', length = 6;
        break;
      case u'q':
        if (StartsWith(p + 1, "uot;")) unit = u'"', length = 6;
        break;
      default:
        break;
    }
    if (length == 0) return reference;
    reference.Length = length;
    reference.Count = 1;
    reference.Units[0] = unit;
    return reference;
  }
  std::uint32_t code = 0;
  Cursor digits;
  if (*++p == u'x') {
    for (digits = ++p;; ++p) {
      char16_t unit = *p;
      std::uint32_t digit;
      if (unit >= u'0' && unit <= u'9')
        digit = unit - u'0';
      else if (unit >= u'a' && unit <= u'f')
        digit = unit - u'a' + 10;
      else if (unit >= u'A' && unit <= u'F')
        digit = unit - u'A' + 10;
      else
        break;
      code = code * 16 + digit;
      if (code > 0x10FFFF) return reference;
    }
  } else {
    for (digits = p; *p >= u'0' && *p <= u'9'; ++p) {
      code = code * 10 + (*p - u'0');
      if (code > 0x10FFFF) return reference;
    }
  }
  if (p.Since(digits) == 0 || *p != u';' || !IsCharacter(code))
    return reference;
  reference.Length = p.Since(at) + 1;
  if (code < 0x10000) {
    reference.Count = 1;
    reference.Units[0] = static_cast<char16_t>(code);
  } else {
    code -= 0x10000;
    reference.Count = 2;
    reference.Units[0] = static_cast<char16_t>(0xD800 + (code >> 10));
    reference.Units[1] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  }
  return reference;
}

}  // namespace getcode::fast
