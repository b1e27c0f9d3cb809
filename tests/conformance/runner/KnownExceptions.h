#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace conformance {

// Test id to the reason it does not give what its type asks. The file has
// one "ID REASON" line per test; '#' starts a comment line. Throws
// std::runtime_error for a malformed line or an id listed twice.
std::map<std::string, std::string> ReadKnownExceptions(
    const std::filesystem::path& file);

}  // namespace conformance
