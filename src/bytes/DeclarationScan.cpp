#include "DeclarationScan.h"

namespace getcode::bytes {
namespace {

constexpr int NotAscii = -1;

// The bytes as a run of characters, each ASCII or NotAscii.
class AsciiChars {
 public:
  AsciiChars(std::string_view bytes, CharUnits units)
      : Bytes(bytes),
        Width(units == CharUnits::Single ? 1 : 2),
        Low(units == CharUnits::Utf16Be ? 1 : 0) {}

  std::size_t Size() const { return Bytes.size() / Width; }
  std::size_t ByteOf(std::size_t at) const { return at * Width; }
  std::size_t CharAt(std::size_t byte) const { return byte / Width; }

  // `at` below Size(), so its bytes lie within the span.
  int At(std::size_t at) const {
    std::size_t first = at * Width;
    auto low = static_cast<unsigned char>(Bytes[first + Low]);
    bool high = Width == 2 && Bytes[first + 1 - Low] != 0;
    return high || low >= 0x80 ? NotAscii : low;
  }

 private:
  std::string_view Bytes;
  std::size_t Width;
  std::size_t Low;  // the byte of a unit that holds an ASCII character
};

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsLetter(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// EncName: [A-Za-z] ([A-Za-z0-9._] | '-')*
bool IsEncodingName(const AsciiChars& chars, std::size_t from, std::size_t to) {
  if (from == to || !IsLetter(chars.At(from))) return false;
  for (std::size_t at = from + 1; at < to; ++at) {
    int c = chars.At(at);
    if (!IsLetter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '_' &&
        c != '-')
      return false;
  }
  return true;
}

bool Spells(const AsciiChars& chars, std::size_t from, std::size_t to,
            std::string_view word) {
  if (to - from != word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (chars.At(from + i) != word[i]) return false;
  return true;
}

// Where the first "?>" at or after `from` starts, or Size() when none does.
std::size_t FindClose(const AsciiChars& chars, std::size_t from) {
  for (std::size_t at = from; at + 1 < chars.Size(); ++at)
    if (chars.At(at) == '?' && chars.At(at + 1) == '>') return at;
  return chars.Size();
}

// The pseudo-attributes between "<?xml" and "?>" (at `end`), as XML writes
// them: white space, a name, '=' with optional white space about it, and a
// quoted value. Read up to the encoding name; the rest does not choose an
// encoding, and the text's parser judges it.
void ReadPseudoAttributes(const AsciiChars& chars, std::size_t at,
                          std::size_t end, DeclarationScan& scan) {
  auto skipSpace = [&] {
    while (at < end && IsSpace(chars.At(at))) ++at;
  };
  scan.Found = Declaration::Malformed;
  for (;;) {
    std::size_t before = at;
    skipSpace();
    if (at == end) break;
    if (at == before) return;  // no white space before a name
    std::size_t name = at;
    while (at < end && chars.At(at) != '=' && !IsSpace(chars.At(at))) {
      if (chars.At(at) == NotAscii) return;
      ++at;
    }
    std::size_t nameEnd = at;
    skipSpace();
    if (name == nameEnd || at == end || chars.At(at) != '=') return;
    ++at;
    skipSpace();
    if (at == end || (chars.At(at) != '"' && chars.At(at) != '\'')) return;
    int quote = chars.At(at++);
    std::size_t value = at;
    while (at < end && chars.At(at) != quote) ++at;
    if (at == end) return;
    std::size_t valueEnd = at++;
    if (Spells(chars, name, nameEnd, "encoding")) {
      if (!IsEncodingName(chars, value, valueEnd)) return;
      scan.NameAt = chars.ByteOf(value);
      scan.NameSize = valueEnd - value;
      break;
    }
  }
  scan.Found = Declaration::Whole;
}

}  // namespace

DeclarationScan ScanDeclaration(std::string_view bytes,
                                CharUnits units) noexcept {
  AsciiChars chars(bytes, units);
  DeclarationScan scan;
  constexpr std::string_view Open = "<?xml";
  for (std::size_t at = 0; at <= Open.size(); ++at) {
    if (at == chars.Size()) {
      scan.Found = Declaration::NeedMore;
      return scan;
    }
    int c = chars.At(at);
    if (at < Open.size() ? c != Open[at] : !IsSpace(c)) return scan;
  }
  std::size_t close = FindClose(chars, Open.size() + 1);
  if (close == chars.Size()) {
    scan.Found = Declaration::NeedMore;
    return scan;
  }
  scan.End = chars.ByteOf(close + 2);
  ReadPseudoAttributes(chars, Open.size(), close, scan);
  return scan;
}

std::string DeclaredName(std::string_view bytes, CharUnits units,
                         const DeclarationScan& scan) {
  AsciiChars chars(bytes, units);
  std::string name(scan.NameSize, '\0');
  std::size_t first = chars.CharAt(scan.NameAt);
  for (std::size_t i = 0; i < scan.NameSize; ++i)
    name[i] = static_cast<char>(chars.At(first + i));
  return name;
}

}  // namespace getcode::bytes
