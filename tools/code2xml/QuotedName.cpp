/*
 * Builds a one-line quoted form of a UTF-16 name for messages. It walks the units up to a cut
 * point and copies each run of ordinary units through ToUtf8 in one piece. Each hidden unit, quote
 * or backslash is replaced by an escape. A name over the shown limit ends with an ellipsis and its
 * full unit count.
 */
#include "QuotedName.h"

#include "XmlWriting.h"

namespace code2xml {
namespace {

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Units that a terminal would act on, hide, or show as nothing.
bool IsHidden(char16_t unit) {
  return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || unit == 0xAD ||
         (unit >= 0x200B && unit <= 0x200F) ||
         (unit >= 0x2028 && unit <= 0x202E) ||
         (unit >= 0x2060 && unit <= 0x206F) || unit == 0xFEFF ||
         (unit >= 0xFFF9 && unit <= 0xFFFB) || unit >= 0xFFFE || IsHigh(unit) ||
         IsLow(unit);
}

std::string Escape(char16_t unit) {
  switch (unit) {
    case 0:
      return "\\0";
    case u'\t':
      return "\\t";
    case u'\n':
      return "\\n";
    case u'\r':
      return "\\r";
    default:
      break;
  }
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text = unit < 0x100 ? "\\x" : "\\u";
  for (int shift = unit < 0x100 ? 4 : 12; shift >= 0; shift -= 4)
    text += Digits[(unit >> shift) & 15];
  return text;
}

}  // namespace

std::string QuotedName(std::u16string_view name, std::size_t shown) {
  std::size_t cut = name.size();
  if (cut > shown) {
    cut = shown;
    // Not between the two halves of one character.
    if (cut > 0 && IsHigh(name[cut - 1]) && IsLow(name[cut])) --cut;
  }
  std::string text = "'";
  std::size_t plain = 0;  // start of the units not yet written
  auto flush = [&](std::size_t end) {
    text += ToUtf8(name.substr(plain, end - plain));
    plain = end;
  };
  for (std::size_t at = 0; at < cut; ++at) {
    char16_t unit = name[at];
    // A valid pair stays in the plain run so ToUtf8 sees both halves. Only a lone surrogate, which
    // IsHidden counts, is escaped.
    bool paired = IsHigh(unit) && at + 1 < cut && IsLow(name[at + 1]);
    if (paired) {
      ++at;
      continue;
    }
    if (!IsHidden(unit) && unit != u'\'' && unit != u'\\') continue;
    flush(at);
    text += IsHidden(unit) ? Escape(unit) : std::string("\\") + char(unit);
    plain = at + 1;
  }
  flush(cut);
  text += "'";
  // For a name of 50 units with the default of 40, the text ends with "… (50 units)".
  if (cut < name.size())
    text += "… (" + std::to_string(name.size()) + " units)";
  return text;
}

}  // namespace code2xml
