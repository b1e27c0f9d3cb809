#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace getcode::tools {

// The mode a new file gets: 0666 less the umask. The umask can only be read
// by setting it, so the first call must come before other threads start
// (PrepareOutputs makes it).
mode_t NewFileMode();

// A hidden temporary file beside Target that takes Target's place only on
// Commit, so Target is either untouched or wholly the new content. A file
// not committed is removed, also on the signals PrepareOutputs takes.
class ReplacingFile {
 public:
  // Creates the temporary file; throws OutputError.
  ReplacingFile(const std::filesystem::path& target, mode_t mode);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Gives the new file this owner and group, so that a replaced file keeps
  // its own; throws OutputError when the process may not.
  void KeepOwner(uid_t owner, gid_t group);
  void Write(std::string_view bytes);  // throws OutputError
  void Commit();                       // throws OutputError

 private:
  std::filesystem::path Target;
  std::string Name;
  int Descriptor = -1;
  mode_t Mode;
  bool Committed = false;
};

}  // namespace getcode::tools
