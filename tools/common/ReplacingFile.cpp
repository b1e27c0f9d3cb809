#include "ReplacingFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include "OutputError.h"
#include "Temporaries.h"

namespace getcode::tools {
namespace fs = std::filesystem;

mode_t NewFileMode() {
  static const mode_t mode = [] {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
  }();
  return mode;
}

ReplacingFile::ReplacingFile(const fs::path& target, mode_t mode)
    : Target(target), Mode(mode) {
  // Hidden, beside the target: the rename stays within one file system.
  fs::path name = target.parent_path() / ".";
  name += target.filename();
  name += ".tmp.XXXXXX";
  Name = name.string();
  Descriptor = CreateTemporary(Name);
  if (Descriptor < 0)
    throw OutputFailure(Target.string(),
                        "cannot create a temporary file beside it");
}

ReplacingFile::~ReplacingFile() {
  if (Descriptor >= 0) close(Descriptor);
  if (!Committed) RemoveTemporary(Name);
}

void ReplacingFile::KeepOwner(uid_t owner, gid_t group) {
  struct stat status {};
  if (fstat(Descriptor, &status) == 0 && status.st_uid == owner &&
      status.st_gid == group)
    return;
  // Only a privileged process may give a file away, and only a member may
  // give it a group.
  if (fchown(Descriptor, owner, group) != 0)
    throw OutputFailure(Target.string(),
                        "cannot give the new file the owner and group of the "
                        "one it would replace");
}

void ReplacingFile::Write(std::string_view bytes) {
  WriteAll(Descriptor, bytes, Target.string());
}

void ReplacingFile::Commit() {
  // mkstemp makes the file private; the output gets the mode it should have.
  // After any change of owner, which clears the set-user-ID bits.
  if (fchmod(Descriptor, Mode) != 0)
    throw OutputFailure(Target.string(), "cannot set the mode");
  int descriptor = Descriptor;
  Descriptor = -1;
  if (close(descriptor) != 0)
    throw OutputFailure(Target.string(), "cannot write");
  if (!RenameTemporary(Name, Target.string()))
    throw OutputFailure(Target.string(), "cannot replace");
  Committed = true;
}

}  // namespace getcode::tools
