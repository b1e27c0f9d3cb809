#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace getcode {

// The one error class of the library; everything it raises is one of these
// (or std::bad_alloc) and is turned into a report at the boundary.
class CodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A document that is not well formed. Reason is the engine's text; SourceLine
// is the whole offending line of the caller's text, without its line end.
class ParseError : public CodeError {
 public:
  ParseError(const std::string& reason, std::uint64_t line,
             std::u16string_view sourceLine)
      : CodeError(reason), Line(line), SourceLine(sourceLine) {}

  std::uint64_t Line;
  std::u16string_view SourceLine;
};

}  // namespace getcode
