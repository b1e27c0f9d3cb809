/*
 * Builds OutputError messages from errno and writes byte ranges to descriptors. WriteAll retries
 * until every byte is written. When a write fails, WriteFailure first gives a closed pipe its
 * chance to end the process, and otherwise reports the failure as "NAME: cannot write: REASON".
 */
#include "OutputError.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Temporaries.h"

namespace getcode::tools {

OutputError OutputFailure(const std::string& name, const char* what) {
  // errno is read here, so this must be called before anything else can change it.
  return OutputError(name + ": " + what + ": " + std::strerror(errno));
}

OutputError WriteFailure(const std::string& name) {
  // Only EPIPE, and only when BrokenPipeEnds agrees, takes the path that ends the process; any
  // other errno becomes an ordinary error.
  if (errno == EPIPE && BrokenPipeEnds()) EndByBrokenPipe();
  return OutputFailure(name, "cannot write");
}

void WriteAll(int descriptor, std::string_view bytes, const std::string& name) {
  while (!bytes.empty()) {
    ssize_t count = write(descriptor, bytes.data(), bytes.size());
    // A write interrupted by a signal before writing anything is simply tried again.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw WriteFailure(name);
    // A partial write drops only what was written, and the loop writes the rest.
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

}  // namespace getcode::tools
