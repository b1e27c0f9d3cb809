// GetCodeFromBytes against the decoding xml2code did itself (the reference):
// the same text when it decodes, the same failure when it does not, and then
// the same result as converting that text with GetCodeWithResult.
#include <FileDecoding.h>
#include <getcode.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  for (char16_t unit : text) {
    char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

struct Call {
  bool Returned = false;
  GetCodeResult Result{};
  std::u16string Written;  // Buffer[0, min(Needed, capacity))
};

constexpr std::size_t Room = 1 << 16;

Call FromBytes(const std::string& bytes) {
  std::vector<char16_t> area(Room);
  Call call;
  call.Result.Size = sizeof call.Result;
  call.Returned = GetCodeFromBytes(bytes.data(), bytes.size(), area.data(),
                                   area.size(), &call.Result);
  call.Written.assign(area.data(), std::min(call.Result.Needed, Room));
  return call;
}

// The bytes placed inside the output area itself, as xml2code places them.
Call FromBytesInArea(const std::string& bytes) {
  std::vector<char16_t> area(Room + bytes.size());
  std::memcpy(area.data(), bytes.data(), bytes.size());
  Call call;
  call.Result.Size = sizeof call.Result;
  call.Returned = GetCodeFromBytes(area.data(), bytes.size(), area.data(),
                                   area.size(), &call.Result);
  call.Written.assign(area.data(), std::min(call.Result.Needed, area.size()));
  return call;
}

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

std::string Readable(std::u16string_view units) {
  std::string out;
  for (char16_t unit : units)
    out += unit >= 0x20 && unit < 0x7F ? static_cast<char>(unit) : '?';
  return out;
}

struct ByteCase {
  const char* Title;
  std::string Bytes;
  GetCodeStatus Status;
  // For a failure: the bytes before the fault (the first invalid byte, the
  // zero, or the character where the document fails); 0 when it has no
  // place.
  std::size_t FaultByte = 0;
};

void PrintTo(const ByteCase& c, std::ostream* out) { *out << c.Title; }

// A case whose fault is at the end of `before`.
ByteCase At(const char* title, const std::string& before,
            const std::string& after, GetCodeStatus status) {
  return {title, before + after, status, before.size()};
}

class BytesEntry : public testing::TestWithParam<ByteCase> {};

TEST_P(BytesEntry, DecodesAsXml2codeDidThenConvertsAsTheTextEntry) {
  const ByteCase& c = GetParam();
  Call call = FromBytes(c.Bytes);
  EXPECT_EQ(call.Result.Status, c.Status) << Readable(call.Written);
  EXPECT_EQ(call.Returned, c.Status == GETCODE_CONVERTED);
  if (c.Status != GETCODE_CONVERTED) {
    EXPECT_EQ(call.Result.ByteOffset, c.FaultByte);
  }
  std::optional<std::u16string> text;
  try {
    text = xml2code::DecodeXmlFile(c.Bytes).Units;
  } catch (const xml2code::DecodingError& error) {
    // The same failure: the byte, the reason, and the place in the text
    // decoded before it.
    EXPECT_EQ(call.Result.ByteOffset, error.ByteOffset);
    std::u16string report = u"Error:";
    for (char byte : std::string(error.what()))
      report += static_cast<unsigned char>(byte);
    report += u'\0';
    EXPECT_EQ(call.Written, report) << Readable(call.Written);
    EXPECT_EQ(call.Result.Needed, report.size());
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
  EXPECT_EQ(inArea.Result.Status, call.Result.Status);
  EXPECT_EQ(inArea.Result.ByteOffset, call.Result.ByteOffset);
  EXPECT_EQ(inArea.Result.Location.Offset, call.Result.Location.Offset);
  EXPECT_EQ(inArea.Written, call.Written);
}

const std::string Declared = "<?xml version='1.0' encoding='";
const std::u16string Utf16Declared =
    u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u20AC\U0001F600</a>";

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
      std::string name = info.param.Title;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// The vector and the byte-at-a-time reading meet at every offset: a fault, a
// multi-byte character or a pair placed at each of them reads as the
// reference reads it.
TEST(BytesEntryOffsets, EveryPlaceInABlockReadsAsTheReference) {
  const std::vector<std::string> pieces = {"\xFF",         "\xC3\xA9",
                                           "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                           "\xE2\x82",     "\0"s};
  for (const std::string& piece : pieces) {
    for (std::size_t at = 0; at < 40; ++at) {
      std::string utf8 =
          "<a>" + std::string(at, 'x') + piece + "yyyyyyyyyyyyyyyyyyyy</a>";
      std::u16string units;
      for (char16_t unit : std::u16string(u"<a>") + std::u16string(at, u'x') +
                               u"\U0001F600" + std::u16string(20, u'y') +
                               u"</a>")
        units += unit;
      std::string utf16 = "\xFE\xFF" + Utf16(units, true);
      std::string lone = "\xFF\xFE" +
                         Utf16(units.substr(0, units.size() - 6 - 20), false) +
                         "\x3D\xD8"s + Utf16(u"</a>", false);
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
  const std::string bytes = "<a>\xFF</a>";
  char16_t area[64];
  std::fill(std::begin(area), std::end(area), u'#');
  EXPECT_FALSE(GetCodeFromBytes(bytes.data(), bytes.size(), area, 64, nullptr));
  GetCodeResult result{};
  result.Size = offsetof(GetCodeResult, Location);
  result.Status = 77;
  EXPECT_FALSE(GetCodeFromBytes(bytes.data(), bytes.size(), area, 64, &result));
  EXPECT_EQ(result.Status, 77);
  EXPECT_EQ(area[0], u'#');

  result.Size = offsetof(GetCodeResult, ByteOffset);
  result.ByteOffset = 12345;
  EXPECT_FALSE(GetCodeFromBytes(bytes.data(), bytes.size(), area, 64, &result));
  EXPECT_EQ(result.Status, GETCODE_INVALID_BYTES);
  EXPECT_EQ(result.Location.Offset, 3u);
  EXPECT_EQ(result.ByteOffset, 12345u);

  // A null Bytes is an empty document; an area too small for the report
  // keeps the status and gets the short report where that fits.
  result.Size = sizeof result;
  EXPECT_FALSE(GetCodeFromBytes(nullptr, 0, area, 64, &result));
  EXPECT_EQ(result.Status, GETCODE_NOT_WELL_FORMED);
  const std::string contradicting =
      "\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?><a/>";
  std::fill(std::begin(area), std::end(area), u'#');
  EXPECT_FALSE(GetCodeFromBytes(contradicting.data(), contradicting.size(),
                                area, 40, &result));
  EXPECT_EQ(result.Status, GETCODE_INVALID_BYTES);
  constexpr std::u16string_view Reason =
      u"Error:declares ISO-8859-1 but its byte-order mark is UTF-8";
  EXPECT_EQ(result.Needed, Reason.size() + 1);
  constexpr std::u16string_view Short = u"Error:output area too small";
  EXPECT_EQ(std::u16string_view(area, Short.size() + 1),
            std::u16string(Short) + u'\0');
}

}  // namespace
