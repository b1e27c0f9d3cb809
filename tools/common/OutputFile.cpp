#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "InputFile.h"

namespace getcode::tools {
namespace fs = std::filesystem;

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where a chain of symbolic links ends, whether or not a file is there: the
// file to write, beside which the temporary file goes. Not normalised, so
// that ".." means what it means to the system.
fs::path FollowLinks(const std::string& path) {
  constexpr int MostLinks = 40;  // as the system allows in one path
  fs::path at = path;
  for (int links = 0;; ++links) {
    struct stat status {};
    if (lstat(at.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return at;
    if (links == MostLinks) {
      errno = ELOOP;
      throw OutputFailure(path, "cannot follow the link");
    }
    std::error_code error;
    fs::path target = fs::read_symlink(at, error);
    if (error)
      throw OutputError(path + ": cannot follow the link: " + error.message());
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
}

// The input, "-" being standard input, is this regular file.
bool IsInput(const struct stat& target, const std::string& input) {
  struct stat source {};
  bool found = input == "-" ? fstat(STDIN_FILENO, &source) == 0
                            : stat(input.c_str(), &source) == 0;
  return found && S_ISREG(target.st_mode) && SameFile(target, source);
}

}  // namespace

OutputFile::OutputFile(const std::string& path, const std::string& input)
    : Path(path), Name(path == "-" ? "standard output" : path) {
  struct stat target {};
  if (path == "-") {
    Descriptor = STDOUT_FILENO;
    return;
  }
  if (stat(path.c_str(), &target) != 0) {
    if (errno != ENOENT) throw OutputFailure(path, "cannot write");
    // Nothing there, or a link to nothing: a new file where the links lead.
    Replacing.emplace(FollowLinks(path), NewFileMode());
    return;
  }
  // Standard output is written as it is: it may be a pipe, a file opened to
  // append, or a socket that no name opens again.
  if (struct stat out{};
      fstat(STDOUT_FILENO, &out) == 0 && SameFile(target, out)) {
    Descriptor = STDOUT_FILENO;
    return;
  }
  if (S_ISDIR(target.st_mode)) throw OutputError(path + ": is a folder");
  if (IsInput(target, input))
    throw OutputError(path + ": is the input " + DisplayName(input) +
                      "; the output must be another file");
  // Replacing needs only a writable folder; a file its user may not write
  // stays as it is, as it would for any other program.
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    throw OutputFailure(path, "cannot write");
  // A device or pipe has no place for a temporary file, and nothing in it to
  // keep; replacing it would put a plain file where the system expects it.
  if (!S_ISREG(target.st_mode)) {
    OwnDescriptor = true;
    return;
  }
  Replacing.emplace(FollowLinks(path), target.st_mode & 07777);
  Replacing->KeepOwner(target.st_uid, target.st_gid);
}

OutputFile::~OutputFile() {
  if (OwnDescriptor && Descriptor >= 0) close(Descriptor);
}

void OutputFile::Open() {
  // Only on the first write: a FIFO's open waits for its reader, and an
  // input that fails leaves a device untouched.
  Descriptor = open(Path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (Descriptor < 0) throw OutputFailure(Path, "cannot open");
}

void OutputFile::Write(std::string_view bytes) {
  if (Replacing) return Replacing->Write(bytes);
  if (Descriptor < 0) Open();
  WriteAll(Descriptor, bytes, Name);
}

void OutputFile::Commit() {
  if (Replacing) return Replacing->Commit();
  if (!OwnDescriptor) return;
  if (Descriptor < 0) Open();  // an empty output still reaches its reader
  if (close(std::exchange(Descriptor, -1)) != 0) throw WriteFailure(Name);
}

}  // namespace getcode::tools
