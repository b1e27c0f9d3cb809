#include "DecodingReport.h"

#include <array>

#include "FailureGuard.h"

namespace getcode {
namespace {

// Assembled in place: a report must not allocate. Declared names are read
// as single bytes, each one unit.
class Reason {
 public:
  Reason& operator<<(std::string_view text) noexcept {
    for (char byte : text)
      if (Length < Units.size())
        Units[Length++] = static_cast<unsigned char>(byte);
    return *this;
  }
  std::u16string_view View() const noexcept { return {Units.data(), Length}; }

 private:
  std::array<char16_t, 1200> Units;
  std::size_t Length = 0;
};

}  // namespace

GetCodeStatus ReportDecodingFault(const bytes::DecodedDocument& document,
                                  CodeWriter& writer) noexcept {
  using bytes::ChoiceFault;
  using bytes::Fault;
  const bytes::Choice& how = document.How;
  std::string_view declared = how.Declared.View();
  Reason reason;
  GetCodeStatus status = GETCODE_INVALID_BYTES;
  if (how.Fault == ChoiceFault::MarkContradicted) {
    reason << "declares " << declared << " but its byte-order mark is "
           << bytes::NameOf(how);
  } else if (how.Fault == ChoiceFault::Utf16Contradicted) {
    reason << "declares " << declared << " but is " << bytes::NameOf(how);
  } else if (how.Fault == ChoiceFault::Utf16Unmarked) {
    reason << "declares " << declared << " but has no byte-order mark";
  } else if (document.Unknown) {
    status = GETCODE_UNKNOWN_ENCODING;
    reason << "unknown encoding '" << declared << "'";
  } else if (document.Found == Fault::Nul) {
    status = GETCODE_NUL_CHARACTER;
    reason << "U+0000 is not allowed in XML";
  } else if (document.Found == Fault::Incomplete) {
    reason << "incomplete " << bytes::NameOf(how) << " sequence at the end";
  } else {
    reason << "invalid " << bytes::NameOf(how) << " bytes";
  }
  WriteReport(writer, reason.View());
  return status;
}

GetCodeLocation PlaceAfter(std::u16string_view units) noexcept {
  GetCodeLocation place{1, 1, units.size()};
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t unit = units[i];
    if (unit == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n') ++i;
    if (unit == u'\r' || unit == u'\n') {
      ++place.Line;
      place.Column = 1;
    } else {
      ++place.Column;
    }
  }
  return place;
}

}  // namespace getcode
