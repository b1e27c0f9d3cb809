#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "DecodeOutcome.h"

namespace getcode::bytes {

// The encodings other than UTF-8 and UTF-16, read by the platform: iconv
// where there is one, the system's code pages on Windows, none elsewhere.

// Decodes `body` as the encoding `name` (an EncName) into `text` (which it
// allocates; std::bad_alloc when memory runs out), with the first fault in the
// outcome. False, touching nothing, for an encoding this build cannot read.
bool DecodeNamed(const std::string& name, std::string_view body, Text& text,
                 DecodeOutcome& outcome);

// How many bytes of `body` give its first `units` units; a character whose
// units straddle `units` is not counted. `body` decodes without a fault at
// least that far.
std::size_t NamedBytesFor(const std::string& name, std::string_view body,
                          std::size_t units) noexcept;

// The same encodings read a character at a time, for bytes that come in
// pieces: the converter's state carries from one call to the next. Holds a
// few KiB at most; throws std::bad_alloc only.
class NamedReader {
 public:
  // Opened() is false for an encoding this build cannot read.
  explicit NamedReader(const std::string& name) noexcept;
  ~NamedReader();
  NamedReader(const NamedReader&) = delete;
  NamedReader& operator=(const NamedReader&) = delete;
  bool Opened() const noexcept { return Open; }

  // Room a step needs: a character gives one or two units, and a converter
  // that holds one back to combine it may give two characters at once.
  static constexpr std::size_t Room = 8;

  struct Step {
    // None: Taken bytes read, giving Units units (0 for bytes that only
    // shift the state); Incomplete: the bytes from Taken start a character
    // the end of `bytes` cuts; Invalid: the bytes at Taken are none.
    Fault Found = Fault::None;
    std::size_t Taken = 0;
    std::size_t Units = 0;
    // Invalid only: the fault goes where the last character that gave units
    // ended, before the bytes read since, as decoding the bytes whole places
    // it (a code point the encoding gives but UTF-16 cannot hold).
    bool AtCharEnd = false;
  };

  // Reads from the start of `bytes` (not empty) one character, or bytes
  // that give none, into `out` (Room units). A character ends where its
  // bytes end: the converter is never given bytes past it.
  Step Next(std::string_view bytes, char16_t* out);

 private:
  bool Open = false;
  void* Handle = nullptr;  // iconv's descriptor
  unsigned Page = 0;       // Windows' code page
  unsigned MaxChar = 0;    // its longest character, in bytes

  // iconv: a second descriptor, given the same bytes in long runs as a
  // whole decoding gives them (Behind), and the bytes it has not been given
  // yet: those up to Written ended a character that gave units, those from
  // LastRead on are the first descriptor's last read.
  void* Behind = nullptr;
  std::string Unread;
  std::size_t Written = 0;
  std::size_t LastRead = 0;
  void Read(std::string_view read, bool gaveUnits);
  void CatchUp(std::size_t upTo) noexcept;
  bool FaultOfTheBytes(std::size_t fault) noexcept;
};

}  // namespace getcode::bytes
