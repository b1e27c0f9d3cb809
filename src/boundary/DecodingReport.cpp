#include "DecodingReport.h"

#include <array>


namespace getcode {
namespace {

// Assembled in place: a report must not allocate. Declared names are read
// as single bytes, each one unit; a name ends at a zero byte, as it does for
// the system's converters, so the report's only U+0000 is its last unit.
// The room holds "Error:", the longest reason and a name of the most bytes a
// declaration gives.
class Reason {
 public:
  Reason& operator<<(std::string_view text) noexcept {
    text = text.substr(0, text.find('\0'));
    for (char byte : text)
      if (Length + 1 < Units.size())
        Units[Length++] = static_cast<unsigned char>(byte);
    return *this;
  }
  // The report with its closing U+0000, for which room is always kept.
  std::u16string_view Ended() noexcept {
    Units[Length] = u'\0';
    return {Units.data(), Length + 1};
  }

 private:
  std::array<char16_t, bytes::EncodingName::Most + 100> Units;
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
  reason << "Error:";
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
  // Written whole or not at all, as every report is; the room is its own,
  // as a declared name makes it longer than the engine's reasons.
  writer.Rewind();
  writer.WriteWhole(reason.Ended());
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
