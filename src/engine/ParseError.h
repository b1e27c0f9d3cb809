#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "getcode.h"
#include "writer/CodeError.h"

namespace getcode {

// Where in the text a document fails: the engine's line (1 for the first),
// the column in code units from the line's start (1 for its first unit), and
// the offset in code units from the start of the text, any U+FEFF included.
struct Place {
  std::uint64_t Line = 0;
  std::uint64_t Column = 0;
  std::uint64_t Offset = 0;
};

// A document that cannot be converted, with where it failed. Reason is the
// engine's text or the library's own; Status and Code say the same for a host
// (Code is the engine's XML_Error, or which output limit). The start of the
// offending line is copied, since the text it came from may not outlive the
// walk.
class ParseError : public CodeError {
 public:
  // Units of the line kept: the report shows 40, and one more tells whether
  // the 40th starts a surrogate pair.
  static constexpr std::size_t KeptUnits = 41;

  ParseError(GetCodeStatus status, int code, const std::string& reason,
             Place where, std::u16string_view sourceLine)
      : CodeError(reason),
        Status(status),
        Code(code),
        Where(where),
        Kept(std::min(sourceLine.size(), KeptUnits)) {
    std::copy_n(sourceLine.data(), Kept, LineStart.begin());
  }

  std::u16string_view SourceLineStart() const noexcept {
    return {LineStart.data(), Kept};
  }

  GetCodeStatus Status;
  int Code;
  Place Where;

 private:
  std::array<char16_t, KeptUnits> LineStart{};
  std::size_t Kept;
};

}  // namespace getcode
