#pragma once

#include <string>

namespace getcode::tools {

// Sets a command up for writing outputs. Call once at the start, before any
// other thread starts (threads inherit the blocked signals, and the umask can
// only be read by setting it):
// - reads the umask for NewFileMode;
// - blocks SIGINT, SIGTERM and SIGHUP and starts a thread that waits for
//   them: it removes every temporary file of this process, then lets the
//   signal end the process as it would have without a handler;
// - ignores SIGPIPE, so that a message to a closed pipe cannot end the
//   process with a temporary file left; a write of an output to a closed
//   pipe ends it through EndByBrokenPipe instead.
// Signals ignored on entry stay ignored, and then a closed pipe is an
// ordinary write error.
void PrepareOutputs();

// Whether a write to a closed pipe ends the process, as it does by default.
bool BrokenPipeEnds();

// Removes every temporary file, then ends the process by SIGPIPE, as the
// write that found the pipe closed would have without PrepareOutputs.
[[noreturn]] void EndByBrokenPipe();

// Temporary files, known to the signal thread from creation to removal or
// rename, so that none is ever missed nor removed after taking its place.

// mkostemp(pattern) with O_CLOEXEC, registered; -1 and errno on failure.
int CreateTemporary(std::string& pattern);
// Removes the file and forgets it.
void RemoveTemporary(const std::string& name);
// Renames it to Target and forgets it; false, with errno, when it fails (the
// file stays registered).
bool RenameTemporary(const std::string& name, const std::string& target);

}  // namespace getcode::tools
