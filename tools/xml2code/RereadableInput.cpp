/*
 * Reads one input, then reads it again from its first byte after Rewind. A regular file whose
 * offset lseek can report is rewound by seeking back to where it began. Anything else has each
 * chunk that Read takes from the descriptor written by Keep into an unlinked temporary file; after
 * Rewind, Read replays that copy before reading on from the descriptor. If the copy fails, it is
 * closed and its reason kept, and only Rewind fails because of it.
 */
#include "RereadableInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "InputFile.h"

namespace xml2code {
namespace {

using getcode::tools::InputError;

InputError Failure(const std::string& name, const char* what) {
  return InputError(name + ": " + what + ": " + std::strerror(errno));
}

// An unlinked file in TMPDIR: gone with its descriptor, whatever ends the
// process. -1 and errno when none can be made.
int UnlinkedFile() {
  const char* folder = std::getenv("TMPDIR");
  // An unset or empty TMPDIR both mean /tmp.
  std::string where = folder && *folder ? folder : "/tmp";
  int descriptor = -1;
#ifdef O_TMPFILE
  descriptor = open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Any failure other than the two that mean O_TMPFILE cannot be used in that folder is returned
  // as it is; those two fall back to a named file.
  if (descriptor >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
    return descriptor;
#endif
  std::string name = where + "/xml2code-input.XXXXXX";
  descriptor = mkostemp(name.data(), O_CLOEXEC);
  // The name is removed at once, so the file lives only as long as its descriptor.
  if (descriptor >= 0) unlink(name.c_str());
  return descriptor;
}

// pread of up to `room` bytes, retried when a signal cuts it; -1 on error.
ssize_t ReadAt(int descriptor, char* into, std::size_t room, off_t at) {
  ssize_t count;
  do {
    count = pread(descriptor, into, room, at);
  } while (count < 0 && errno == EINTR);
  return count;
}

// The largest offset that fits off_t, for counts that must not wrap it.
constexpr std::uint64_t MostOffset = std::numeric_limits<off_t>::max();

}  // namespace

RereadableInput::RereadableInput(const std::string& path)
    : Name(getcode::tools::DisplayName(path)) {
  if (path == "-") {
    Descriptor = STDIN_FILENO;
  } else {
    Descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (Descriptor < 0) throw Failure(Name, "cannot open");
    OwnDescriptor = true;
  }
  struct stat status {};
  // Standard input redirected from a file counts as regular and may already be part-way in, hence
  // the current offset as Start: a 100-byte file entered at 40 gives Length 60.
  if (fstat(Descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    Start = lseek(Descriptor, 0, SEEK_CUR);
    Seekable = Start >= 0;
    if (Seekable && status.st_size > Start)
      Length = static_cast<std::uint64_t>(status.st_size - Start);
  }
  if (!Seekable) {
    Start = 0;
    Copy = UnlinkedFile();
    // Only a second reading needs the copy: without one the input may still
    // convert, and a Rewind tells why it cannot.
    if (Copy < 0) CopyFault = std::string("cannot keep a copy in TMPDIR: ") +
                              std::strerror(errno);
  }
}

RereadableInput::~RereadableInput() {
  if (OwnDescriptor) close(Descriptor);
  if (Copy >= 0) close(Copy);
}

std::size_t RereadableInput::ReadFresh(char* into, std::size_t room) {
  ssize_t count;
  do {
    count = read(Descriptor, into, room);
  } while (count < 0 && errno == EINTR);
  if (count < 0) throw Failure(Name, "cannot read");
  return static_cast<std::size_t>(count);
}

void RereadableInput::Keep(const char* bytes, std::size_t count) {
  if (Copy < 0 || count == 0) return;
  std::size_t done = 0;
  while (done < count) {
    // A write whose end would pass the largest off_t is refused and reported as EFBIG, instead of
    // letting the offset wrap.
    if (Copied > MostOffset - (count - done)) {
      errno = EFBIG;
    } else {
      ssize_t written = pwrite(Copy, bytes + done, count - done,
                               static_cast<off_t>(Copied));
      if (written > 0) {
        done += static_cast<std::size_t>(written);
        Copied += static_cast<std::uint64_t>(written);
        continue;
      }
      if (written < 0 && errno == EINTR) continue;
      if (written == 0) errno = ENOSPC;
    }
    // Once the copy fails, it is closed and Copy set to -1, so later Keep calls return at once and
    // Rewind throws this reason.
    CopyFault = std::string("cannot keep a copy in TMPDIR: ") +
                std::strerror(errno);
    close(Copy);
    Copy = -1;
    return;
  }
}

std::size_t RereadableInput::Read(char* into, std::size_t room) {
  if (Replaying) {
    // A read of 0 from the copy before Copied is reached also ends the replay, and reading
    // continues from the descriptor.
    if (ReplayAt < Copied) {
      ssize_t count = ReadAt(Copy, into, room, static_cast<off_t>(ReplayAt));
      if (count < 0) throw Failure(Name, "cannot read its copy in TMPDIR");
      if (count > 0) {
        ReplayAt += static_cast<std::uint64_t>(count);
        return static_cast<std::size_t>(count);
      }
    }
    Replaying = false;  // the copy is read: on with the input itself
  }
  std::size_t count = ReadFresh(into, room);
  // Bytes read after a replay carry on where the first reading stopped and are appended to the
  // copy too, so the copy keeps every byte read so far.
  if (!Seekable) Keep(into, count);
  return count;
}

void RereadableInput::Rewind() {
  if (Seekable) {
    if (lseek(Descriptor, Start, SEEK_SET) != Start)
      throw Failure(Name, "cannot read again from its start");
    return;
  }
  if (Copy < 0)
    throw InputError(Name + ": cannot read again from its start: " +
                     CopyFault);
  Replaying = true;
  ReplayAt = 0;
}

std::size_t RereadableInput::ReadAgainAt(std::uint64_t offset, char* into,
                                         std::size_t room) {
  int from = Seekable ? Descriptor : Copy;
  std::uint64_t base = Seekable ? static_cast<std::uint64_t>(Start) : 0;
  // Offsets count from Start for a file and from 0 for the copy; an offset that would pass the
  // largest off_t, a missing copy or a read error all give 0.
  if (from < 0 || offset > MostOffset - base) return 0;
  ssize_t count = ReadAt(from, into, room, static_cast<off_t>(base + offset));
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

}  // namespace xml2code
