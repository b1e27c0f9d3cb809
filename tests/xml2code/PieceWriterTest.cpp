// xml2code's writer of a stream's pieces: the pieces joined, however the
// library cuts them, in UTF-8 or UTF-16LE; nothing written before Finish
// while the buffer holds it; an unpaired surrogate refused with its place.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "PieceWriter.h"

namespace {

using xml2code::PieceWriter;
using xml2code::Sink;

struct Written {
  std::string Bytes;
  int Calls = 0;
  Sink AsSink() {
    return [this](std::string_view piece) {
      Bytes += piece;
      ++Calls;
    };
  }
};

// "é😀x" four times, cut after every unit count from 1 to 9 in turn, so that
// a pair is cut at every place a piece can end.
TEST(PieceWriter, JoinsPiecesCutAnywhere) {
  const std::u16string units = u"\u00e9\U0001F600x\u00e9\U0001F600x"
                               u"\u00e9\U0001F600x\u00e9\U0001F600x";
  const std::string utf8 = "\xc3\xa9\xf0\x9f\x98\x80x\xc3\xa9\xf0\x9f\x98\x80x"
                           "\xc3\xa9\xf0\x9f\x98\x80x\xc3\xa9\xf0\x9f\x98\x80x";
  for (std::size_t cut = 1; cut < 10; ++cut) {
    for (bool utf16 : {false, true}) {
      Written written;
      Sink sink = written.AsSink();
      PieceWriter writer(utf16, sink);
      for (std::size_t at = 0; at < units.size(); at += cut)
        writer.Take(std::u16string_view(units).substr(at, cut));
      EXPECT_EQ(written.Calls, 0) << "written before Finish, cut " << cut;
      writer.Finish();
      std::string want = utf8;
      if (utf16) {
        want.clear();
        for (char16_t unit : units) {
          want += static_cast<char>(unit & 0xFF);
          want += static_cast<char>(unit >> 8);
        }
      }
      EXPECT_EQ(written.Bytes, want) << "cut " << cut << ", utf16 " << utf16;
      EXPECT_EQ(writer.BytesWritten(), want.size());
    }
  }
}

// More than the buffer holds: written in order, in several writes, before
// Finish.
TEST(PieceWriter, WritesLongStreamsAsTheBufferFills) {
  std::u16string piece(40000, u'a');
  for (std::size_t i = 0; i < piece.size(); i += 7) piece[i] = u'\u00e9';
  Written written;
  Sink sink = written.AsSink();
  PieceWriter writer(false, sink);
  std::string want;
  for (int i = 0; i < 60; ++i) {
    piece[0] = static_cast<char16_t>(u'A' + i % 26);
    writer.Take(piece);
    want += static_cast<char>('A' + i % 26);
    for (std::size_t j = 1; j < piece.size(); ++j)
      want += piece[j] == u'a' ? std::string("a") : std::string("\xc3\xa9");
  }
  EXPECT_GT(written.Calls, 1);
  writer.Finish();
  EXPECT_EQ(written.Bytes, want);
}

// PIECES | the unit named as unpaired. Taken in UTF-8 they are refused, in
// Take or at Finish; UTF-16LE writes them as they are.
struct UnpairedCase {
  std::vector<std::u16string> Pieces;
  const char* Unit;
};

TEST(PieceWriter, RefusesAnUnpairedSurrogateWithItsPlace) {
  const std::vector<UnpairedCase> cases = {
      {{u"ab", u"\xDC00"}, "unit 2"},          // a low one alone
      {{u"ab\xD800", u"c"}, "unit 2"},         // a high one, then no low
      {{u"abc\xD800"}, "unit 3"},              // a high one at the end
      {{u"a\xD800\xD800\xDC00"}, "unit 1"},    // a high one before a pair
      {{u"\U0001F600", u"\xDC00x"}, "unit 2"}, // a low one after a pair
  };
  for (const UnpairedCase& test : cases) {
    Written written;
    Sink sink = written.AsSink();
    PieceWriter writer(false, sink);
    std::string message;
    try {
      for (const std::u16string& piece : test.Pieces) writer.Take(piece);
      writer.Finish();
    } catch (const std::runtime_error& error) {
      message = error.what();
    }
    EXPECT_EQ(message, std::string("the library wrote an unpaired surrogate at ") +
                           test.Unit)
        << "case " << &test - cases.data();
    EXPECT_EQ(written.Bytes, "");

    Written raw;
    Sink rawSink = raw.AsSink();
    PieceWriter units(true, rawSink);
    std::size_t count = 0;
    for (const std::u16string& piece : test.Pieces) {
      units.Take(piece);
      count += piece.size();
    }
    units.Finish();
    EXPECT_EQ(raw.Bytes.size(), 2 * count);
  }
}

}  // namespace
