#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "CodeError.h"

namespace getcode {

// Thrown by a write that would take the output past the writer's limit; the
// reader of the text that made the write turns it into a report with the
// place where it happened.
struct OutputLimitReached : CodeError {
  OutputLimitReached() : CodeError("code stream limit reached") {}
};

namespace writing {

// The caller's area may sit at any address: memcpy is defined at all.
// Short runs, most names and values, are copied without a call.
inline void StoreUnits(unsigned char* to, const void* units,
                       std::size_t count) noexcept {
  const auto* from = static_cast<const unsigned char*>(units);
  std::size_t bytes = count * sizeof(char16_t);
  if (bytes > 16) {
    std::memcpy(to, from, bytes);
  } else if (bytes >= 8) {  // two copies that may overlap
    std::uint64_t first, last;
    std::memcpy(&first, from, 8);
    std::memcpy(&last, from + bytes - 8, 8);
    std::memcpy(to, &first, 8);
    std::memcpy(to + bytes - 8, &last, 8);
  } else if (bytes >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, from, 4);
    std::memcpy(&last, from + bytes - 4, 4);
    std::memcpy(to, &first, 4);
    std::memcpy(to + bytes - 4, &last, 4);
  } else if (bytes == 2) {
    std::memcpy(to, from, 2);
  }
}

struct DigitPairs {
  char16_t Units[200] = {};
  constexpr DigitPairs() {
    for (int i = 0; i < 100; ++i) {
      Units[2 * i] = static_cast<char16_t>(u'0' + i / 10);
      Units[2 * i + 1] = static_cast<char16_t>(u'0' + i % 10);
    }
  }
};

// `length` below 1,000,000, as six digits, two at a time.
// Into `digits` at any address.
inline void StoreSixDigits(void* digits, std::size_t length) noexcept {
  static constexpr DigitPairs Pairs;
  auto* to = static_cast<unsigned char*>(digits);
  auto value = static_cast<std::uint32_t>(length);
  if (value < 100) {  // most names and values
    constexpr char16_t Zeros[4] = {u'0', u'0', u'0', u'0'};
    std::memcpy(to, Zeros, 8);
    std::memcpy(to + 8, Pairs.Units + 2 * value, 4);
    return;
  }
  std::uint32_t rest = value % 10000;
  std::memcpy(to, Pairs.Units + 2 * (value / 10000), 4);
  std::memcpy(to + 4, Pairs.Units + 2 * (rest / 100), 4);
  std::memcpy(to + 8, Pairs.Units + 2 * (rest % 100), 4);
}

}  // namespace writing

// Writes into a stretch of the area already known to hold every unit the
// caller will write, every field shorter than 1,000,000 units: one check
// for a whole tag's records instead of one for each field. Its place lives
// in a register, where the writer's own must be read again after every
// store into the area.
class AreaWrite {
 public:
  explicit AreaWrite(unsigned char* to) noexcept : To(to) {}

  void WriteUnit(char16_t unit) noexcept {
    std::memcpy(To, &unit, sizeof unit);
    To += sizeof unit;
  }
  void WriteText(const void* units, std::size_t count) noexcept {
    writing::StoreUnits(To, units, count);
    To += count * sizeof(char16_t);
  }
  void WritePrefix(std::size_t length) noexcept {
    writing::StoreSixDigits(To, length);
    To += 6 * sizeof(char16_t);
  }
  void WriteField(const void* units, std::size_t count) noexcept {
    WritePrefix(count);
    WriteText(units, count);
  }
  void WriteTaggedField(char16_t tag, const void* units,
                        std::size_t count) noexcept {
    WriteUnit(tag);
    WriteField(units, count);
  }

 private:
  unsigned char* To;
};

// The per-call writer: every code unit of a stream or report goes through it.
// It never writes at or past Capacity, but keeps counting, so one pass both
// writes what fits and measures the whole output.
//
// The count never wraps, whatever the width of size_t: no write takes it past
// Limit, which is at most SIZE_MAX, and one that would throws instead. Units
// are stored with memcpy, so an area at an odd address is written soundly.
class CodeWriter {
 public:
  // No area holds more than SIZE_MAX / 2 units, so a larger capacity only
  // means "unbounded", and the byte offset of a unit never wraps.
  CodeWriter(char16_t* buffer, std::size_t capacity) noexcept
      : Buffer(buffer),
        Capacity(buffer ? std::min(capacity, SIZE_MAX / sizeof(char16_t)) : 0),
        StoreEnd(Capacity) {}

  // Starts counting at `position`, as if that many units had been written
  // and none had fitted: lets tests reach the edge of size_t.
  static CodeWriter StartingAt(std::size_t position) noexcept {
    CodeWriter writer(nullptr, 0);
    writer.Position = position;
    return writer;
  }

  std::size_t WritePos() const noexcept { return Position; }
  bool Overflowed() const noexcept { return Position > Capacity; }
  std::size_t Limit() const noexcept { return MostUnits; }

  // The most units the output may reach; never below what is written.
  void SetLimit(std::size_t limit) noexcept {
    MostUnits = std::max(limit, Position);
    StoreEnd = std::min(Capacity, MostUnits);
  }

  // How far into the area units have been stored, over every start again.
  std::size_t Reach() const noexcept {
    return std::max(Reached, std::min({Position, Capacity, StoredUpTo}));
  }

  // Starts the output again at position 0, as an error report does.
  void Rewind() noexcept {
    Reached = Reach();
    Position = 0;
    StoredUpTo = SIZE_MAX;
  }

  // Stores U+0000 over every unit stored past the write position, which
  // stays: what a report leaves of an abandoned stream.
  void ClearPastPosition() noexcept {
    std::size_t from = std::min(Position, Capacity);
    std::size_t to = Reach();
    if (from < to)
      std::memset(
          reinterpret_cast<unsigned char*>(Buffer) + from * sizeof(char16_t), 0,
          (to - from) * sizeof(char16_t));
  }

  // Lets `write` put `units` units through an AreaWrite when all of them
  // are stored, below both the area's end and the limit; `write` must write
  // exactly that many, each field shorter than 1,000,000 units. False, with
  // nothing written, leaves them to the checked writes.
  template <class Write>
  [[gnu::always_inline]] bool WriteWithin(std::size_t units, Write write) {
    if (Position >= StoreEnd || units > StoreEnd - Position) return false;
    AreaWrite area(reinterpret_cast<unsigned char*>(Buffer) +
                   Position * sizeof(char16_t));
    write(area);
    Position += units;
    return true;
  }

  void WriteUnit(char16_t unit) {
    if (Position == MostUnits) throw OutputLimitReached();
    if (Position < Capacity) Store(Position, &unit, 1);
    ++Position;
  }

  void WriteText(std::u16string_view text) {
    WriteText(text.data(), text.size());
  }

  // Takes the units as raw memory so that callers may hand over any 16-bit
  // code unit type without aliasing concerns. What does not fit is counted
  // but not written, so a short area holds the start of the output.
  void WriteText(const void* units, std::size_t count) {
    if (count > MostUnits - Position) throw OutputLimitReached();
    if (Position < Capacity)
      Store(Position, units, std::min(count, Capacity - Position));
    Position += count;
  }

  // Writes the units only if all of them fit; counts them either way. Used
  // for reports, which are short, so it never throws; a count that cannot
  // be held stops at SIZE_MAX, which no area reaches.
  void WriteWhole(std::u16string_view text) noexcept {
    if (Position < Capacity && text.size() <= Capacity - Position)
      Store(Position, text.data(), text.size());
    else  // counted past the area: nothing more is stored until a Rewind
      StoredUpTo = std::min(StoredUpTo, Position);
    Position =
        text.size() > SIZE_MAX - Position ? SIZE_MAX : Position + text.size();
  }

  // A length prefix of at least six digits, then the units.
  void WriteField(const void* units, std::size_t count) {
    if (!WriteRecordStart(0, units, count)) {
      WritePrefix(count);
      WriteText(units, count);
    }
  }

  // A tag, then a field: one record's start.
  [[gnu::always_inline]] void WriteTaggedField(char16_t tag, const void* units,
                                               std::size_t count) {
    if (!WriteRecordStart(tag, units, count)) {
      WriteUnit(tag);
      WriteField(units, count);
    }
  }

  // The length prefix of a field whose units follow in pieces.
  void WritePrefix(std::size_t length) {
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

  // A zero-terminated text as one field, measured while it is copied.
  template <class Unit>
  void WriteTerminatedField(const Unit* text) {
    std::size_t start = Position;
    std::size_t end = std::min(Capacity, MostUnits);
    if (Position < end && end - Position >= PrefixDigits) {
      std::size_t room = end - Position - PrefixDigits;
      std::size_t length = 0;
      for (; length < room && text[length] != 0; ++length) {
        char16_t unit = static_cast<char16_t>(text[length]);
        Store(start + PrefixDigits + length, &unit, 1);
      }
      if (text[length] == 0 && length < 1'000'000) {
        char16_t digits[PrefixDigits];
        WriteSixDigits(digits, length);
        Store(start, digits, PrefixDigits);
        Position = start + PrefixDigits + length;
        return;
      }
      Reached = std::max(Reached, start + PrefixDigits + length);
    }
    // Short of room, or a prefix wider than six digits: measure first.
    std::size_t length = 0;
    while (text[length] != 0) ++length;
    Position = start;
    WriteField(text, length);
  }

 private:
  static constexpr std::size_t PrefixDigits = 6;

  // The common case of a field, with or without its tag (0): a prefix of
  // six digits and the units, stored in one go when they fit below both the
  // area's end and the limit, which one comparison tells. False leaves the
  // rest to the general writes.
  [[gnu::always_inline]] bool WriteRecordStart(char16_t tag, const void* units,
                                               std::size_t count) {
    const std::size_t head = (tag != 0) + PrefixDigits;
    if (count < 1'000'000 && Position < StoreEnd &&
        head + count <= StoreEnd - Position) {
      // The head straight into the area: built on the stack and copied, it
      // was read back before its stores had landed.
      auto* to = reinterpret_cast<unsigned char*>(Buffer) +
                 Position * sizeof(char16_t);
      if (tag != 0) {
        std::memcpy(to, &tag, sizeof tag);
        to += sizeof tag;
      }
      WriteSixDigits(to, count);
      Store(Position + head, units, count);
      Position += head + count;
      return true;
    }
    return CountRecordStart(head, count);
  }

  // A field past the area's end, only counted; false when the limit or a
  // wider prefix needs the general writes.
  [[gnu::noinline]] bool CountRecordStart(std::size_t head,
                                          std::size_t count) noexcept {
    if (count >= 1'000'000 || Position < Capacity ||
        head + count > MostUnits - Position)
      return false;
    Position += head + count;
    return true;
  }

  void Store(std::size_t at, const void* units, std::size_t count) noexcept {
    writing::StoreUnits(
        reinterpret_cast<unsigned char*>(Buffer) + at * sizeof(char16_t), units,
        count);
  }
  static void WriteSixDigits(void* digits, std::size_t length) noexcept {
    writing::StoreSixDigits(digits, length);
  }

  char16_t* Buffer;
  std::size_t Capacity;
  std::size_t Position = 0;
  std::size_t Reached = 0;            // stored units Position no longer covers
  std::size_t StoredUpTo = SIZE_MAX;  // where a whole write did not fit
  std::size_t MostUnits = SIZE_MAX;
  std::size_t StoreEnd;  // the least of Capacity and MostUnits
};

}  // namespace getcode
