#pragma once

#include <stdexcept>
#include <string>

namespace getcode::tools {

// A file, or standard input, that cannot be read; the message names it.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How messages name an input: "-" is standard input.
std::string DisplayName(const std::string& path);

// The whole of a file's bytes, or of standard input's for "-".
std::string ReadInput(const std::string& path);

}  // namespace getcode::tools
