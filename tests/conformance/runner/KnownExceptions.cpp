/*
 * Reads a known-exceptions file into a map from test id to reason, skipping blank and '#' lines
 * and naming the file and line number in every error it throws.
 */
#include "KnownExceptions.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace conformance {

std::map<std::string, std::string> ReadKnownExceptions(
    const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error(file.string() + ": cannot open");
  std::map<std::string, std::string> reasons;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream fields(line);
    std::string id, reason, extra;
    if (!(fields >> id) || id.starts_with('#')) continue;
    std::string where = file.string() + ":" + std::to_string(number);
    // Fields split on white space, so a reason is one word: a line "id two words" has a third
    // field and throws.
    if (!(fields >> reason) || fields >> extra)
      throw std::runtime_error(where + ": expected ID REASON");
    if (!reasons.emplace(id, reason).second)
      throw std::runtime_error(where + ": " + id + " listed twice");
  }
  return reasons;
}

}  // namespace conformance
