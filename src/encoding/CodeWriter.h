#pragma once

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>

namespace getcode {

// The per-call writer: every code unit of a stream or report goes through it.
// It never writes at or past Capacity, but keeps counting, so one pass both
// writes what fits and measures the whole output.
class CodeWriter {
 public:
  CodeWriter(char16_t* buffer, std::size_t capacity) noexcept
      : Buffer(buffer), Capacity(buffer ? capacity : 0) {}

  std::size_t WritePos() const noexcept { return Position; }
  bool Overflowed() const noexcept { return Position > Capacity; }

  // Starts the output again at position 0, as an error report does.
  void Rewind() noexcept { Position = 0; }

  void WriteUnit(char16_t unit) noexcept {
    if (Position < Capacity) Buffer[Position] = unit;
    ++Position;
  }

  void WriteText(std::u16string_view text) noexcept {
    WriteText(text.data(), text.size());
  }

  // Takes the units as raw memory so that callers may hand over any 16-bit
  // code unit type without aliasing concerns. What does not fit is counted
  // but not written, so a short area holds the start of the output.
  void WriteText(const void* units, std::size_t count) noexcept {
    std::size_t end = Position + count;
    if (end <= Capacity) {
      if (count != 0)
        std::memcpy(Buffer + Position, units, count * sizeof(char16_t));
    } else if (Position < Capacity) {
      std::memcpy(Buffer + Position, units,
                  (Capacity - Position) * sizeof(char16_t));
    }
    Position = end;
  }

  // Writes the units only if all of them fit; counts them either way.
  void WriteWhole(std::u16string_view text) noexcept {
    if (Position + text.size() <= Capacity)
      WriteText(text);
    else
      Position += text.size();
  }

  // A length prefix of at least six digits, then the units.
  void WriteField(const void* units, std::size_t count) noexcept {
    WriteLength(count);
    WriteText(units, count);
  }

  // A zero-terminated text as one field, measured while it is copied; says
  // whether the unit `watch` occurs in it.
  template <class Unit>
  bool WriteTerminatedField(const Unit* text, char16_t watch = 0) noexcept {
    std::size_t start = Position;
    if (Position < Capacity && Capacity - Position >= PrefixDigits) {
      char16_t* out = Buffer + Position + PrefixDigits;
      std::size_t room = Capacity - Position - PrefixDigits;
      bool seen = false;
      std::size_t length = 0;
      for (; length < room && text[length] != 0; ++length) {
        seen |= text[length] == watch;
        out[length] = static_cast<char16_t>(text[length]);
      }
      if (text[length] == 0 && length < 1'000'000) {
        WriteSixDigits(Buffer + start, length);
        Position = start + PrefixDigits + length;
        return seen;
      }
    }
    // Short of room, or a prefix wider than six digits: measure first.
    std::size_t length = 0;
    bool seen = false;
    for (; text[length] != 0; ++length) seen |= text[length] == watch;
    Position = start;
    WriteField(text, length);
    return seen;
  }

 private:
  static constexpr std::size_t PrefixDigits = 6;

  static void WriteSixDigits(char16_t* digits, std::size_t length) noexcept {
    for (std::size_t i = PrefixDigits; i-- > 0; length /= 10)
      digits[i] = static_cast<char16_t>(u'0' + length % 10);
  }

  void WriteLength(std::size_t length) noexcept {
    char16_t digits[20];       // enough for any 64-bit length
    if (length < 1'000'000) {  // nearly always: exactly six digits
      WriteSixDigits(digits, length);
      WriteText(digits, PrefixDigits);
      return;
    }
    std::size_t first = std::size(digits);
    for (; length != 0; length /= 10)
      digits[--first] = static_cast<char16_t>(u'0' + length % 10);
    WriteText(digits + first, std::size(digits) - first);
  }

  char16_t* Buffer;
  std::size_t Capacity;
  std::size_t Position = 0;
};

}  // namespace getcode
