#pragma once

#include <sys/types.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace xml2code {

// An output that cannot be created, written or put in place. Its message
// starts with "xml2code: " and names the file.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Blocks SIGINT, SIGTERM and SIGHUP and starts a thread that waits for them:
// it removes every temporary file of this process, then lets the signal end
// the process as it would have without a handler. Signals ignored on entry
// stay ignored. Call once, before any other thread starts, since threads
// inherit the blocked set.
void RemoveTemporariesOnSignal();

// The mode a new file gets: 0666 less the umask. The umask can only be read
// by setting it, so the first call must come before other threads start.
mode_t NewFileMode();

// A hidden temporary file beside Target that takes Target's place only on
// Commit, so Target is either untouched or wholly the new content. A file
// not committed is removed, also on the signals above.
class ReplacingFile {
 public:
  // Creates the temporary file; throws OutputError.
  ReplacingFile(const std::filesystem::path& target, mode_t mode);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Gives the new file this owner, as far as the process may (an output
  // replacing a file keeps its owner).
  void Chown(uid_t owner, gid_t group);
  void Write(std::string_view bytes);  // throws OutputError
  void Commit();                       // throws OutputError

 private:
  std::filesystem::path Target;
  std::string Name;
  int Descriptor = -1;
  mode_t Mode;
  bool Committed = false;
};

// Writes all of Bytes to a descriptor; throws OutputError naming Name.
void WriteAll(int descriptor, std::string_view bytes, const std::string& name);

// "xml2code: NAME: WHAT: the reason errno gives".
OutputError OutputFailure(const std::string& name, const char* what);

}  // namespace xml2code
