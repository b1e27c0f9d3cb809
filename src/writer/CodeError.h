#pragma once

#include <stdexcept>

namespace getcode {

// The one error class of the library; everything it raises is one of these
// (or std::bad_alloc) and is turned into a report at the boundary.
class CodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace getcode
