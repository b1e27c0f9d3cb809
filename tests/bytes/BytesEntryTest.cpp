// GetCodeFromBytes against the decoding xml2code did itself (the reference):
// the same text when it decodes, the same failure when it does not, and then
// the same result as converting that text with GetCodeWithResult.
#include <FileDecoding.h>
#include <boundary/ReportLines.h>
#include <getcode.h>
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Splits each 16-bit unit into two bytes, high byte first when bigEndian and low byte first
// otherwise, and adds no byte-order mark; callers prepend "\xFF\xFE" or "\xFE\xFF" themselves. For
// example, U+20AC gives 0x20 0xAC big-endian and 0xAC 0x20 little-endian, and a character above
// U+FFFF is already two surrogate units, so it becomes four bytes.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  for (char16_t unit : text) {
    char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

// The outcome of one entry call, kept so that the bytes entry and the text entry can be compared
// field by field and unit by unit.
struct Call {
  bool Returned = false;
  GetCodeResult Result{};
  std::u16string Written;  // Buffer[0, min(Needed, capacity))
};

// Units of output area given to each call; Written is clipped to it, so a Needed larger than the
// area never reads past it.
constexpr std::size_t Room = 1 << 16;

// Calls the bytes entry with separate input and output buffers. Written then holds the first
// Needed units, and the tests compare it whole, including the terminating zero that Needed counts.
Call FromBytes(const std::string& bytes) {
  std::vector<char16_t> area(Room);
  Call call;
  // The entry reads Size to decide how much of the result it may fill (SizeBoundsWhatIsWritten
  // relies on this), so the full struct size is set before each call.
  call.Result.Size = sizeof call.Result;
  call.Returned = GetCodeFromBytes(bytes.data(), bytes.size(), area.data(),
                                   area.size(), &call.Result);
  call.Written.assign(area.data(), std::min(call.Result.Needed, Room));
  return call;
}

// The bytes placed inside the output area itself, as xml2code places them.
Call FromBytesInArea(const std::string& bytes) {
  // The area holds Room units more than the byte count, so the copied bytes, which take only about
  // half that many units, leave Room units of output beyond them.
  std::vector<char16_t> area(Room + bytes.size());
  std::memcpy(area.data(), bytes.data(), bytes.size());
  Call call;
  call.Result.Size = sizeof call.Result;
  // Input and output start at the same address, so any output written before the input is read
  // would corrupt the input.
  call.Returned = GetCodeFromBytes(area.data(), bytes.size(), area.data(),
                                   area.size(), &call.Result);
  // Clipped to the larger area that this variant allocates.
  call.Written.assign(area.data(), std::min(call.Result.Needed, area.size()));
  return call;
}

// The text entry on a zero-terminated copy; its result is the expected value for every byte case
// that decodes.
Call FromText(const std::u16string& text) {
  std::vector<char16_t> area(Room);
  Call call;
  call.Result.Size = sizeof call.Result;
  call.Returned =
      GetCodeWithResult(text.c_str(), area.data(), area.size(), &call.Result);
  call.Written.assign(area.data(), std::min(call.Result.Needed, Room));
  return call;
}

// Line and column after a text, counted as the library counts them.
GetCodeLocation PlaceAfter(std::u16string_view text) {
  GetCodeLocation place{1, 1, text.size()};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    bool end = text[i] == u'\r' || text[i] == u'\n';
    place.Line += end;
    place.Column = end ? 1 : place.Column + 1;
  }
  return place;
}

// Keeps printable ASCII and shows every other unit, including the terminating zero and any
// non-ASCII character, as '?', so that failure messages stay on one readable line.
std::string Readable(std::u16string_view units) {
  std::string out;
  for (char16_t unit : units)
    out += unit >= 0x20 && unit < 0x7F ? static_cast<char>(unit) : '?';
  return out;
}

// One file: its bytes, the status the bytes entry must give, and where a failure lies.
struct ByteCase {
  const char* Title;
  std::string Bytes;
  GetCodeStatus Status;
  // For a failure: the bytes before the fault (the first invalid byte, the
  // zero, or the character where the document fails); 0 when it has no
  // place.
  std::size_t FaultByte = 0;
};

// Lets gtest print a case by its title instead of dumping its bytes.
void PrintTo(const ByteCase& c, std::ostream* out) { *out << c.Title; }

// A case whose fault is at the end of `before`.
ByteCase At(const char* title, const std::string& before,
            const std::string& after, GetCodeStatus status) {
  // The fault byte is the length of `before`; for example, "<a>caf" then "\xE9</a>" gives
  // FaultByte 6.
  return {title, before + after, status, before.size()};
}

// Turns each char into one unit and is meant for ASCII; callers append non-ASCII characters as
// explicit units rather than widening them.
std::u16string Widened(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

class BytesEntry : public testing::TestWithParam<ByteCase> {};

TEST_P(BytesEntry, DecodesAsXml2codeDidThenConvertsAsTheTextEntry) {
  const ByteCase& c = GetParam();
  Call call = FromBytes(c.Bytes);
  EXPECT_EQ(call.Result.Status, c.Status) << Readable(call.Written);
  // True is returned exactly when the status is GETCODE_CONVERTED.
  EXPECT_EQ(call.Returned, c.Status == GETCODE_CONVERTED);
  if (c.Status != GETCODE_CONVERTED) {
    EXPECT_EQ(call.Result.ByteOffset, c.FaultByte);
  }
  std::optional<std::u16string> text;
  // The reference decoder either yields the text or throws DecodingError with the byte offset of
  // its failure.
  try {
    text = xml2code::DecodeXmlFile(c.Bytes).Units;
  } catch (const xml2code::DecodingError& error) {
    // The same failure: the byte, the reason, and the place in the text
    // decoded before it.
    EXPECT_EQ(call.Result.ByteOffset, error.ByteOffset);
    // Widens each byte of the reference message through unsigned char, reading it as Latin-1, so
    // that it can be compared with the UTF-16 report.
    std::u16string message;
    for (char byte : std::string(error.what()))
      message += static_cast<unsigned char>(byte);
    // The report's first line is the reason; the tools join its lines.
    std::u16string report = call.Written;
    // Takes the report up to its first "\r\n". When the report has no line break, that slice runs
    // to the end and includes the terminating zero, so the expected text gets a u"\0" too. For
    // example, "Error:unknown encoding\r\n'x'\0" has the first line "Error:unknown encoding".
    EXPECT_EQ(report.substr(0, report.find(u"\r\n")),
              u"Error:" + Widened(GetCodeReason(&call.Result)) +
                  (report.find(u"\r\n") == report.npos ? u"\0"s : u""s));
    EXPECT_EQ(getcode::JoinedLines(report), u"Error:" + message + u'\0')
        << Readable(call.Written);
    // Needed counts the terminator, and a report fits in Room, so nothing was clipped.
    EXPECT_EQ(call.Result.Needed, call.Written.size());
    EXPECT_EQ(call.Result.EngineError, 0);
    std::u16string before;
    try {
      before =
          xml2code::DecodeXmlFile(c.Bytes.substr(0, error.ByteOffset)).Units;
    } catch (const xml2code::DecodingError&) {
    }
    GetCodeLocation place = PlaceAfter(before);
    bool placed = call.Result.Location.Line != 0;
    if (placed) {
      EXPECT_EQ(call.Result.Location.Line, place.Line);
      EXPECT_EQ(call.Result.Location.Column, place.Column);
      EXPECT_EQ(call.Result.Location.Offset, place.Offset);
    } else {  // only a fault in the choice of encoding has no place
      EXPECT_EQ(call.Result.ByteOffset, 0u);
    }
  }
  if (text) {
    // Once the bytes decode, the bytes entry must match the text entry in every field and in the
    // area it writes.
    Call expected = FromText(*text);
    EXPECT_EQ(call.Returned, expected.Returned);
    EXPECT_EQ(call.Result.Status, expected.Result.Status);
    EXPECT_EQ(call.Result.EngineError, expected.Result.EngineError);
    EXPECT_EQ(call.Result.Needed, expected.Result.Needed);
    EXPECT_EQ(call.Result.Location.Line, expected.Result.Location.Line);
    EXPECT_EQ(call.Result.Location.Column, expected.Result.Location.Column);
    EXPECT_EQ(call.Result.Location.Offset, expected.Result.Location.Offset);
    EXPECT_EQ(call.Written, expected.Written) << Readable(call.Written);
  }
  // Bytes inside the output area are read before it is written.
  Call inArea = FromBytesInArea(c.Bytes);
  // Reading the input from inside the output area must change no part of the answer.
  EXPECT_EQ(inArea.Result.Status, call.Result.Status);
  EXPECT_EQ(inArea.Result.ByteOffset, call.Result.ByteOffset);
  EXPECT_EQ(inArea.Result.Location.Offset, call.Result.Location.Offset);
  EXPECT_EQ(inArea.Written, call.Written);
}

// A single-quoted declaration cut off just before the encoding name; each case appends the name
// and "'?>".
const std::string Declared = "<?xml version='1.0' encoding='";
// A double-quoted declaration naming UTF-16, followed by a character above U+FFFF, so that
// surrogate pairs go through each UTF-16 layout.
const std::u16string Utf16Declared =
    u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u20AC\U0001F600</a>";

// For UTF-16 cases FaultByte counts the mark and two bytes per unit; "UTF-16LE cut in a unit" has
// a 2-byte mark plus 8 bytes of "<a/>", so its fault is at byte 10. When a zero and an invalid
// byte both appear, whichever comes first sets the status.
INSTANTIATE_TEST_SUITE_P(
    Files, BytesEntry,
    testing::Values(
        // What decodes.
        ByteCase{"UTF-8 mark", "\xEF\xBB\xBF<a>\xC3\xA9</a>",
                 GETCODE_CONVERTED},
        ByteCase{"UTF-16LE mark", "\xFF\xFE" + Utf16(u"<a>\u20AC</a>", false),
                 GETCODE_CONVERTED},
        ByteCase{"UTF-16BE mark", "\xFE\xFF" + Utf16(u"<a>\u20AC</a>", true),
                 GETCODE_CONVERTED},
        ByteCase{"UTF-16 declared with a mark",
                 "\xFF\xFE" + Utf16(Utf16Declared, false), GETCODE_CONVERTED},
        ByteCase{"UTF-16LE without a mark", Utf16(Utf16Declared, false),
                 GETCODE_CONVERTED},
        ByteCase{"UTF-16BE without a mark", Utf16(Utf16Declared, true),
                 GETCODE_CONVERTED},
        ByteCase{"ISO-8859-1 declared",
                 Declared + "ISO-8859-1'?><a>\xE9\x80</a>", GETCODE_CONVERTED},
        ByteCase{"windows-1252 declared",
                 Declared + "windows-1252'?><a>\x80</a>", GETCODE_CONVERTED},
        ByteCase{"KOI8-R declared (iconv only)",
                 Declared + "KOI8-R'?><a>\xC1\xC2</a>", GETCODE_CONVERTED},
        ByteCase{"utf-8 declared in lower case",
                 Declared + "utf-8'?><a>\xC3\xA9</a>", GETCODE_CONVERTED},
        ByteCase{"UTF-8 undeclared, every length",
                 "<a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80x</a>",
                 GETCODE_CONVERTED},
        ByteCase{"UTF-8 mark agreeing with its declaration",
                 "\xEF\xBB\xBF" + Declared + "UTF-8'?><a/>", GETCODE_CONVERTED},
        // Faults of the bytes.
        At("invalid byte at the start", "", "\xFF<a/>", GETCODE_INVALID_BYTES),
        At("invalid byte in the middle", "<a>caf", "\xE9</a>",
           GETCODE_INVALID_BYTES),
        At("invalid byte at the end", "<a/>", "\x80", GETCODE_INVALID_BYTES),
        At("UTF-8 cut at the end", "<a/>", "\xE2\x82", GETCODE_INVALID_BYTES),
        At("overlong UTF-8", "<a>", "\xC0\xAF</a>", GETCODE_INVALID_BYTES),
        At("UTF-8 encoded surrogate", "<a>", "\xED\xA0\x80</a>",
           GETCODE_INVALID_BYTES),
        At("UTF-8 past U+10FFFF", "<a>", "\xF4\x90\x80\x80</a>",
           GETCODE_INVALID_BYTES),
        At("invalid after a mark, on line 2", "\xEF\xBB\xBF<a>\r\n", "\x80</a>",
           GETCODE_INVALID_BYTES),
        At("undefined in windows-1252", Declared + "windows-1252'?><a>",
           "\x81</a>", GETCODE_INVALID_BYTES),
        At("invalid in lower-case utf-8", Declared + "utf-8'?><a>", "\xFF</a>",
           GETCODE_INVALID_BYTES),
        At("UTF-16LE cut in a unit", "\xFF\xFE" + Utf16(u"<a/>", false), "\n",
           GETCODE_INVALID_BYTES),
        At("UTF-16BE high surrogate cut by the end",
           "\xFE\xFF" + Utf16(u"<a/>", true), "\xD8\x3D",
           GETCODE_INVALID_BYTES),
        At("UTF-16LE lone low surrogate", "\xFF\xFE" + Utf16(u"<a>", false),
           "\x00\xDC"s + Utf16(u"</a>", false), GETCODE_INVALID_BYTES),
        At("UTF-16LE high surrogate without its low one",
           "\xFF\xFE" + Utf16(u"<a>", false),
           "\x3D\xD8"s + Utf16(u"x</a>", false), GETCODE_INVALID_BYTES),
        // U+0000, wherever it comes first.
        At("zero byte in UTF-8", "<a>x", "\0</a>"s, GETCODE_NUL_CHARACTER),
        At("zero byte before invalid UTF-8", "<a>", "\0caf\xE9</a>"s,
           GETCODE_NUL_CHARACTER),
        At("invalid UTF-8 before a zero byte", "<a>", "\xE9\0</a>"s,
           GETCODE_INVALID_BYTES),
        At("zero unit in UTF-16BE", "\xFE\xFF" + Utf16(u"<a>", true),
           Utf16(std::u16string(u"\0</a>", 5), true), GETCODE_NUL_CHARACTER),
        At("zero byte in ISO-8859-1", Declared + "ISO-8859-1'?><a>\xE9",
           "\0</a>"s, GETCODE_NUL_CHARACTER),
        // Faults of the choice of encoding: no place.
        ByteCase{"declaration contradicting the UTF-8 mark",
                 "\xEF\xBB\xBF" + Declared + "ISO-8859-1'?><a/>",
                 GETCODE_INVALID_BYTES},
        ByteCase{"declaration contradicting the UTF-16BE mark",
                 "\xFE\xFF" +
                     Utf16(u"<?xml version='1.0' encoding='utf-8'?><a/>", true),
                 GETCODE_INVALID_BYTES},
        ByteCase{
            "UTF-16 without a mark declaring Latin-1",
            Utf16(u"<?xml version='1.0' encoding='ISO-8859-1'?><a/>", false),
            GETCODE_INVALID_BYTES},
        ByteCase{"UTF-16 declared in single bytes", Declared + "UTF-16'?><a/>",
                 GETCODE_INVALID_BYTES},
        ByteCase{"unknown encoding", Declared + "x-no-such'?><a/>",
                 GETCODE_UNKNOWN_ENCODING},
        // Documents that decode and fail: the fault's character in bytes.
        ByteCase{"empty file", "", GETCODE_NOT_WELL_FORMED},
        At("mismatched tag after UTF-8", "<a>\xC3\xA9\xF0\x9F\x98\x80</", "b>",
           GETCODE_NOT_WELL_FORMED),
        At("mismatched tag in UTF-16BE",
           "\xFE\xFF" + Utf16(u"<a>\U0001F600</", true), Utf16(u"b>", true),
           GETCODE_NOT_WELL_FORMED),
        At("mismatched tag in ISO-8859-1", Declared + "ISO-8859-1'?><a>\xE9</",
           "b>", GETCODE_NOT_WELL_FORMED),
        At("unbound prefix after a mark", "\xEF\xBB\xBF<a>\xC3\xA9",
           "<p:b/></a>", GETCODE_UNBOUND_PREFIX)),
    [](const auto& info) {
      // Replaces every character that is not a letter or digit with '_' so that titles become
      // valid test names, for example "UTF-8 mark" becomes "UTF_8_mark". The unsigned char cast
      // keeps negative char values out of isalnum.
      std::string name = info.param.Title;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// The vector and the byte-at-a-time reading meet at every offset: a fault, a
// multi-byte character or a pair placed at each of them reads as the
// reference reads it.
TEST(BytesEntryOffsets, EveryPlaceInABlockReadsAsTheReference) {
  // An invalid byte, UTF-8 sequences of two, three and four bytes, a three-byte sequence cut
  // short, and a zero byte.
  const std::vector<std::string> pieces = {"\xFF",         "\xC3\xA9",
                                           "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                           "\xE2\x82",     "\0"s};
  for (const std::string& piece : pieces) {
    // Moves each piece through 40 positions so that it lands at each offset the comment above
    // speaks of.
    for (std::size_t at = 0; at < 40; ++at) {
      // The run of 20 'y's after the piece keeps text beyond it, so a piece is never only at the
      // end of the file.
      std::string utf8 =
          "<a>" + std::string(at, 'x') + piece + "yyyyyyyyyyyyyyyyyyyy</a>";
      // "<a>", `at` copies of 'x', one surrogate pair, 20 'y's, then "</a>".
      std::u16string units;
      for (char16_t unit : std::u16string(u"<a>") + std::u16string(at, u'x') +
                               u"\U0001F600" + std::u16string(20, u'y') +
                               u"</a>")
        units += unit;
      std::string utf16 = "\xFE\xFF" + Utf16(units, true);
      // Drops the last 26 units (the pair, 20 'y's and the 4 units of "</a>"), leaving "<a>" and
      // the 'x's, then adds the high surrogate D83D in little-endian bytes with no low surrogate
      // after it. The '<' that follows is no low surrogate, so the fault moves with `at`.
      std::string lone = "\xFF\xFE" +
                         Utf16(units.substr(0, units.size() - 6 - 20), false) +
                         "\x3D\xD8"s + Utf16(u"</a>", false);
      // For each layout, decoded bytes must convert as the text converts, and undecodable bytes
      // must fail at the reference's byte.
      for (const std::string& bytes : {utf8, utf16, lone}) {
        Call call = FromBytes(bytes);
        try {
          std::u16string text = xml2code::DecodeXmlFile(bytes).Units;
          Call expected = FromText(text);
          EXPECT_EQ(call.Result.Status, expected.Result.Status) << at;
          EXPECT_EQ(call.Written, expected.Written) << at;
        } catch (const xml2code::DecodingError& error) {
          EXPECT_EQ(call.Result.ByteOffset, error.ByteOffset) << at;
          EXPECT_NE(call.Result.Status, GETCODE_CONVERTED) << at;
        }
      }
    }
  }
}

// The result's Size decides what is written: too small a result is refused
// untouched, and a result that ends at Location keeps what lies beyond.
TEST(BytesEntryResult, SizeBoundsWhatIsWritten) {
  // The 0xFF at byte 3 does not decode, and three units of text come before it.
  const std::string bytes = "<a>\xFF</a>";
  char16_t area[64];
  std::fill(std::begin(area), std::end(area), u'#');
  // With no result to fill, the call still reports failure through its return value.
  EXPECT_FALSE(GetCodeFromBytes(bytes.data(), bytes.size(), area, 64, nullptr));
  GetCodeResult result{};
  // A Size that ends before Location is too small. The call leaves the preset Status of 77 in
  // place and does not touch the area, which still starts with '#'.
  result.Size = offsetof(GetCodeResult, Location);
  result.Status = 77;
  EXPECT_FALSE(GetCodeFromBytes(bytes.data(), bytes.size(), area, 64, &result));
  EXPECT_EQ(result.Status, 77);
  EXPECT_EQ(area[0], u'#');

  // A Size that reaches Location but stops before ByteOffset gets Status and Location filled in,
  // while ByteOffset, lying beyond Size, keeps 12345.
  result.Size = offsetof(GetCodeResult, ByteOffset);
  result.ByteOffset = 12345;
  EXPECT_FALSE(GetCodeFromBytes(bytes.data(), bytes.size(), area, 64, &result));
  EXPECT_EQ(result.Status, GETCODE_INVALID_BYTES);
  EXPECT_EQ(result.Location.Offset, 3u);
  EXPECT_EQ(result.ByteOffset, 12345u);

  // A null Bytes is an empty document; an area too small for the report
  // keeps the status and gets the short report where that fits.
  result.Size = sizeof result;
  // A null Bytes with length 0 reads as the empty file and fails like the "empty file" case.
  EXPECT_FALSE(GetCodeFromBytes(nullptr, 0, area, 64, &result));
  EXPECT_EQ(result.Status, GETCODE_NOT_WELL_FORMED);
  const std::string contradicting =
      "\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?><a/>";
  std::fill(std::begin(area), std::end(area), u'#');
  // Only 40 of the area's 64 units are offered, fewer than the full report needs.
  EXPECT_FALSE(GetCodeFromBytes(contradicting.data(), contradicting.size(),
                                area, 40, &result));
  EXPECT_EQ(result.Status, GETCODE_INVALID_BYTES);
  constexpr std::u16string_view Reason =
      u"Error:invalid bytes for the encoding\r\n"
      u"declares ISO-8859-1 but its byte-order mark is UTF-8";
  // Needed still counts the full report plus its terminating zero, even though the report was not
  // written.
  EXPECT_EQ(result.Needed, Reason.size() + 1);
  constexpr std::u16string_view Short = u"Error:output area too small";
  // The short report is 27 units plus a zero, 28 in all, which fits in the 40 units offered.
  EXPECT_EQ(std::u16string_view(area, Short.size() + 1),
            std::u16string(Short) + u'\0');
}

// The declaration is read whole, and judged as the text's parser judges it,
// in whatever locale the host runs.
class InEachLocale {
 public:
  // Copies the current locale name into a string before switching, since the pointer setlocale
  // returns may change on later calls. It runs the check under "C" and "C.UTF-8", records a
  // failure and skips a locale the host lacks, and then restores the saved locale.
  template <class Check>
  static void Run(Check check) {
    std::string before = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "C.UTF-8"}) {
      if (!std::setlocale(LC_ALL, locale)) {
        ADD_FAILURE() << "no locale " << locale;
        continue;
      }
      // Tags each failure with the locale it occurred under.
      SCOPED_TRACE(std::string("locale ") + locale);
      check();
    }
    std::setlocale(LC_ALL, before.c_str());
  }
};

std::string Spaces(std::size_t count) { return std::string(count, ' '); }

// UTF-8 bytes of the first `units` units of an ASCII or Latin-1 text.
std::size_t Utf8Bytes(std::u16string_view text, std::size_t units) {
  // Counts one byte for a unit below 0x80 and two for any other, which holds only up to U+07FF;
  // ASCII and Latin-1 stay within that. For example, "<a>é" gives 5 bytes.
  std::size_t bytes = 0;
  for (char16_t unit : text.substr(0, units)) bytes += unit < 0x80 ? 1 : 2;
  return bytes;
}

// One file whose bytes must convert exactly as Text converts through the text entry, in each
// locale.
struct DeclarationCase {
  const char* Title;
  std::string Bytes;
  GetCodeStatus Status;
  std::u16string Text;   // the text the bytes must convert as
  std::size_t Skip = 0;  // the byte-order mark's bytes
  bool Utf16 = false;    // else UTF-8, or Latin-1 read without a fault
};

void PrintTo(const DeclarationCase& c, std::ostream* out) { *out << c.Title; }

class BytesDeclaration : public testing::TestWithParam<DeclarationCase> {};

// The bytes give what GetCodeWithResult gives for the text: the status,
// reason, place and area, and the fault's byte.
TEST_P(BytesDeclaration, ConvertsAsTheTextEntryConvertsItsText) {
  const DeclarationCase& c = GetParam();
  // Each case runs once per locale, so no part of the declaration's reading may depend on the host
  // locale.
  InEachLocale::Run([&] {
    Call call = FromBytes(c.Bytes);
    Call expected = FromText(c.Text);
    std::string shown = "\n  bytes: " + Readable(Widened(c.Bytes)) +
                        "\n  bytes entry: " + Readable(call.Written) +
                        "\n  text entry:  " + Readable(expected.Written);
    EXPECT_EQ(call.Result.Status, c.Status) << shown;
    EXPECT_EQ(call.Returned, expected.Returned) << shown;
    EXPECT_EQ(call.Result.Status, expected.Result.Status) << shown;
    EXPECT_EQ(call.Result.EngineError, expected.Result.EngineError) << shown;
    EXPECT_EQ(call.Result.Needed, expected.Result.Needed) << shown;
    EXPECT_EQ(call.Result.Location.Line, expected.Result.Location.Line);
    EXPECT_EQ(call.Result.Location.Column, expected.Result.Location.Column);
    EXPECT_EQ(call.Result.Location.Offset, expected.Result.Location.Offset);
    EXPECT_EQ(call.Written, expected.Written) << shown;
    // With no place the fault byte is 0. Otherwise it is the mark's bytes plus the bytes of the
    // text before the location: two per unit in UTF-16 and the UTF-8 length otherwise. A location
    // at offset 30 would give byte 33 after a UTF-8 mark, or byte 60 in unmarked UTF-16.
    std::size_t fault =
        call.Result.Location.Line == 0 ? 0
        : c.Utf16 ? c.Skip + 2 * call.Result.Location.Offset
                  : c.Skip + Utf8Bytes(c.Text, call.Result.Location.Offset);
    EXPECT_EQ(call.Result.ByteOffset, fault) << shown;
  });
}

// A double-quoted declaration start with no encoding yet, so cases can insert white space or a
// malformed name after it.
const std::string Version = "<?xml version=\"1.0\"";

// A declaration with `name` as its encoding, then a document.
std::string Naming(std::string_view name, std::string_view rest = "<a/>") {
  // For example, Naming("%") gives <?xml version="1.0" encoding="%"?><a/>, with the name starting
  // at unit 30.
  return Version + " encoding=\"" + std::string(name) + "\"?>" +
         std::string(rest);
}

// With Latin-1 declared after 500 spaces, "\xC3\xA9" must read as the two characters U+00C3 U+00A9
// rather than as é, so the distant declaration still counts. Without an accepted declaration the
// bytes are read as UTF-8, so "\xC3\xA9" becomes é in the "no ?>" UTF-8 case.
INSTANTIATE_TEST_SUITE_P(
    Declarations, BytesDeclaration,
    testing::Values(
        // However much white space the declaration holds.
        DeclarationCase{
            "Latin-1 named after 500 spaces",
            Version + Spaces(500) + " encoding='ISO-8859-1'?>" +
                "<a>\xC3\xA9</a>",
            GETCODE_CONVERTED,
            Widened(Version + Spaces(500) + " encoding='ISO-8859-1'?>") +
                u"<a>\u00C3\u00A9</a>"},
        DeclarationCase{"Latin-1 named after a megabyte of white space",
                        Version + std::string(1 << 20, '\n') +
                            " encoding='ISO-8859-1'?><a>\xE9</a>",
                        GETCODE_CONVERTED,
                        Widened(Version + std::string(1 << 20, '\n') +
                                " encoding='ISO-8859-1'?>") +
                            u"<a>\u00E9</a>"},
        // A declaration without its "?>" declares nothing.
        DeclarationCase{"no ?>", Version + " encoding='ISO-8859-1'<a/>",
                        GETCODE_NOT_WELL_FORMED,
                        Widened(Version + " encoding='ISO-8859-1'<a/>")},
        DeclarationCase{
            "no ?> after a megabyte of spaces",
            Version + Spaces(1 << 20) + " encoding='x'<a/>",
            GETCODE_NOT_WELL_FORMED,
            Widened(Version + Spaces(1 << 20) + " encoding='x'<a/>")},
        DeclarationCase{"no ?> in a UTF-8 document",
                        Version + " <a>\xC3\xA9</a>", GETCODE_NOT_WELL_FORMED,
                        Widened(Version + " <a>") + u"\u00E9</a>"},
        // Names outside EncName: the declaration's fault, at the name.
        DeclarationCase{"%", Naming("%"), GETCODE_NOT_WELL_FORMED,
                        Widened(Naming("%"))},
        DeclarationCase{"empty name", Naming(""), GETCODE_NOT_WELL_FORMED,
                        Widened(Naming(""))},
        DeclarationCase{"starts with a digit", Naming("8859-1"),
                        GETCODE_NOT_WELL_FORMED, Widened(Naming("8859-1"))},
        DeclarationCase{"holds a space", Naming("ISO 8859-1"),
                        GETCODE_NOT_WELL_FORMED, Widened(Naming("ISO 8859-1"))},
        DeclarationCase{"holds a colon", Naming("x:latin1"),
                        GETCODE_NOT_WELL_FORMED, Widened(Naming("x:latin1"))},
        DeclarationCase{"an iconv suffix", Naming("UTF-8//IGNORE"),
                        GETCODE_NOT_WELL_FORMED,
                        Widened(Naming("UTF-8//IGNORE"))},
        DeclarationCase{"% after a UTF-8 mark", "\xEF\xBB\xBF" + Naming("%"),
                        GETCODE_NOT_WELL_FORMED, Widened(Naming("%")), 3},
        DeclarationCase{"% in UTF-16LE without a mark",
                        Utf16(Widened(Naming("%")), false),
                        GETCODE_NOT_WELL_FORMED, Widened(Naming("%")), 0, true},
        DeclarationCase{"no white space before encoding",
                        Version + "encoding='ISO-8859-1'?><a/>",
                        GETCODE_NOT_WELL_FORMED,
                        Widened(Version + "encoding='ISO-8859-1'?><a/>")},
        // Bytes after a malformed declaration that do not decode end the
        // text; the declaration's fault comes first.
        DeclarationCase{"% before UTF-8 text", Naming("%", "<a>\xC3\xA9</a>"),
                        GETCODE_NOT_WELL_FORMED,
                        Widened(Naming("%", "<a>")) + u"\u00E9</a>"},
        DeclarationCase{"% before Latin-1 bytes", Naming("%", "<a>\xE9</a>"),
                        GETCODE_NOT_WELL_FORMED, Widened(Naming("%", "<a>"))},
        DeclarationCase{"a space in the name before a zero byte",
                        Naming("ISO 8859-1", "<a>x\0</a>"s),
                        GETCODE_NOT_WELL_FORMED,
                        Widened(Naming("ISO 8859-1", "<a>x"))}),
    [](const auto& info) {
      // Turns titles into test names in the same way as the suite above.
      std::string name = info.param.Title;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// The encodings of 16 and 32 bits the header lists: declared in single
// bytes without a mark, each gets UTF-16's answer, its own name in the
// report. With a UTF-16 mark those of 16 bits agree with it and the others
// contradict it.
TEST(BytesDeclarationWide, UnmarkedAnswerAsUtf16Does) {
  // Utf16 says whether the name agrees with a UTF-16 byte-order mark; the 32-bit names do not.
  const struct {
    const char* Name;
    bool Utf16;
  } names[] = {
      {"UTF-16", true},     {"UTF-16LE", true},  {"UTF-16BE", true},
      {"UTF16", true},      {"UTF16LE", true},   {"UTF16BE", true},
      {"UCS-2", true},      {"UCS-2LE", true},   {"UCS-2BE", true},
      {"UCS2", true},       {"UNICODE", true},   {"UNICODELITTLE", true},
      {"UNICODEBIG", true}, {"CSUNICODE", true}, {"ISO-10646-UCS-2", true},
      {"UTF-32", false},    {"UTF-32LE", false}, {"UTF-32BE", false},
      {"UTF32", false},     {"UTF32LE", false},  {"UTF32BE", false},
      {"UCS-4", false},     {"UCS-4LE", false},  {"UCS-4BE", false},
      {"UCS4", false},      {"CSUCS4", false},   {"ISO-10646-UCS-4", false}};
  InEachLocale::Run([&] {
    // The three baselines are an unmarked declaration of UTF-16 in single bytes, a little-endian
    // mark before a UTF-16 declaration, and the same mark before an ISO-8859-1 declaration.
    Call utf16 = FromBytes(Naming("UTF-16"));
    Call marked =
        FromBytes("\xFF\xFE" + Utf16(Widened(Naming("UTF-16")), false));
    Call contradicted =
        FromBytes("\xFF\xFE" + Utf16(Widened(Naming("ISO-8859-1")), false));
    for (const auto& entry : names) {
      std::string lower = entry.Name;
      // Each name is tried as written and in lower case, for example "utf32le".
      for (char& c : lower) c = static_cast<char>(std::tolower(c));
      for (const std::string& name : {std::string(entry.Name), lower}) {
        Call call = FromBytes(Naming(name));
        std::u16string report = utf16.Written;
        // The expected report is the UTF-16 baseline with its first "UTF-16" replaced by this
        // name, so only the name in the report may differ.
        report.replace(report.find(u"UTF-16"), 6, Widened(name));
        EXPECT_EQ(call.Written, report) << name;
        EXPECT_EQ(call.Returned, utf16.Returned) << name;
        EXPECT_EQ(call.Result.Status, utf16.Result.Status) << name;
        EXPECT_EQ(call.Result.Needed, report.size()) << name;
        EXPECT_EQ(call.Result.ByteOffset, utf16.Result.ByteOffset) << name;
        // This answer has no place in the text, so line and offset stay 0.
        EXPECT_EQ(call.Result.Location.Line, 0u) << name;
        EXPECT_EQ(call.Result.Location.Offset, 0u) << name;

        Call withMark =
            FromBytes("\xFF\xFE" + Utf16(Widened(Naming(name)), false));
        // Under a UTF-16 mark, a 16-bit name must answer like the agreeing baseline and a 32-bit
        // name like the contradicting one.
        const Call& like = entry.Utf16 ? marked : contradicted;
        EXPECT_EQ(withMark.Result.Status, like.Result.Status)
            << name << " after a UTF-16 mark: " << Readable(withMark.Written);
      }
    }
  });
}

// A valid name of any length that no converter knows is unknown, and the
// report names it whole.
TEST(BytesDeclarationUnknown, LongNamesAreNamedWhole) {
  InEachLocale::Run([] {
    // The names grow to 492, 602 and 5002 characters.
    for (std::size_t length : {490u, 600u, 5000u}) {
      std::string name = "x-" + std::string(length, 'n');
      // The body is valid UTF-8, so the unknown name is the only fault.
      Call call = FromBytes(Naming(name, "<a>\xC3\xA9</a>"));
      std::u16string report =
          u"Error:unknown encoding\r\n'" + Widened(name) + u"'" + u'\0';
      EXPECT_EQ(call.Result.Status, GETCODE_UNKNOWN_ENCODING) << length;
      // For a length of 490, that is 22 units of "Error:unknown encoding", 2 for "\r\n", 492 for
      // the name, 2 quotes and the zero: 519.
      EXPECT_EQ(call.Result.Needed, report.size()) << length;
      EXPECT_EQ(call.Written, report) << length;
      // An unknown encoding is a fault in the choice of encoding, so it has no byte to point at.
      EXPECT_EQ(call.Result.ByteOffset, 0u) << length;
    }
  });
}

// Bytes that do not decode inside a malformed declaration come before its
// fault: they are the file's first.
TEST(BytesDeclarationUnknown, BytesInsideTheDeclarationComeFirst) {
  // The name's single byte is 0xE9. Since no declared encoding applies, it is read as UTF-8, where
  // it cannot stand alone.
  const std::string bytes = Naming("\xE9");
  Call call = FromBytes(bytes);
  EXPECT_EQ(call.Result.Status, GETCODE_INVALID_BYTES)
      << Readable(call.Written);
  // The fault lies at the 0xE9 itself, at byte 30, ahead of any judgement of the name.
  EXPECT_EQ(call.Result.ByteOffset, bytes.find('\xE9'));
  EXPECT_EQ(call.Written, u"Error:invalid bytes for the encoding\r\nUTF-8"s + u'\0');
}

}  // namespace
