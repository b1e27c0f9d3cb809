#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace getcode::tools {

// An output that cannot be created, written or put in place. Its message
// names the file ("NAME: WHAT: REASON"); the command puts its own name first.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "NAME: WHAT: the reason errno gives".
OutputError OutputFailure(const std::string& name, const char* what);

// For a write that failed with errno set: "NAME: cannot write: REASON". A
// pipe whose reader has gone ends the process instead, as SIGPIPE would have
// (see PrepareOutputs), after removing the temporary files.
OutputError WriteFailure(const std::string& name);

// Writes all of Bytes to a descriptor; throws WriteFailure(Name).
void WriteAll(int descriptor, std::string_view bytes, const std::string& name);

}  // namespace getcode::tools
