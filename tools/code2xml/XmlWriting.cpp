/*
 * Turns a code stream's records into XML text, refusing any record that no document the library
 * accepts could give, and converts text between UTF-16 and UTF-8. ToXml reads the records once, in
 * order. It keeps a stack of open elements, which tracks xml:space and whether children came, and
 * a flag for a start tag still waiting for its '>'. Names go to XmlNames, prefixes and repeated
 * attributes to StartTags, and characters to IsXmlChar. The '>' is written only when content
 * arrives, so that an element with no content can close as "/>"; ToUtf8 and FromUtf8 stand apart
 * from ToXml.
 */
#include "XmlWriting.h"

#include <getcode_reader.hpp>
#include <vector>

#include "QuotedName.h"
#include "StartTags.h"
#include "XmlNames.h"

namespace code2xml {
namespace {

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The code point at `at`, and how many units it takes; an unpaired
// surrogate stands for itself.
char32_t CodePoint(std::u16string_view units, std::size_t at,
                   std::size_t& size) {
  char16_t unit = units[at];
  // A high surrogate followed by a low one is one code point: D83D DE00 gives 0x10000 + (0x3D <<
  // 10) + 0x200 = 0x1F600, with size 2.
  if (IsHigh(unit) && at + 1 < units.size() && IsLow(units[at + 1])) {
    size = 2;
    return 0x10000 + ((char32_t(unit) - 0xD800) << 10) +
           (units[at + 1] - 0xDC00);
  }
  // A lone surrogate comes back as its own value, which IsXmlChar refuses because 0xD800 to 0xDFFF
  // lies outside all of its ranges.
  size = 1;
  return unit;
}

// XML 1.0 Char; unpaired surrogates are not characters.
bool IsXmlChar(char32_t c) {
  // U+FFFE and U+FFFF, and every control character but tab, LF and CR, fall outside these ranges.
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

std::string Hex(char32_t c) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text;
  // Four digits are always written, and the digits above them only when something is left there:
  // 0x9 gives "U+0009" and 0x1F600 gives "U+1F600".
  for (int shift = 20; shift >= 0; shift -= 4)
    if (shift < 16 || (c >> shift) != 0) text += Digits[(c >> shift) & 15];
  return "U+" + text;
}

void CheckName(XmlNames& names, std::u16string_view name, std::size_t offset) {
  if (!names.IsName(name))
    throw StreamProblem(offset, QuotedName(name) + " is not an XML name");
}

void CheckCharacters(std::u16string_view text, std::size_t offset) {
  // Steps by each code point's size, so a surrogate pair is checked as one character.
  for (std::size_t at = 0, size = 0; at < text.size(); at += size) {
    char32_t c = CodePoint(text, at, size);
    if (!IsXmlChar(c))
      throw StreamProblem(offset, Hex(c) + " cannot be written in XML");
  }
}

// Only the four XML white-space characters count. Empty text would also count as blank, but ToXml
// refuses empty text before this test.
bool IsBlank(std::u16string_view text) {
  for (char16_t unit : text)
    if (unit != u' ' && unit != u'\t' && unit != u'\n' && unit != u'\r')
      return false;
  return true;
}

// Values are always written between double quotes, so an apostrophe never needs escaping. In text,
// quote, tab and LF come back from the parser as they are, so they stay literal.
void AppendEscaped(std::u16string& out, std::u16string_view text,
                   bool attribute) {
  for (char16_t unit : text) {
    switch (unit) {
      case u'&':
        out += u"&amp;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':  // "]]>" may not stand in text
        out += u"&gt;";
        break;
      case u'\r':  // a literal CR would become LF
        out += u"&#13;";
        break;
      case u'"':
        out += attribute ? u"&quot;" : u"\"";
        break;
      case u'\t':  // attribute values turn literal white space into spaces
        out += attribute ? u"&#9;" : u"\t";
        break;
      case u'\n':
        out += attribute ? u"&#10;" : u"\n";
        break;
      default:
        out += unit;
    }
  }
}

// One entry per element started and not yet ended. Preserve is inherited from the parent when the
// entry is pushed and can then be changed by the element's own xml:space.
struct OpenElement {
  bool Preserve;  // xml:space="preserve" in scope
  bool HasChildren = false;
};

// Indents two spaces per level below the root: depth 3 gives a line end and 4 spaces.
void NewLine(std::u16string& out, std::size_t depth) {
  out += u'\n';
  out.append(2 * (depth - 1), u' ');
}

}  // namespace

std::u16string ToXml(std::u16string_view stream, const WriteOptions& options) {
  using getcode::RecordKind;
  getcode::CodeReader reader(stream);
  std::u16string out;
  // A first guess of the stream plus an eighth for markup and escapes; out grows beyond it as
  // needed.
  out.reserve(stream.size() + stream.size() / 8 + 16);
  std::vector<OpenElement> open;
  bool startOpen = false;  // a start tag waits for its '>'
  // Both live for this one call, so the cache of known names and the namespace scopes start empty
  // for each stream.
  XmlNames names;
  StartTags tags;
  while (auto record = reader.Next()) {
    // The first record that is not an attribute marks the end of the pending start tag's
    // attributes. Only then can its duplicates and prefixes be judged, because its own
    // declarations bind its own name.
    if (tags.Pending() && record->Kind != RecordKind::Attribute) tags.Finish();
    switch (record->Kind) {
      case RecordKind::ElementStart:
        CheckName(names, record->Name, record->Offset);
        tags.Begin(record->Name, record->Offset);
        // The parent's start tag gets its '>' now that it has content.
        if (startOpen) out += u'>';
        if (!open.empty()) open.back().HasChildren = true;
        // The root is never preceded by a line end, so the document starts with its start tag.
        if (options.Indent && record->Depth > 1) NewLine(out, record->Depth);
        out += u'<';
        out += record->Name;
        startOpen = true;
        open.push_back({!open.empty() && open.back().Preserve});
        break;
      case RecordKind::Attribute:
        CheckName(names, record->Name, record->Offset);
        CheckCharacters(record->Value, record->Offset);
        tags.Attribute(record->Name, record->Value, record->Offset);
        // The library keeps white-space-only text where this is in scope.
        if (record->Name == u"xml:space")
          open.back().Preserve = record->Value == u"preserve";
        out += u' ';
        out += record->Name;
        out += u"=\"";
        AppendEscaped(out, record->Value, true);
        out += u'"';
        break;
      case RecordKind::Text:
        CheckCharacters(record->Value, record->Offset);
        if (record->Value.empty())
          throw StreamProblem(record->Offset,
                              "empty text: no document gives it");
        // Blank text outside preserve is refused, because the library drops such text and it could
        // not come back.
        if (!open.back().Preserve && IsBlank(record->Value))
          throw StreamProblem(record->Offset,
                              "text of white space only outside "
                              "xml:space=\"preserve\": no document gives it");
        out += u'>';
        AppendEscaped(out, record->Value, false);
        startOpen = false;
        break;
      case RecordKind::ElementEnd:
        // A start tag still waiting for its '>' means no text or child came, so the element closes
        // as "<name/>".
        if (startOpen) {
          out += u"/>";
        } else {
          // Only an element with children gets a line end before its end tag; one holding text
          // keeps the end tag right after it, so no white space is added to the text.
          if (options.Indent && open.back().HasChildren)
            NewLine(out, record->Depth);
          out += u"</";
          out += record->Name;
          out += u'>';
        }
        startOpen = false;
        open.pop_back();
        // Ends the namespace scope of this element's declarations.
        tags.Close();
        break;
    }
  }
  // The reader stops handing out records at a fault. The fault is checked only after the loop, and
  // its offset and ambiguity are passed on.
  if (const auto& fault = reader.Fault())
    throw StreamProblem(fault->Offset, fault->Message, fault->Ambiguous);
  // The closing line end lies outside the root element.
  out += u'\n';
  return out;
}

std::string ToUtf8(std::u16string_view units) {
  std::string bytes;
  bytes.reserve(units.size() + units.size() / 4);
  for (std::size_t at = 0, size = 0; at < units.size(); at += size) {
    char32_t c = CodePoint(units, at, size);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      // For c = 0xE9: 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
      bytes += static_cast<char>(0xC0 | c >> 6);
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes += static_cast<char>(0xE0 | c >> 12);
      bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | c >> 18);
      bytes += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return bytes;
}

std::u16string FromUtf8(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    auto byte = [&](std::size_t i) {
      return static_cast<unsigned char>(bytes[i]);
    };
    unsigned lead = byte(at);
    if (lead < 0x80) {
      units += static_cast<char16_t>(lead);
      ++at;
      continue;
    }
    // The sequence's length and the smallest code point it may hold, so
    // that overlong forms are refused.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t least = length == 4 ? 0x10000 : length == 3 ? 0x800 : 0x80;
    // This keeps the lead byte's payload bits: the mask is 0x1F for length 2, 0x0F for 3 and 0x07
    // for 4.
    char32_t c = lead & (0x7F >> length);
    // C0 and C1 can only start overlong forms, and F5 and above only code points beyond 0x10FFFF.
    // A stray continuation byte (80 to BF) used as a lead fails here too, and the loop never runs.
    bool valid = lead >= 0xC2 && lead <= 0xF4;
    std::size_t i = 1;
    for (; valid && i < length; ++i) {
      if (at + i == bytes.size())
        throw InvalidUtf8(
            "invalid bytes for the encoding: incomplete UTF-8 sequence at the "
            "end",
            at);
      // The loop stops at the first byte that is not 10xxxxxx, and the error then reports the
      // offset where the sequence starts.
      valid = (byte(at + i) & 0xC0) == 0x80;
      c = c << 6 | (byte(at + i) & 0x3F);
    }
    // E0 80 80 gives 0, below 0x800, so it is refused as overlong; ED A0 80 gives 0xD800, which is
    // refused as a surrogate.
    if (!valid || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
      throw InvalidUtf8("invalid bytes for the encoding: UTF-8", at);
    if (c >= 0x10000) {
      // U+1F600: 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 & 0x3FF = 0x200 gives DE00.
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(c);
    }
    at += length;
  }
  return units;
}

}  // namespace code2xml
