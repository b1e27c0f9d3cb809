#pragma once

#include <cstddef>

namespace getcode::fast {

// A place in text that carries the end it may not pass. Every reader of the
// fast converter takes one, the document and kept replacement texts alike.
//
// The unit at End is always U+0000: the document's terminator, or the one
// every kept text is stored with. Readers stop at it as at any unit that is
// not theirs, so they need no comparison with End of their own; the
// sanitizer builds check every read against End, which is how a reader that
// would look past its text is caught. The one read past End is the vector
// scan's load of the aligned block that holds it (UnitScan.h).
class Cursor {
 public:
  Cursor() = default;
  Cursor(const char16_t* at, const char16_t* end) : At(at), End(end) {}

  char16_t operator*() const { return Read(0); }
  char16_t operator[](std::size_t ahead) const { return Read(ahead); }
  Cursor& operator++() {
    ++At;
    return *this;
  }
  Cursor& operator+=(std::size_t count) {
    At += count;
    return *this;
  }
  Cursor operator+(std::size_t count) const { return {At + count, End}; }
  // Units from `from`, a place before this one in the same text.
  std::size_t Since(const Cursor& from) const {
    return static_cast<std::size_t>(At - from.At);
  }
  std::size_t Since(const char16_t* from) const {
    return static_cast<std::size_t>(At - from);
  }
  bool Before(const Cursor& other) const { return At < other.At; }
  bool AtEnd() const { return At == End; }

  const char16_t* Place() const { return At; }
  const char16_t* Limit() const { return End; }
  // The same text from `at`, which a scan found inside it.
  Cursor MovedTo(const char16_t* at) const { return {at, End}; }

 private:
  char16_t Read(std::size_t ahead) const {
#if defined(GETCODE_CHECKED_READS)
    if (At > End || ahead > static_cast<std::size_t>(End - At))
      __builtin_trap();
#endif
    return At[ahead];
  }

  const char16_t* At = nullptr;
  const char16_t* End = nullptr;
};

}  // namespace getcode::fast
