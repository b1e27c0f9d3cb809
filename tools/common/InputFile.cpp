/*
 * Reads a whole input into memory, from a named file or from standard input for "-". A regular
 * file's size is used to read it in one go, and chunked reads then pick up anything left or added,
 * so pipes and devices work too. A failed open or read throws InputError with the file's name and
 * errno's reason.
 */
#include "InputFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace getcode::tools {
namespace {

std::string ReadAll(std::FILE* file, const std::string& name) {
  std::string bytes;
  // A regular file is read in one go into room of its size.
  struct stat status {};
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode)) {
    // fread may give fewer bytes if the file shrank, and the resize trims to what was read. If the
    // file grew, the loop below reads the rest.
    bytes.resize(static_cast<std::size_t>(status.st_size));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  }
  // A 64 KiB buffer on the stack, for pipes, devices and anything past the size stat reported.
  char chunk[1 << 16];
  std::size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes.append(chunk, count);
  // The error is checked once, after reading stops, and uses the errno that the failing read left.
  if (std::ferror(file))
    throw InputError(name + ": cannot read: " + std::strerror(errno));
  return bytes;
}

}  // namespace

std::string DisplayName(const std::string& path) {
  return path == "-" ? "<stdin>" : path;
}

std::string ReadInput(const std::string& path) {
  if (path == "-") return ReadAll(stdin, DisplayName(path));
  // fclose is the deleter, so the file is closed on every path, including when ReadAll throws.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) throw InputError(path + ": cannot open: " + std::strerror(errno));
  return ReadAll(file.get(), path);
}

}  // namespace getcode::tools
