#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace xml2code {

// One input ("-" is standard input) read from its first byte as often as the
// stream asks, in constant memory. A regular file is read again where it
// started (standard input may start part-way into one). Anything else, a
// pipe, a terminal or a device, cannot be read twice: what it gives is
// copied as it is read into an unlinked file in TMPDIR (default /tmp), and
// read again from there. Errors throw getcode::tools::InputError, named.
class RereadableInput {
 public:
  explicit RereadableInput(const std::string& path);
  ~RereadableInput();
  RereadableInput(const RereadableInput&) = delete;
  RereadableInput& operator=(const RereadableInput&) = delete;

  // The next bytes, at most `room`; 0 at the end.
  std::size_t Read(char* into, std::size_t room);
  // The next Read starts again at the input's first byte.
  void Rewind();
  // Bytes from `offset` (counted from the first) among those read so far,
  // at most `room`; 0 past them, or where they cannot be had again.
  std::size_t ReadAgainAt(std::uint64_t offset, char* into, std::size_t room);
  // The input's length where it is known beforehand (a regular file), else 0.
  std::uint64_t Total() const { return Length; }

 private:
  std::size_t ReadFresh(char* into, std::size_t room);
  void Keep(const char* bytes, std::size_t count);

  std::string Name;
  int Descriptor = -1;
  bool OwnDescriptor = false;
  bool Seekable = false;
  off_t Start = 0;  // where a regular input began
  std::uint64_t Length = 0;

  // The copy of an input that cannot be read twice.
  int Copy = -1;
  std::uint64_t Copied = 0;
  std::string CopyFault;  // why the copy stopped, when it did
  bool Replaying = false;
  std::uint64_t ReplayAt = 0;
};

}  // namespace xml2code
