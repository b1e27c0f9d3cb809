#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "OutputError.h"
#include "ReplacingFile.h"

namespace getcode::tools {

// The output a command writes for -o FILE, with the same guarantees in every
// command. How FILE is written is decided before any input is read:
// - "-", or the file standard output goes to (/dev/stdout, /proc/self/fd/1,
//   or the very file): written to standard output as it is;
// - a FIFO, a device or a socket (/dev/null): opened and written into on the
//   first write, never replaced;
// - a regular file, or nothing yet: a ReplacingFile beside it that takes its
//   place on Commit, with the replaced file's mode, owner and group. Symbolic
//   links are followed, a dangling one too: the file it names is written (and
//   created) and the link stays.
// Refused, with an OutputError: a folder; the input ("-": standard input)
// under any name or link; a file the process may not write; a file whose
// owner and group the new one could not keep.
class OutputFile {
 public:
  OutputFile(const std::string& path, const std::string& input);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(std::string_view bytes);  // throws OutputError
  // The output is complete: a replacing file takes its place, a device is
  // closed. Without it a regular FILE stays as it was.
  void Commit();  // throws OutputError

 private:
  void Open();

  std::string Path;
  std::string Name;  // in messages
  std::optional<ReplacingFile> Replacing;
  int Descriptor = -1;
  bool OwnDescriptor = false;  // opened here, closed here
};

}  // namespace getcode::tools
