/*
 * Reads a file through its descriptor. RegularFileSize says whether positional reads apply. ReadAt
 * fills a buffer with pread from a given offset. ReadAll grows a string piece by piece, reading a
 * regular file by position from byte zero and anything else with read from where it stands. On
 * Windows no size is reported and ReadAll reads with _read.
 */
#include "FileBytes.h"

#include <cerrno>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace getcode::python {
namespace {

// It reads errno at the throw, so it must come straight after the failing call, before anything
// else can change errno.
[[noreturn]] void ThrowErrno() {
  throw std::system_error(errno, std::generic_category());
}

// One read of at most this much: some systems refuse larger ones.
constexpr std::size_t MostPerRead = std::size_t{1} << 30;

}  // namespace

#if defined(_WIN32)

std::optional<std::size_t> RegularFileSize(int) { return std::nullopt; }

std::size_t ReadAt(int, char*, std::size_t, std::size_t) {
  throw std::system_error(ENOSYS, std::generic_category());
}

std::string ReadAll(int descriptor, bool) {
  std::string bytes;
  char piece[1 << 16];
  for (;;) {
    int count = _read(descriptor, piece, sizeof piece);
    if (count < 0) ThrowErrno();
    if (count == 0) return bytes;
    bytes.append(piece, static_cast<std::size_t>(count));
  }
}

#else

std::optional<std::size_t> RegularFileSize(int descriptor) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) ThrowErrno();
  // A negative size or a file that is not regular gives none, and callers then read sequentially.
  if (!S_ISREG(status.st_mode) || status.st_size < 0) return std::nullopt;
  return static_cast<std::size_t>(status.st_size);
}

std::size_t ReadAt(int descriptor, char* out, std::size_t size,
                   std::size_t offset) {
  std::size_t done = 0;
  while (done < size) {
    // Each call is capped; a 3 GiB request, for example, goes out as three 1 GiB reads.
    std::size_t want = size - done < MostPerRead ? size - done : MostPerRead;
    ssize_t count = pread(descriptor, out + done, want,
                          static_cast<off_t>(offset + done));
    // An interrupted read moved nothing, so it is retried at the same offset.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) ThrowErrno();
    // Zero bytes means end of file, so the count returned falls short of size.
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return done;
}

std::string ReadAll(int descriptor, bool regular) {
  std::string bytes;
  std::size_t piece = std::size_t{1} << 16;
  for (;;) {
    std::size_t used = bytes.size();
    // The string grows before the read and is trimmed after it, so it holds only bytes actually
    // read.
    bytes.resize(used + piece);
    std::size_t count;
    if (regular) {
      count = ReadAt(descriptor, bytes.data() + used, piece, used);
    } else {
      ssize_t got = read(descriptor, bytes.data() + used, piece);
      if (got < 0 && errno != EINTR) ThrowErrno();
      count = got < 0 ? 0 : static_cast<std::size_t>(got);
      // On EINTR nothing was read, so the spare room is dropped and the read retried.
      if (got < 0) {
        bytes.resize(used);
        continue;
      }
    }
    bytes.resize(used + count);
    if (count == 0) return bytes;
    // Pieces double from 64 KiB up to 1 GiB, which keeps the number of reads small for large
    // files.
    if (piece < MostPerRead) piece *= 2;
  }
}

#endif

}  // namespace getcode::python
