#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GeneratedDocuments.h"
#include "Printable.h"
#include "XmlWriting.h"
#include "boundary/ConvertBytes.h"
#include "stream/ByteStream.h"

namespace getcode {
namespace {

using namespace std::string_literals;

struct WholeAnswer {
  GetCodeResult Result{};
  std::u16string Written;  // the stream, or the report with its U+0000
};

WholeAnswer ConvertWhole(const std::string& bytes) {
  WholeAnswer answer;
  answer.Result.Size = sizeof answer.Result;
  ConvertBytes(bytes.data(), bytes.size(), nullptr, 0, &answer.Result);
  answer.Written.assign(answer.Result.Needed, u'#');
  ConvertBytes(bytes.data(), bytes.size(), answer.Written.data(),
               answer.Written.size(), &answer.Result);
  return answer;
}

void Collect(void* context, const char16_t* units, std::size_t count) {
  static_cast<std::u16string*>(context)->append(units, count);
}

// How a stream is made: by the parser alone, or by the fast converter with
// the file given again from its first byte when the stream asks for it.
enum class Route { Parser, Rereadable };
constexpr Route Routes[] = {Route::Parser, Route::Rereadable};

// The readings a file took: 2 when the stream asked for it again.
int ExpectSameAnswer(const std::string& bytes, std::size_t piece,
                     const std::string& title, Route route = Route::Parser) {
  WholeAnswer whole = ConvertWhole(bytes);
  std::u16string pieces;
  ByteStream stream(Collect, &pieces, route == Route::Rereadable);
  StreamOutcome outcome;
  int readings = 1;
  for (;;) {
    bool again = false;
    for (std::size_t at = 0; at < bytes.size() && !again; at += piece) {
      stream.Write(std::string_view(bytes).substr(at, piece));
      again = stream.Stopped() == GETCODE_FEED_AGAIN;
    }
    if (!again) {
      outcome = stream.Finish();
      again = outcome.Status == GETCODE_FEED_AGAIN;
    }
    if (!again || readings == 2) break;
    ++readings;
    stream.FeedAgain();
  }
  std::string where = title + ", pieces of " + std::to_string(piece) +
                      (route == Route::Parser ? "" : ", rereadable");
  EXPECT_EQ(outcome.Status, whole.Result.Status) << where;
  if (outcome.Status != whole.Result.Status) return readings;
  EXPECT_EQ(outcome.EngineError, whole.Result.EngineError) << where;
  EXPECT_EQ(outcome.Needed, whole.Result.Needed) << where;
  EXPECT_EQ(outcome.Where.Line, whole.Result.Location.Line) << where;
  EXPECT_EQ(outcome.Where.Column, whole.Result.Location.Column) << where;
  EXPECT_EQ(outcome.Where.Offset, whole.Result.Location.Offset) << where;
  EXPECT_EQ(outcome.ByteOffset, whole.Result.ByteOffset) << where;
  if (whole.Result.Status == GETCODE_CONVERTED)
    EXPECT_EQ(pieces, whole.Written) << where;
  else
    EXPECT_EQ(test::Printable(outcome.Report.View()), test::Printable(whole.Written))
        << where;
  return readings;
}

constexpr std::size_t PieceSizes[] = {1, 2, 3, 7, 64, 4096, SIZE_MAX};

std::string Utf16Le(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

struct Case {
  const char* Title;
  std::string Bytes;
};

// Files where reading in pieces could differ from reading whole: a fault of
// the bytes after a fault of the document, faults at the end, a mark or a
// declaration cut anywhere, and places in bytes of faults of the document.
std::vector<Case> ByteCases() {
  const std::string latin1 = "<?xml version='1.0' encoding='ISO-8859-1'?>";
  return {
      {"empty", ""},
      {"UTF-8", "<a x='\xC3\xA9'>\xE2\x82\xAC\xF0\x9F\x98\x80</a>"},
      {"UTF-8 mark", "\xEF\xBB\xBF<a/>"},
      {"UTF-8 fault after pairs", "<a>\xF0\x9F\x98\x80\xE2\x82\xAC<</a>"},
      {"invalid UTF-8", "<a>caf\xE9</a>"},
      {"invalid UTF-8 after a fault of the document", "<a></b>\xFF"},
      {"U+0000 after a fault of the document", "<a></b>\0"s},
      {"cut at the end", "<a/>\xE2\x82"},
      {"a line of CR LF cut between pieces", "<a>\r\n\r\n<</a>"},
      {"bad bytes after line ends of every kind",
       "<a>\r\n\r\r\n\n\nx\r\xFF</a>"},
      {"UTF-16LE", Utf16Le(u"<a>\U0001F600\u00E9\n</b>")},
      {"UTF-16LE cut in a unit", Utf16Le(u"<a/>") + "\x20"},
      {"latin-1 declared", latin1 + "<a>\xE9\xE8</a>"},
      {"latin-1 fault", latin1 + "<a>\xE9\n\xE8</b>"},
      {"unknown encoding", "<?xml version='1.0' encoding='x-no-such'?><a/>"},
      // Reports longer than any other: the name is given whole.
      {"unknown encoding of a long name",
       "<?xml version='1.0' encoding='x-" + std::string(700, 'n') + "'?><a/>"},
      {"a mark against a long name",
       "\xEF\xBB\xBF<?xml version='1.0' encoding='x-" +
           std::string(700, 'n') + "'?><a/>"},
      {"mark against declaration",
       "\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?><a/>"},
      {"malformed declaration then bad bytes",
       "<?xml version='1.0' encoding='UTF-8' x?><a>\xFF</a>"},
      {"declaration without its end", "<?xml version='1.0' encoding='UTF-8'"},
      {"a second element chunks after the first has closed",
       "<r/>" + std::string(70000, ' ') + "<b/>"},
      {"fault far along a UTF-8 line",
       "<r>" + std::string(50000, 'x') + "\xC3\xA9<</r>"},
  };
}

TEST(ByteStream, GivesTheWholeFilesAnswerInPiecesOfEverySize) {
  for (Route route : Routes)
    for (const Case& c : ByteCases())
      for (std::size_t piece : PieceSizes) {
        if (piece < 7 && c.Bytes.size() > 20000) continue;
        EXPECT_EQ(ExpectSameAnswer(c.Bytes, piece, c.Title, route), 1);
      }
}

std::string Declared(const char* encoding, const std::string& content) {
  return "<?xml version='1.0' encoding='"s + encoding + "'?><a>" + content +
         "</a>";
}

// Encodings the system's converter reads, whose bytes may only shift its
// state: a fault goes where decoding the whole bytes places it, at the bytes
// of the fault (a fault of the encoding) or back where the last character
// ended (a code point UTF-16 cannot hold, such as a lone surrogate).
std::vector<Case> ConverterCases() {
  std::string escapes;  // more than the converter's reader keeps at once
  for (int i = 0; i < 800; ++i) escapes += "\x1B(B\x1B$B";
  return {
      // +AGHcAA- is U+0061 then U+DC00: the second ends three bytes on.
      {"UTF-7 lone surrogate inside a run", Declared("UTF-7", "x+AGHcAA-y")},
      {"UTF-7 lone surrogate ending a run", Declared("UTF-7", "+3AA-")},
      {"UTF-7 low surrogate before a high", Declared("UTF-7", "+3ADYPQ-")},
      {"UTF-7 shift bytes between a character and a lone surrogate",
       Declared("UTF-7", "+AGE-+3AA-")},
      {"UTF-7 lone surrogate after a long text",
       Declared("UTF-7", std::string(5000, 'x') + "+AGHcAA-")},
      {"UTF-7 bits left at a run's end", Declared("UTF-7", "+AGF-")},
      {"UTF-7 high surrogate without its low", Declared("UTF-7", "+2D0AYQ-")},
      {"UTF-7 surrogate pair in a run", Declared("UTF-7", "+2D3eAA-")},
      {"UTF-7 lone surrogate in a run inside the declaration",
       "<?xml v+erXXXXXXwindows-1252XXXXXXXXXXXXX.XXXXXXXXXXXXXXXXsion=\"0."
       "\xFF"
       "5\" encoding=\"UTF-7\"?>\r\n\n<!D@!<?l-\xC9\xDD"},
      {"ISO-2022-JP bad pair after escapes",
       Declared("ISO-2022-JP", "\x1B$B$\"\x1B(B\x1B$B\x22\x2F\x1B(B")},
      {"ISO-2022-JP bad byte after many escapes",
       Declared("ISO-2022-JP", "\x1B$B$\"" + escapes + "\xFF")},
      {"Shift_JIS bad trail byte", Declared("Shift_JIS", "\x82\xA0\x81\x7F")},
      {"Shift_JIS bad lead byte", Declared("Shift_JIS", "\x82\xA0\xFD\x40")},
  };
}

TEST(ByteStream, PlacesConvertersFaultsAsTheWholeFileInPiecesOfEverySize) {
  for (const Case& c : ConverterCases())
    for (std::size_t piece : PieceSizes)
      ExpectSameAnswer(c.Bytes, piece, c.Title);
}

TEST(ByteStream, GivesTheWholeFilesAnswerOnGeneratedDocuments) {
  for (Route route : Routes) {
    test::GeneratedDocuments documents(20261218);
    for (int i = 0; i < 3000; ++i) {
      std::u16string text = documents.Next();
      std::size_t piece = PieceSizes[i % std::size(PieceSizes)];
      ExpectSameAnswer(i % 2 ? code2xml::ToUtf8(text) : Utf16Le(text), piece,
                       "generated " + std::to_string(i), route);
    }
  }
}

// Files too long to hold whole that the parser takes over far from their
// start: read again once, with the decoder begun afresh, and in every
// encoding route; bytes that do not decode decide without a second reading.
TEST(ByteStream, ReadsALongFileAgainWhereTheParserTakesOver) {
  // Longer than what is held whole and a write of 1 MiB together.
  std::u16string text = u"<r>";
  for (int i = 0; i < 80000; ++i)
    text += u"<item k='v&amp;w'>caf\u00E9 &#x41;</item>\n";
  const std::string body = code2xml::ToUtf8(text);
  const std::string latin1 = "<?xml version='1.0' encoding='ISO-8859-1'?>";
  std::string latin1Body = latin1 + "<r>";
  for (int i = 0; i < 150000; ++i) latin1Body += "<item>caf\xE9</item>\n";
  struct LongCase {
    const char* Title;
    std::string Bytes;
    int Readings;
  };
  const LongCase cases[] = {
      {"UTF-8 converted", body + "</r>", 1},
      {"UTF-8, a fault near the end", body + "<a></b></r>", 2},
      {"UTF-8, an unbound prefix near the end", body + "<p:a/></r>", 2},
      {"UTF-8, bytes that do not decode after a fault", body + "</x>\xFF", 1},
      {"UTF-16, a fault near the end",
       Utf16Le(text + u"<a></b></r>"), 2},
      {"latin-1 converted", latin1Body + "</r>", 1},
      {"latin-1, a fault near the end", latin1Body + "\n<a></b></r>", 2},
  };
  for (const LongCase& c : cases)
    for (std::size_t piece : {std::size_t{4096}, std::size_t{1} << 20})
      EXPECT_EQ(ExpectSameAnswer(c.Bytes, piece, c.Title, Route::Rereadable),
                c.Readings)
          << c.Title;
}

// The files kept for faults of the bytes, in every piece size.
TEST(ByteStream, GivesTheWholeFilesAnswerOnKeptFiles) {
  std::vector<std::filesystem::path> roots = {GETCODE_STREAM_FIXTURES,
                                              GETCODE_STREAM_HOSTILE_BYTES};
  std::size_t files = 0;
  for (const auto& root : roots) {
    if (!std::filesystem::is_directory(root)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file() || entry.file_size() > (1u << 20)) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), {});
      ++files;
      for (Route route : Routes)
        for (std::size_t piece : {std::size_t{3}, std::size_t{64}, SIZE_MAX})
          ExpectSameAnswer(bytes, piece, entry.path().string(), route);
    }
  }
  EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace getcode
