// The decoder of bytes given in pieces against DecodeDocument given them
// whole: for every cut of each document, the same units, choice, fault and
// byte offsets.
#include <bytes/DocumentDecoder.h>
#include <bytes/PieceDecoder.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace getcode::bytes {
namespace {

using namespace std::string_literals;

// Writes each UTF-16 code unit as two bytes, high byte first when bigEndian: u'<' (0x003C) becomes
// "\x00<" big-endian and "<\x00" little-endian. A character past U+FFFF arrives as two units from
// the literal, while a lone surrogate written as u"\xDC00" passes through as one unit, so
// ill-formed UTF-16 can be built too.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  for (char16_t unit : text) {
    char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

// Wraps the encoding name in a single-quoted declaration and appends the rest, so
// Declared("UTF-8", "<a/>") gives "<?xml version='1.0' encoding='UTF-8'?><a/>". The name goes in
// unchecked, which lets cases such as "%" or "x-nope" be built.
std::string Declared(std::string_view name, std::string_view rest) {
  return "<?xml version='1.0' encoding='"s.append(name).append("'?>").append(
      rest);
}

// One case for the parametrised tests: What becomes part of the test's name at the instantiation
// below, and Bytes is fed both whole and in pieces.
struct Document {
  const char* What;
  std::string Bytes;
};

// Mixed characters of one to four bytes, long enough to cross pieces of
// 4096 bytes.
std::string LongUtf8() {
  // Each round of the loop adds 10 bytes ('x', then characters of 2, 3 and 4 bytes) after the 3
  // bytes of "<a>", so the text is 9007 bytes long. The cut at 4096 lands between é and €, but the
  // cut at 8192 falls after the third byte of the four-byte character.
  std::string text = "<a>";
  for (int i = 0; i < 900; ++i) text += "x\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
  return text + "</a>";
}

// Built on the first call and kept in a function-local static, so ValuesIn and every test see the
// same strings. Later tests keep string_views into these Bytes.
const std::vector<Document>& Documents() {
  static const std::vector<Document> documents = {
      // UTF-8, the library's own reading.
      {"empty", ""},
      {"ascii", "<a>hello</a>"},
      {"one to four bytes", "<a>\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E</a>"},
      {"long", LongUtf8()},
      {"mark", "\xEF\xBB\xBF<a>\xC3\xA9</a>"},
      {"mark alone", "\xEF\xBB\xBF"},
      {"start of a mark", "\xEF\xBB"},
      {"mark and declaration", "\xEF\xBB\xBF" + Declared("UTF-8", "<a/>")},
      {"declared UTF-8", Declared("UTF-8", "<a>\xC3\xA9</a>")},
      {"declared utf-8", Declared("utf-8", "<a>\xC3\xA9</a>")},
      {"no encoding declared", "<?xml version='1.0'?><a>\xC3\xA9</a>"},
      {"long declaration",
       "<?xml version='1.0'" + std::string(600, ' ') +
           "encoding='ISO-8859-1'?><a>\xE9</a>"},
      {"declaration without ?>", "<?xml version='1.0' encoding='ISO-8859-1'"},
      {"?> split by nothing else", "<?xml ?>"},
      {"<?xm only", "<?xm"},
      {"<?xml- is no declaration", "<?xml-stylesheet?><a/>"},
      {"invalid byte", "<a>\xFF</a>"},
      {"not a continuation", "<a>\xC3\x28</a>"},
      {"overlong", "<a>\xC0\xAF</a>"},
      {"surrogate", "<a>\xED\xA0\x80</a>"},
      {"past U+10FFFF", "<a>\xF4\x90\x80\x80</a>"},
      {"five bytes", "<a>\xF8\x88\x80\x80\x80</a>"},
      {"five bytes cut by the end", "<a>\xF8\x88\x80\x80"},
      {"three bytes cut by the end", "<a>\xE2\x82"},
      {"four bytes cut by the end", "<a>\xF0\x9D\x84"},
      {"invalid last byte", "<a/>\xFF"},
      {"U+0000", "<a>\0</a>"s},
      {"U+0000 last", "<a/>\0"s},
      {"malformed declaration, bad byte after",
       "<?xml version='1.0' encoding='%'?><a>\xFF</a>"},
      {"malformed declaration, U+0000 after",
       "<?xml version='1.0' encoding=''?><a>\0</a>"s},
      {"malformed declaration, bad byte in it",
       "<?xml version='\xFF' encoding='%'?><a/>"},
      {"malformed declaration, cut at the end",
       "<?xml version='1.0' encoding='%'?><a>\xE2\x82"},
      {"mark contradicted", "\xEF\xBB\xBF" + Declared("ISO-8859-1", "<a/>")},
      {"UTF-16 named without a mark", Declared("UTF-16", "<a/>")},
      {"UTF-32 named without a mark", Declared("UCS-4", "<a/>")},
      // UTF-16 in both orders.
      {"UTF-16LE mark", "\xFF\xFE" + Utf16(u"<a>\u00E9\U0001D11E</a>", false)},
      {"UTF-16BE mark", "\xFE\xFF" + Utf16(u"<a>\u00E9\U0001D11E</a>", true)},
      {"UTF-16LE mark alone", "\xFF\xFE"},
      {"UTF-16LE mark and an odd byte", "\xFF\xFE<"},
      {"UTF-16LE unmarked",
       Utf16(u"<?xml version='1.0' encoding='UTF-16'?><a>\U0001D11E</a>",
             false)},
      {"UTF-16BE unmarked", Utf16(u"<?xml version='1.0'?><a>\u20AC</a>", true)},
      {"UTF-16BE marked and declared",
       "\xFE\xFF" + Utf16(u"<?xml version='1.0' encoding='utf-16'?><a/>", true)},
      {"UTF-16 contradicted",
       Utf16(u"<?xml version='1.0' encoding='ISO-8859-1'?><a/>", false)},
      {"UTF-16 mark contradicted",
       "\xFF\xFE" +
           Utf16(u"<?xml version='1.0' encoding='UTF-8'?><a/>", false)},
      {"UTF-16 lone low surrogate", "\xFF\xFE" + Utf16(u"<a>\xDC00</a>", false)},
      {"UTF-16 high then no low", "\xFE\xFF" + Utf16(u"<a>\xD800x</a>", true)},
      {"UTF-16 high at the end", "\xFF\xFE" + Utf16(u"<a>\xD834", false)},
      {"UTF-16 high and a byte at the end",
       "\xFF\xFE" + Utf16(u"<a>\xD834", false) + "\x1E"},
      {"UTF-16 odd last byte", "\xFE\xFF" + Utf16(u"<a/>", true) + "\x00"s},
      {"UTF-16 U+0000", "\xFF\xFE" + Utf16(u"<a>\0</a>"s, false)},
      {"UTF-16 malformed declaration, fault after",
       Utf16(u"<?xml version='1.0' encoding='%'?><a>\xDC00</a>", false)},
      {"UTF-16 long declaration",
       Utf16(u"<?xml version='1.0'" + std::u16string(300, u' ') + u"?><a/>",
             true)},
      // Encodings the system's converter reads.
      {"ISO-8859-1", Declared("ISO-8859-1", "<a>\xE9\x80\xFF</a>")},
      {"ISO-8859-1 long",
       Declared("ISO-8859-1", "<a>" + std::string(4200, '\xE9') + "</a>")},
      {"ISO-8859-1 U+0000", Declared("ISO-8859-1", "<a>\xE9\0\xE9</a>"s)},
      {"ISO-8859-1 U+0000 last", Declared("ISO-8859-1", "<a/>\0"s)},
      {"ISO-8859-1 zero byte in the declaration",
       "<?xml version='\0' encoding='ISO-8859-1'?><a>\xE9</a>"s},
      {"latin1 spelled so", Declared("latin1", "<a>\xE9</a>")},
      {"windows-1252", Declared("windows-1252", "<a>\x80\x93</a>")},
      {"windows-1252 undefined byte", Declared("windows-1252", "<a>\x81</a>")},
      {"Shift_JIS", Declared("Shift_JIS", "<a>\x82\xA0\x88\x9F</a>")},
      {"Shift_JIS cut by the end", Declared("Shift_JIS", "<a>\x82")},
      {"Shift_JIS invalid trail", Declared("Shift_JIS", "<a>\x82\x20</a>")},
      {"EUC-JP", Declared("EUC-JP", "<a>\xA4\xA2\x8F\xB0\xA1</a>")},
      {"GB18030 four bytes",
       Declared("GB18030", "<a>\x81\x30\x81\x30\x95\x32\x82\x36</a>")},
      {"Big5", Declared("Big5", "<a>\xA4\x40</a>")},
      {"utf8 through the converter",
       Declared("utf8", "<a>\xC3\xA9\xF0\x9D\x84\x9E</a>")},
      {"utf8 through the converter, cut", Declared("utf8", "<a>\xF0\x9D\x84")},
      {"ISO-2022-JP", Declared("ISO-2022-JP", "<a>\x1B$B$\"$$\x1B(B</a>")},
      {"ISO-2022-JP escapes at the end",
       Declared("ISO-2022-JP", "<a/>\x1B$B\x1B(B")},
      {"ISO-2022-JP escapes before U+0000",
       Declared("ISO-2022-JP", "<a>\x1B$B$\"\x1B(B\0</a>"s)},
      {"ISO-2022-JP escape before a bad byte",
       Declared("ISO-2022-JP", "<a>\x1B$B$\"\x1B(B\xFF</a>")},
      {"ISO-2022-JP escape cut by the end", Declared("ISO-2022-JP", "<a>\x1B$")},
      {"ISO-2022-JP character cut by the end",
       Declared("ISO-2022-JP", "<a>\x1B$B$")},
      {"UTF-7 U+0000 without a zero byte",
       Declared("UTF-7", "<a>+AAA-</a>\0"s)},
      {"UTF-7 U+0000, no zero byte at all", Declared("UTF-7", "<a>+AAA-</a>")},
      {"UTF-7", Declared("UTF-7", "<a>+AOkgrA-</a>")},
      // A lone surrogate goes back where the last character ended, before
      // the bytes that only shifted; a fault of the encoding stays put.
      {"UTF-7 lone surrogate inside a run",
       Declared("UTF-7", "<a>x+AGHcAA-y</a>")},
      {"UTF-7 shift bytes before a lone surrogate",
       Declared("UTF-7", "<a>+AGE-+3AA-</a>")},
      {"UTF-7 high surrogate without its low",
       Declared("UTF-7", "<a>+2D0AYQ-</a>")},
      {"ISO-2022-JP escapes between a character and a bad pair",
       Declared("ISO-2022-JP", "<a>\x1B$B$\"\x1B(B\x1B$B\x22\x2F</a>")},
      {"unknown encoding", Declared("x-nope", "<a/>")},
      {"name that is no name", Declared("%", "<a>\xC3\xA9</a>")},
  };
  return documents;
}

// DecodeDocument's answer for the whole bytes, with ByteOffsetOf for each
// unit and the end.
struct Whole {
  // Bytes only views the caller's buffer, so that buffer must outlive the Whole; each caller here
  // passes a static case, a const local or a string held for the whole check.
  explicit Whole(std::string_view bytes)
      : Bytes(bytes), Document(DecodeDocument(bytes)) {
    // The bound is inclusive, so Offsets ends with the end's offset (unit == Size). Its size is
    // therefore Size + 1, and that is one entry even for an empty document.
    for (std::size_t unit = 0; unit <= Document.Decoded.Size; ++unit)
      Offsets.push_back(ByteOffsetOf(Document, bytes, unit));
  }
  std::u16string_view Text() const {
    return {Document.Decoded.Units.get(), Document.Decoded.Size};
  }
  std::string_view Bytes;
  DecodedDocument Document;
  std::vector<std::size_t> Offsets;
};

// Compares every answer the piece decoder gives once it has ended with the single DecodeDocument
// call. The ASSERT on Ended comes first because the other answers are read only after the end, and
// it returns from here without comparing them.
void ExpectSame(const Whole& whole, PieceDecoder& pieces,
                const std::u16string& units) {
  ASSERT_TRUE(pieces.Ended());
  const DecodedDocument& document = whole.Document;
  EXPECT_EQ(units, whole.Text());
  EXPECT_EQ(pieces.UnitsDecoded(), document.Decoded.Size);
  EXPECT_EQ(pieces.How().Reading, document.How.Reading);
  EXPECT_EQ(pieces.How().Fault, document.How.Fault);
  EXPECT_EQ(pieces.How().Declared, document.How.Declared);
  EXPECT_EQ(pieces.How().Skip, document.How.Skip);
  EXPECT_EQ(pieces.How().MalformedEnd, document.How.MalformedEnd);
  EXPECT_EQ(pieces.How().NamedByDeclaration, document.How.NamedByDeclaration);
  EXPECT_EQ(pieces.Unknown(), document.Unknown);
  EXPECT_EQ(pieces.Found(), document.Found);
  EXPECT_EQ(pieces.FaultByte(), document.FaultByte);
  for (std::size_t unit = 0; unit < whole.Offsets.size(); ++unit)
    ASSERT_EQ(pieces.ByteOffsetOf(unit), whole.Offsets[unit]) << "unit " << unit;
  // Ended, it reads nothing more.
  EXPECT_TRUE(pieces.Feed("<b/>", true).empty());
  EXPECT_EQ(pieces.UnitsDecoded(), document.Decoded.Size);
}

// Feeds the bytes cut at `cuts` (increasing), the last piece marked, or
// followed by an empty last piece.
void CheckCuts(const Whole& whole, const std::vector<std::size_t>& cuts,
               bool emptyLast) {
  // Pieces run from one cut to the next, with a final tail from the last cut to the end. For 10
  // bytes with cuts {3, 7} that is [0,3), [3,7), [7,10). A cut at 0 or at the size gives an empty
  // piece, and the decoder must take it.
  PieceDecoder pieces;
  std::u16string units;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    std::size_t to = i < cuts.size() ? cuts[i] : whole.Bytes.size();
    // With emptyLast the tail is fed unmarked and an empty piece marked last follows. The decoder
    // must then finish whatever it still holds on a Feed that brings no bytes.
    bool last = !emptyLast && i == cuts.size();
    units += pieces.Feed(whole.Bytes.substr(from, to - from), last);
    // Each Feed returns only its new units, so their running total must match UnitsDecoded after
    // every piece.
    EXPECT_EQ(units.size(), pieces.UnitsDecoded());
    from = to;
  }
  if (emptyLast) units += pieces.Feed({}, true);
  ExpectSame(whole, pieces, units);
}

// Gives the multiples of size below length: size 3 and length 10 give {3, 6, 9}. Length 0 gives no
// cuts, and a multiple equal to length is left out, so the tail is never empty here.
std::vector<std::size_t> Every(std::size_t size, std::size_t length) {
  std::vector<std::size_t> cuts;
  for (std::size_t at = size; at < length; at += size) cuts.push_back(at);
  return cuts;
}

// Sizes 1 to 7 split multi-byte characters, UTF-16 units and the "?>" of a declaration. 4096
// leaves most cases whole but cuts the long ones.
constexpr std::size_t PieceSizes[] = {1, 2, 3, 7, 64, 4096};

void CheckFixedSizes(std::string_view bytes) {
  Whole whole(bytes);
  for (std::size_t size : PieceSizes) {
    SCOPED_TRACE("pieces of " + std::to_string(size));
    // Odd sizes end with an empty piece marked last and even sizes mark the tail. Odd sizes are
    // also the ones that cut UTF-16 units in half: pieces of 3 hold a unit and a half.
    CheckCuts(whole, Every(size, bytes.size()), size % 2 == 1);
  }
}

class EachDocument : public testing::TestWithParam<Document> {};

TEST_P(EachDocument, TwoPiecesCutAnywhere) {
  Whole whole(GetParam().Bytes);
  // The bound is inclusive, so both empty pieces are tried: cut 0 leaves the first piece empty,
  // and cut == size leaves the marked tail empty.
  for (std::size_t cut = 0; cut <= whole.Bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    CheckCuts(whole, {cut}, false);
    // Stops at the first fatal failure, since ExpectSame's ASSERTs would otherwise repeat for each
    // of the remaining cuts.
    if (HasFatalFailure()) return;
  }
}

TEST_P(EachDocument, FixedPieceSizes) { CheckFixedSizes(GetParam().Bytes); }

TEST_P(EachDocument, OffsetsStayRightAfterForgetting) {
  Whole whole(GetParam().Bytes);
  std::string_view bytes = whole.Bytes;
  for (std::size_t size : {1, 3, 7}) {
    SCOPED_TRACE("pieces of " + std::to_string(size));
    PieceDecoder pieces;
    std::uint64_t forgotten = 0;
    // at can run past the end, so min keeps substr from throwing; pieces beyond the end are empty
    // views. Each piece reaching the end is marked last, and the loop runs until the decoder
    // reports Ended.
    for (std::size_t at = 0; !pieces.Ended(); at += size) {
      std::string_view piece = bytes.substr(std::min(at, bytes.size()), size);
      pieces.Feed(piece, at + size >= bytes.size());
      std::uint64_t decoded = pieces.UnitsDecoded();
      ASSERT_LE(decoded, whole.Document.Decoded.Size);
      // A point now and then, sometimes the second half of a pair.
      if (decoded > forgotten + 2) {
        forgotten = decoded - (at % 2 == 0 ? 1 : 2);
        pieces.Forget(forgotten);
      }
      // The end's offset is known once the decoding has ended.
      std::uint64_t known = pieces.Ended() ? decoded + 1 : decoded;
      for (std::uint64_t unit = forgotten; unit < known; ++unit)
        ASSERT_EQ(pieces.ByteOffsetOf(unit), whole.Offsets[unit])
            << "unit " << unit << " after forgetting " << forgotten;
    }
    // Forgetting everything keeps the end.
    pieces.Forget(pieces.UnitsDecoded());
    EXPECT_EQ(pieces.ByteOffsetOf(pieces.UnitsDecoded()), whole.Offsets.back());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, EachDocument, testing::ValuesIn(Documents()),
    [](const testing::TestParamInfo<Document>& info) {
      // The index prefix keeps names unique, and any character that is not a letter or digit
      // becomes '_', since test names allow only those. For example "mark alone", at index 5,
      // becomes "5_mark_alone".
      std::string name = std::to_string(info.index) + "_";
      for (const char* c = info.param.What; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// A reader of a stream gets the text as the pieces come, not at the end:
// the choice waits only for the declaration's "?>", a character only for
// its last byte.
TEST(PieceDecoder, UnitsComeBeforeTheLastPiece) {
  const std::string bytes = Declared("UTF-8", "<a>\xC3\xA9</a>");
  Whole whole(bytes);
  std::u16string_view text = whole.Text();
  std::size_t close = bytes.find("?>");
  std::size_t cut = bytes.find('\xC3') + 1;  // inside the two bytes of U+00E9
  PieceDecoder pieces;
  // The first piece stops at the '?' of "?>", so the decoder cannot yet choose a reading and must
  // return nothing.
  EXPECT_TRUE(pieces.Feed(bytes.substr(0, close + 1), false).empty());
  std::u16string units(pieces.Feed(bytes.substr(close + 1, cut - close - 1), false));
  // Bringing the '>' and the first byte of é releases everything before é. Comparing against a
  // prefix of the same length as the bytes holds only because every character before é is a single
  // ASCII byte.
  EXPECT_EQ(units, text.substr(0, bytes.find('\xC3')));
  // Its second byte completes é, which must come out now, before any piece is marked last.
  units += pieces.Feed(bytes.substr(cut, 1), false);
  EXPECT_EQ(units, text.substr(0, units.size()));
  EXPECT_EQ(units.back(), text[bytes.find('\xC3')]);
  EXPECT_FALSE(pieces.Ended());
  units += pieces.Feed(bytes.substr(cut + 1), true);
  EXPECT_TRUE(pieces.Ended());
  EXPECT_EQ(units, text);
}

// A missing directory skips the test instead of failing it; the error_code form keeps is_directory
// from throwing. An existing directory with no regular files fails on the final count.
void CheckFilesIn(const std::filesystem::path& directory) {
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error))
    GTEST_SKIP() << directory << " is not there";
  std::size_t files = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(directory)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    // Reads the whole file in binary so that no byte is translated; the extra parentheses keep
    // this a variable, not a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(file)),
                      std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().string());
    CheckFixedSizes(bytes);
    ++files;
  }
  EXPECT_GT(files, 0u);
}

TEST(PieceDecoderFiles, Fixtures) { CheckFilesIn(GETCODE_FIXTURES_DIR); }

// Runs the same fixed piece sizes over every regular file found below the second directory.
TEST(PieceDecoderFiles, HostileBytes) { CheckFilesIn(GETCODE_HOSTILE_BYTES_DIR); }

}  // namespace
}  // namespace getcode::bytes
