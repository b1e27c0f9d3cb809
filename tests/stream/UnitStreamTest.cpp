#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GeneratedDocuments.h"
#include "InstalledDocuments.h"
#include "Printable.h"
#include "boundary/Convert.h"
#include "bytes/DocumentDecoder.h"
#include "getcode_reader.hpp"
#include "stream/UnitStream.h"

namespace getcode {
namespace {

using namespace std::string_literals;

// The whole text converted at once: what the stream must give.
struct WholeAnswer {
  Outcome Result;
  std::u16string Written;  // the stream, or the report with its U+0000
};

WholeAnswer ConvertWhole(const std::u16string& text) {
  WholeAnswer answer;
  answer.Result = Convert(text.c_str(), nullptr, 0, Route::FastFirst);
  answer.Written.assign(answer.Result.Needed, u'#');
  answer.Result = Convert(text.c_str(), answer.Written.data(),
                          answer.Written.size(), Route::FastFirst);
  return answer;
}

struct Streamed {
  StreamOutcome Result;
  std::u16string Pieces;
  int Readings = 1;  // 2 when the stream asked for the text again
};

void Collect(void* context, const char16_t* units, std::size_t count) {
  static_cast<std::u16string*>(context)->append(units, count);
}

// How a stream is made: by the parser alone, or by the fast converter with
// the text given again from its start when the stream asks for it.
enum class Route { Parser, Rereadable };

Streamed ConvertInPieces(std::u16string_view text, std::size_t piece,
                         Route route = Route::Parser) {
  Streamed streamed;
  UnitStream stream(Collect, &streamed.Pieces, route == Route::Rereadable);
  for (;;) {
    bool again = false;
    for (std::size_t at = 0; at < text.size() && !again; at += piece) {
      stream.Write(text.substr(at, piece));
      again = stream.Stopped() == GETCODE_FEED_AGAIN;
    }
    if (!again) {
      streamed.Result = stream.Finish();
      again = streamed.Result.Status == GETCODE_FEED_AGAIN;
    }
    if (!again || streamed.Readings == 2) break;
    ++streamed.Readings;
    stream.FeedAgain();
  }
  return streamed;
}

constexpr Route Routes[] = {Route::Parser, Route::Rereadable};

// The stream's answer must be the whole text's, field by field; a failure
// may have delivered a start of the stream, never a whole one.
void ExpectSameAnswer(const std::u16string& text, std::size_t piece,
                      const std::string& title, Route route) {
  WholeAnswer whole = ConvertWhole(text);
  Streamed streamed = ConvertInPieces(text, piece, route);
  std::string where = title + ", pieces of " + std::to_string(piece) +
                      (route == Route::Parser ? "" : ", rereadable") + ": " +
                      test::Printable(text.substr(0, 120));
  // Only a stream too long to hold whole is asked for again.
  if (text.size() <= 1024 * 1024) {
    EXPECT_EQ(streamed.Readings, 1) << where;
  }
  ASSERT_EQ(streamed.Result.Status, whole.Result.Status) << where;
  EXPECT_EQ(streamed.Result.EngineError, whole.Result.EngineError) << where;
  EXPECT_EQ(streamed.Result.Needed, whole.Result.Needed) << where;
  EXPECT_EQ(streamed.Result.Where.Line, whole.Result.Where.Line) << where;
  EXPECT_EQ(streamed.Result.Where.Column, whole.Result.Where.Column)
      << where;
  EXPECT_EQ(streamed.Result.Where.Offset, whole.Result.Where.Offset)
      << where;
  if (whole.Result.Status == GETCODE_CONVERTED) {
    EXPECT_EQ(streamed.Pieces.size(), whole.Written.size()) << where;
    // Where they part, shown briefly: whole streams are long.
    const auto parted = std::mismatch(streamed.Pieces.begin(),
                                      streamed.Pieces.end(),
                                      whole.Written.begin(),
                                      whole.Written.end());
    const std::size_t at = parted.first - streamed.Pieces.begin();
    EXPECT_EQ(test::Printable(streamed.Pieces.substr(at, 60)),
              test::Printable(whole.Written.substr(at, 60)))
        << where << ", from unit " << at;
  } else {
    EXPECT_EQ(test::Printable(streamed.Result.Report.View()),
              test::Printable(whole.Written))
        << where;
    // What was delivered before the failure is never a whole stream.
    CodeReader reader(streamed.Pieces);
    while (reader.Next()) {
    }
    EXPECT_FALSE(reader.Finished()) << where;
  }
}

constexpr std::size_t PieceSizes[] = {1, 2, 3, 7, 64, 4096, SIZE_MAX};

std::u16string Repeat(std::u16string_view piece, std::size_t times) {
  std::u16string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

struct Case {
  const char* Title;
  std::u16string Text;
};

// Texts that reach the places where a stream differs from a whole text: the
// chunk the engine is given, the area the stream is written in, the line a
// fault is shown on, the mark, U+0000, pairs.
std::vector<Case> EdgeCases() {
  const std::u16string longText = Repeat(u"0123456789", 7000);  // > area
  const std::u16string comment = u"<!--" + Repeat(u"c\n", 20000) + u"-->";
  return {
      {"empty", u""},
      {"a mark alone", u"\uFEFF"},
      {"a mark and an element", u"\uFEFF<a x='1'>hi</a>"},
      {"mismatched tag", u"<a>\n  <b></a>"},
      {"unclosed at the end", u"<a><b>text"},
      {"a second element after the first has closed", u"<r/><b/>"},
      {"text after the document element", u"<r/>x"},
      {"a second element chunks after the first has closed",
       u"<r/>" + Repeat(u" ", 70000) + u"<b/>"},
      {"fault far into a long line",
       u"<r>" + Repeat(u"<i>x</i>", 3000) + u"<i></j></r>"},
      {"fault on a line that starts in an earlier chunk",
       u"<r>\n" + Repeat(u"x", 70000) + u"<</r>"},
      {"fault whose line goes on past it",
       u"<r>\n<a></b>" + Repeat(u"y", 100) + u"</r>"},
      {"fault after a comment of many lines", u"<r>" + comment + u"</x>"},
      {"unclosed comment of many lines, over chunks",
       u"<r>\n  " + comment.substr(0, comment.size() - 3)},
      {"unclosed start tag of many lines, over chunks",
       u"<r>\n  <a b='" + Repeat(u"v\n", 40000)},
      {"U+0000 ends the text", u"<a>x</a>\0<b>"s},
      {"U+0000 inside an element", u"<a>x\0</a>"s},
      {"pairs", u"<a b='\U0001F600'>\U0001F600\U0001F600</a>"},
      {"a fault just after pairs", u"<a>\U0001F600\U0001F600<</a>"},
      {"text longer than the area", u"<a>" + longText + u"</a>"},
      {"text whose prefix has seven digits",
       u"<a>" + Repeat(u"z", 1'000'001) + u"</a>"},
      {"a start tag longer than the area",
       u"<a b='" + longText + u"' c='" + longText + u"'/>"},
      {"deep nesting", Repeat(u"<d>", 5000) + Repeat(u"</d>", 5000)},
      {"unbound prefix", u"<r><p:a/></r>"},
      {"defaults copied past the amplification limit",
       u"<!DOCTYPE r [<!ATTLIST e a CDATA '" + Repeat(u"v", 1000) +
           u"'>]><r>" + Repeat(u"<e/>", 40000) + u"</r>"},
      {"entities expanded past the engine's limit",
       u"<!DOCTYPE r [<!ENTITY a '" + Repeat(u"x", 10000) +
           u"'><!ENTITY b '" + Repeat(u"&a;", 100) + u"'>]><r>" +
           Repeat(u"&b;", 100) + u"</r>"},
  };
}

TEST(UnitStream, GivesTheWholeTextsAnswerInPiecesOfEverySize) {
  for (Route route : Routes)
    for (const Case& c : EdgeCases())
      for (std::size_t piece : PieceSizes) {
        if (piece < 64 && c.Text.size() > 200000) continue;  // slow, not new
        ExpectSameAnswer(c.Text, piece, c.Title, route);
      }
}

TEST(UnitStream, GivesTheWholeTextsAnswerOnGeneratedDocuments) {
  for (Route route : Routes) {
    test::GeneratedDocuments documents(20261217);
    for (int i = 0; i < 4000; ++i) {
      std::u16string text = documents.Next();
      ExpectSameAnswer(text, PieceSizes[i % std::size(PieceSizes)],
                       "generated " + std::to_string(i), route);
    }
  }
}

// Texts too long to hold whole, where the fast converter leaves the
// document to the parser far from its start: the stream asks for the text
// again once, and delivers only what it had not.
TEST(UnitStream, AsksForALongTextAgainWhereTheParserTakesOver) {
  const std::u16string body =
      u"<r>\n" + Repeat(u"<item id='7' k=\"v&amp;w\">text &#x41;</item>\n",
                        40000);
  struct LongCase {
    const char* Title;
    std::u16string Text;
    int Readings;
  };
  const LongCase cases[] = {
      {"converted", body + u"</r>", 1},
      {"a fault near the end", body + u"<a></b></r>", 2},
      {"an unbound prefix near the end", body + u"<p:a/></r>", 2},
      {"a reference to an undeclared entity", body + u"&u;</r>", 2},
      {"a name the fast converter leaves", body + u"<\u00E9l\u00E9/></r>", 2},
      {"a CDATA section", body + u"<a><![CDATA[x]]></a></r>", 1},
      {"unclosed at the end", body, 2},
      {"text after the document element", body + u"</r>x", 2},
      {"a text longer than what is held",
       u"<r>" + Repeat(u"<i>x</i>", 200000) + u"<t>" +
           Repeat(u"0123456789", 500000) + u"</t></r>",
       2},
      {"an internal subset longer than what is held",
       u"<!DOCTYPE r [<!--" + Repeat(u"0123456789", 500000) + u"-->]><r/>",
       1},
  };
  for (const LongCase& c : cases)
    for (std::size_t piece : {std::size_t{4096}, std::size_t{100000}}) {
      ExpectSameAnswer(c.Text, piece, c.Title, Route::Rereadable);
      EXPECT_EQ(ConvertInPieces(c.Text, piece, Route::Rereadable).Readings,
                c.Readings)
          << c.Title;
    }
}

// A file's text as the library decodes it (up to a fault, if any).
std::u16string TextOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  bytes::DecodedDocument document = bytes::DecodeDocument(bytes);
  return {document.Decoded.Units.get(), document.Decoded.Size};
}

TEST(UnitStream, GivesTheWholeTextsAnswerOnInstalledDocuments) {
  std::size_t i = 0;
  for (const auto& path : test::InstalledXmlFiles()) {
    if (i++ % 4 != 0) continue;  // a quarter of them: the rest add nothing
    std::u16string text = TextOf(path);
    for (Route route : Routes)
      ExpectSameAnswer(text, i % 2 ? 4096 : 7, path.string(), route);
  }
}

}  // namespace
}  // namespace getcode
