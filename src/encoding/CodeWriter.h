#pragma once

#include <cstddef>
#include <cstring>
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

  void WriteField(std::u16string_view text) noexcept {
    WriteField(text.data(), text.size());
  }

 private:
  void WriteLength(std::size_t length) noexcept {
    constexpr std::size_t MaxDigits = 20;  // enough for any 64-bit length
    char16_t digits[MaxDigits];
    std::size_t first = MaxDigits;
    do {
      digits[--first] = static_cast<char16_t>(u'0' + length % 10);
      length /= 10;
    } while (length != 0);
    while (MaxDigits - first < 6) digits[--first] = u'0';
    WriteText(digits + first, MaxDigits - first);
  }

  char16_t* Buffer;
  std::size_t Capacity;
  std::size_t Position = 0;
};

}  // namespace getcode
