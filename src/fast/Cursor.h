#pragma once

#include <cstddef>

namespace getcode::fast {

// A place in text, and the end it may not pass. Every reader of the fast
// converter takes one, the document and kept replacement texts alike.
//
// The unit at the end is always U+0000: the caller's terminator, or the one
// every kept text is stored with (none holds a U+0000 of its own). Readers
// stop at it as at any unit that is not theirs, so they need no comparison
// with the end of their own. The sanitizer builds carry the end and check
// every read against it, which is how a reader that would look past its
// text is caught; elsewhere the cursor is a bare pointer, since finding the
// caller's terminator first would cost a pass over the whole text. The one
// read past the end is the vector scan's load of the aligned block that
// holds it (UnitScan.h). A run of text read again ends where the run does:
// its references were read whole the first time, so none reads on past it.
class Cursor {
 public:
  Cursor() = default;
  Cursor(const char16_t* at, [[maybe_unused]] const char16_t* end) : At(at) {
#if defined(GETCODE_CHECKED_READS)
    End = end;
#endif
  }
  // Text that ends at its first U+0000.
  static Cursor Terminated(const char16_t* text) {
#if defined(GETCODE_CHECKED_READS)
    const char16_t* end = text;
    while (*end != 0) ++end;
    return {text, end};
#else
    return {text, nullptr};
#endif
  }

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
  Cursor operator+(std::size_t count) const {
    Cursor moved = *this;
    return moved += count;
  }
  // Units from `from`, a place before this one in the same text.
  std::size_t Since(const Cursor& from) const {
    return static_cast<std::size_t>(At - from.At);
  }
  std::size_t Since(const char16_t* from) const {
    return static_cast<std::size_t>(At - from);
  }

  const char16_t* Place() const { return At; }
  // The same text from `at`, which a scan found inside it.
  Cursor MovedTo(const char16_t* at) const {
    Cursor moved = *this;
    moved.At = at;
    return moved;
  }

 private:
  char16_t Read(std::size_t ahead) const {
#if defined(GETCODE_CHECKED_READS)
    if (At > End || ahead > static_cast<std::size_t>(End - At))
      __builtin_trap();
#endif
    return At[ahead];
  }

  const char16_t* At = nullptr;
#if defined(GETCODE_CHECKED_READS)
  const char16_t* End = nullptr;
#endif
};

}  // namespace getcode::fast
