/*
 * Checks DecodeXmlFile against tables of raw files. Each good file must decode to the expected
 * UTF-16 units and report the encoding name its case gives. Each bad file must throw DecodingError
 * with the byte offset of its first fault and a message holding the expected text. The cases cover
 * byte-order marks, encoding declarations in either quote style, UTF-16 found without a mark,
 * single-byte encodings, and conflicts between these. Helpers build UTF-16 byte strings and long
 * repeated inputs, and the case titles become the test names.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "FileDecoding.h"

namespace {

using namespace std::string_literals;
using xml2code::DecodeXmlFile;
using xml2code::DecodingError;

// Splits each unit into two bytes in the chosen order, so UTF-16 files can be built from readable
// literals. U+20AC gives 0x20 0xAC big endian and 0xAC 0x20 little endian. A pair is written as
// its two surrogate units in turn.
std::string Utf16Bytes(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  for (char16_t unit : text) {
    char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

template <class Text>
Text Repeat(const Text& piece, std::size_t times) {
  Text text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// With only the template, a literal would deduce an array type that += cannot append to, so these
// overloads turn a literal into a string first.
std::string Repeat(const char* piece, std::size_t times) {
  return Repeat(std::string(piece), times);
}

std::u16string Repeat(const char16_t* piece, std::size_t times) {
  return Repeat(std::u16string(piece), times);
}

// One file that must decode: its raw bytes, the units expected from it, and the encoding name
// DecodeXmlFile must report.
struct DecodeCase {
  const char* Title;
  std::string Bytes;
  std::u16string Text;
  std::string Encoding;
};

// gtest prints a parameter through this function, so failure messages show the title instead of
// the raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.Title; }

// Test names from the case titles.
template <class Info>
std::string NameOf(const Info& info) {
  // gtest takes only letters, digits and underscores in parameter names, so every other character
  // becomes '_'. Two titles that differ only in such characters would give the same name, and
  // gtest rejects duplicate names.
  std::string name = info.param.Title;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, ReadsTheEncodingTheFileNames) {
  const DecodeCase& c = GetParam();
  auto decoded = DecodeXmlFile(c.Bytes);
  EXPECT_TRUE(decoded.Units == c.Text) << c.Title;
  EXPECT_EQ(decoded.Encoding, c.Encoding) << c.Title;
}

// It declares UTF-16 and holds a character beyond U+FFFF, so a surrogate pair must come through in
// each byte order. The cases with and without a mark share it.
const std::u16string Utf16Declared =
    u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u20AC\U0001F600</a>";

// UTF-8 is taken when there is neither a mark nor a declared encoding, and even an empty file
// reports UTF-8. The expected units drop a mark but keep a declaration. The long case, 5000
// repeats of six bytes, runs many multi-byte sequences.
INSTANTIATE_TEST_SUITE_P(
    Files, Decoding,
    testing::Values(
        DecodeCase{"no mark, no declaration: UTF-8",
                   "<a>\xC3\xA9\xF0\x9F\x98\x80</a>",
                   u"<a>\u00E9\U0001F600</a>", "UTF-8"},
        DecodeCase{"declaration without encoding: UTF-8",
                   "<?xml version='1.0'?><a>\xC3\xA9</a>",
                   u"<?xml version='1.0'?><a>\u00E9</a>", "UTF-8"},
        DecodeCase{"UTF-8 mark", "\xEF\xBB\xBF<a>\xC3\xA9</a>",
                   u"<a>\u00E9</a>", "UTF-8"},
        DecodeCase{"UTF-16LE mark",
                   "\xFF\xFE" + Utf16Bytes(u"<a>\u20AC</a>", false),
                   u"<a>\u20AC</a>", "UTF-16LE"},
        DecodeCase{"UTF-16BE mark",
                   "\xFE\xFF" + Utf16Bytes(u"<a>\u20AC</a>", true),
                   u"<a>\u20AC</a>", "UTF-16BE"},
        DecodeCase{"UTF-16 declared, with a mark",
                   "\xFF\xFE" + Utf16Bytes(Utf16Declared, false), Utf16Declared,
                   "UTF-16LE"},
        DecodeCase{"UTF-16 declared, little endian without a mark",
                   Utf16Bytes(Utf16Declared, false), Utf16Declared, "UTF-16LE"},
        DecodeCase{"UTF-16 declared, big endian without a mark",
                   Utf16Bytes(Utf16Declared, true), Utf16Declared, "UTF-16BE"},
        DecodeCase{
            "ISO-8859-1 declared",
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9\x80</a>",
            u"<?xml version=\"1.0\" "
            u"encoding=\"ISO-8859-1\"?><a>\u00E9\u0080</a>",
            "ISO-8859-1"},
        DecodeCase{
            "windows-1252 declared, single quotes and spaces",
            "<?xml version='1.0' encoding = 'windows-1252' ?><a>\x80\x93</a>",
            u"<?xml version='1.0' encoding = 'windows-1252' "
            u"?><a>\u20AC\u201C</a>",
            "windows-1252"},
        DecodeCase{"UTF-8 mark agreeing with its declaration",
                   "\xEF\xBB\xBF<?xml version='1.0' "
                   "encoding='utf-8'?><a>\xC3\xA9</a>",
                   u"<?xml version='1.0' encoding='utf-8'?><a>\u00E9</a>",
                   "UTF-8"},
        DecodeCase{"UTF-8 with many multi-byte and four-byte sequences",
                   "<a>" + Repeat("\xF0\x9F\x98\x80\xC3\xA9", 5000) + "</a>",
                   u"<a>" + Repeat(u"\U0001F600\u00E9", 5000) + u"</a>",
                   "UTF-8"},
        DecodeCase{"empty file", "", u"", "UTF-8"}),
    [](const auto& info) { return NameOf(info); });

// One file that must fail: the byte offset its DecodingError must carry and the text its message
// must contain.
struct FaultCase {
  const char* Title;
  std::string Bytes;
  std::size_t Offset;
  std::string Message;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.Title; }

class DecodingFault : public testing::TestWithParam<FaultCase> {};

// A file that decodes counts as a failure. Any exception other than DecodingError escapes and also
// fails the test.
TEST_P(DecodingFault, NamesTheByteOffsetAndNeverGuesses) {
  const FaultCase& c = GetParam();
  try {
    auto decoded = DecodeXmlFile(c.Bytes);
    ADD_FAILURE() << c.Title << ": decoded without an error";
  } catch (const DecodingError& error) {
    EXPECT_EQ(error.ByteOffset, c.Offset) << c.Title << ": " << error.what();
    EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos)
        << c.Title << ": " << error.what();
  }
}

// Offsets count bytes from the start of the file, mark included. With '<a>' the fault is at 3, a
// UTF-8 mark adds 3 to make 6, and in UTF-16LE the mark plus three units reach 8. A fault about
// the whole encoding, unknown or contradicted, reports offset 0. Literals with zero bytes use the
// s suffix or an explicit length, since a plain literal would stop at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Files, DecodingFault,
    testing::Values(
        FaultCase{"invalid UTF-8 byte", "<a>\xFF</a>", 3, "encoding: UTF-8"},
        FaultCase{"Latin-1 byte in a UTF-8 file", "<a>caf\xE9</a>", 6,
                  "encoding: UTF-8"},
        FaultCase{"overlong UTF-8", "<a>\xC0\xAF</a>", 3, "encoding: UTF-8"},
        FaultCase{"UTF-8 encoded surrogate", "<a>\xED\xA0\x80</a>", 3,
                  "encoding: UTF-8"},
        FaultCase{"UTF-8 cut at the end", "<a/>\xE2\x82", 4, "incomplete"},
        FaultCase{"invalid after a UTF-8 mark", "\xEF\xBB\xBF<a>\x80</a>", 6,
                  "encoding: UTF-8"},
        FaultCase{"byte undefined in windows-1252",
                  "<?xml version='1.0' encoding='windows-1252'?><a>\x81</a>",
                  48, "encoding: windows-1252"},
        FaultCase{"UTF-16LE cut in a unit", "\xFF\xFE<\0a\0/\0>\0\n"s, 10,
                  "incomplete"},
        FaultCase{"UTF-16LE unpaired surrogate",
                  "\xFF\xFE" + Utf16Bytes(u"<a>", false) + "\x00\xDC"s +
                      Utf16Bytes(u"</a>", false),
                  8, "encoding: UTF-16LE"},
        FaultCase{"unknown encoding",
                  "<?xml version='1.0' encoding='x-no-such'?><a/>", 0,
                  "unknown encoding: 'x-no-such'"},
        FaultCase{"UTF-16 declared in single bytes",
                  "<?xml version='1.0' encoding='UTF-16'?><a/>", 0,
                  "no byte-order mark"},
        FaultCase{"UTF-16 without a mark declaring Latin-1",
                  Utf16Bytes(u"<?xml version='1.0' encoding='ISO-8859-1'?><a/>",
                             false),
                  0, "declares ISO-8859-1 but is UTF-16LE"},
        FaultCase{"UTF-8 mark contradicting the declaration",
                  "\xEF\xBB\xBF<?xml version='1.0' "
                  "encoding='ISO-8859-1'?><a/>",
                  0, "declares ISO-8859-1 but its byte-order mark is UTF-8"},
        FaultCase{"UTF-16BE mark contradicting the declaration",
                  "\xFE\xFF" + Utf16Bytes(u"<?xml version='1.0' "
                                          u"encoding='utf-8'?><a/>",
                                          true),
                  0, "declares utf-8 but its byte-order mark is UTF-16BE"},
        FaultCase{"zero byte in UTF-8", "<a>x\0</a>"s, 4, "U+0000"},
        // The first fault is the one reported, whatever its kind.
        FaultCase{"the first of two zero bytes", "<a>x\0y\0</a>"s, 4, "U+0000"},
        FaultCase{"zero byte before invalid UTF-8", "<a>\0caf\xE9</a>"s, 3,
                  "U+0000"},
        FaultCase{"zero byte before a cut UTF-8 sequence", "<a>\0\xE2\x82"s, 3,
                  "U+0000"},
        FaultCase{"invalid UTF-8 before a zero byte", "<a>\xE9\0</a>"s, 3,
                  "encoding: UTF-8"},
        FaultCase{"zero byte after Latin-1 bytes",
                  "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9\0</a>"s,
                  47, "U+0000"},
        FaultCase{"zero unit before an unpaired surrogate",
                  "\xFF\xFE" + Utf16Bytes(u"<a>", false) + "\0\0\x00\xDC"s +
                      Utf16Bytes(u"</a>", false),
                  8, "U+0000"},
        FaultCase{
            "zero unit in UTF-16",
            "\xFE\xFF" + Utf16Bytes(std::u16string(u"<a>\0</a>", 8), true), 8,
            "U+0000"}),
    [](const auto& info) { return NameOf(info); });

}  // namespace
