#include <getcode.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct Host {
  std::u16string Pieces;
  std::vector<GetCodeProgress> Told;
  std::uint64_t StopAtRead = UINT64_MAX;
  std::uint64_t StopAtWritten = UINT64_MAX;
};

void GETCODE_CALL OnPiece(void* context, const char16_t* units,
                          std::size_t count) {
  EXPECT_GT(count, 0u);
  static_cast<Host*>(context)->Pieces.append(units, count);
}

int GETCODE_CALL OnProgress(void* context, const GetCodeProgress* progress) {
  auto& host = *static_cast<Host*>(context);
  host.Told.push_back(*progress);
  return progress->Read >= host.StopAtRead ||
         progress->Written >= host.StopAtWritten;
}

GetCodeStream* Create(int input, Host& host, std::uint64_t total = 0,
                      bool rereadable = false) {
  GetCodeStreamOptions options{};
  options.Rereadable = rereadable;
  options.Size = sizeof options;
  options.Input = input;
  options.Piece = OnPiece;
  options.Progress = OnProgress;
  options.Context = &host;
  options.Total = total;
  return GetCodeStreamCreate(&options);
}

struct Finished {
  bool Converted;
  GetCodeStreamResult Result{};
  std::u16string Report;
};

Finished Finish(GetCodeStream* stream, std::size_t capacity = 512) {
  Finished finished{};
  finished.Result.Size = sizeof finished.Result;
  std::u16string area(capacity, u'#');
  finished.Converted =
      GetCodeStreamFinish(stream, area.data(), capacity, &finished.Result);
  finished.Report = area.substr(0, area.find(u'\0'));
  return finished;
}

GetCodeResult FromBytes(const std::string& bytes, std::u16string& written) {
  GetCodeResult result{};
  result.Size = sizeof result;
  GetCodeFromBytes(bytes.data(), bytes.size(), nullptr, 0, &result);
  written.assign(result.Needed, u'#');
  GetCodeFromBytes(bytes.data(), bytes.size(), written.data(), written.size(),
                   &result);
  return result;
}

// The exported entry gives GetCodeFromBytes's answer, fields and report,
// however the bytes are cut.
TEST(StreamEntry, GivesTheBytesEntrysAnswer) {
  const std::string files[] = {
      "<a x='1'>h\xC3\xA9</a>",
      "\xEF\xBB\xBF<r>\n  <a></b></r>",
      "<a></b>\xFF",
      "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>",
      "<?xml version='1.0' encoding='x-none'?><a/>",
  };
  for (const std::string& bytes : files)
    for (std::size_t piece : {std::size_t{1}, std::size_t{5}, bytes.size()}) {
      Host host;
      GetCodeStream* stream = Create(GETCODE_INPUT_BYTES, host);
      ASSERT_NE(stream, nullptr);
      for (std::size_t at = 0; at < bytes.size(); at += piece)
        EXPECT_EQ(GetCodeStreamWrite(stream, bytes.data() + at,
                                     std::min(piece, bytes.size() - at)),
                  GETCODE_CONVERTED);
      Finished got = Finish(stream);
      std::u16string written;
      GetCodeResult whole = FromBytes(bytes, written);
      EXPECT_EQ(got.Converted, whole.Status == GETCODE_CONVERTED);
      EXPECT_EQ(got.Result.Status, whole.Status) << bytes;
      EXPECT_EQ(got.Result.EngineError, whole.EngineError);
      EXPECT_EQ(got.Result.Needed, whole.Needed);
      EXPECT_EQ(got.Result.Line, whole.Location.Line);
      EXPECT_EQ(got.Result.Column, whole.Location.Column);
      EXPECT_EQ(got.Result.Offset, whole.Location.Offset);
      EXPECT_EQ(got.Result.ByteOffset, whole.ByteOffset);
      EXPECT_EQ(got.Result.Read, bytes.size());
      if (got.Converted)
        EXPECT_EQ(host.Pieces, written);
      else
        EXPECT_EQ(got.Report + u'\0', written);
      // Finishing again tells the same.
      Finished again = Finish(stream);
      EXPECT_EQ(again.Result.Status, got.Result.Status);
      EXPECT_EQ(again.Result.Needed, got.Result.Needed);
      GetCodeStreamFree(stream);
    }
}

// UTF-16 text at any address, a pair split between writes, a mark first and
// a U+0000 that ends the text, as GetCodeWithResult reads them.
TEST(StreamEntry, ReadsUtf16TextAsTheTextEntry) {
  const std::u16string text = u"\uFEFF<a>\U0001F600</a>\0<b"s;
  std::string bytes(1 + text.size() * 2, '\0');
  std::memcpy(bytes.data() + 1, text.data(), text.size() * 2);  // odd address
  Host host;
  GetCodeStream* stream = Create(GETCODE_INPUT_UTF16, host);
  for (std::size_t at = 0; at < text.size(); at += 5)
    GetCodeStreamWrite(stream, bytes.data() + 1 + 2 * at,
                       std::min<std::size_t>(5, text.size() - at));
  Finished got = Finish(stream);
  EXPECT_TRUE(got.Converted);
  EXPECT_EQ(host.Pieces, u"N000001aT000002\U0001F600D");
  EXPECT_EQ(got.Result.Needed, host.Pieces.size());
  EXPECT_EQ(got.Result.Read, text.find(u'\0'));
  GetCodeStreamFree(stream);
}

// Progress is told at least every Mi read and every Mi written, so that a
// host can stop a long conversion and an amplified one; the outcome is then
// GETCODE_CANCELLED with its report.
TEST(StreamEntry, ProgressTellsAndStops) {
  std::string big = "<r>" + std::string(5 << 20, 'x') + "</r>";
  {
    Host host;
    GetCodeStream* stream = Create(GETCODE_INPUT_BYTES, host, big.size());
    EXPECT_EQ(GetCodeStreamWrite(stream, big.data(), big.size()),
              GETCODE_CONVERTED);
    EXPECT_TRUE(Finish(stream).Converted);
    ASSERT_GE(host.Told.size(), 5u);
    EXPECT_EQ(host.Told.front().Total, big.size());
    EXPECT_LE(host.Told.front().Read, 1u << 20);
    GetCodeStreamFree(stream);
  }
  {
    Host host;
    host.StopAtRead = 2 << 20;
    GetCodeStream* stream = Create(GETCODE_INPUT_BYTES, host);
    EXPECT_EQ(GetCodeStreamWrite(stream, big.data(), big.size()),
              GETCODE_CANCELLED);
    Finished got = Finish(stream);
    EXPECT_EQ(got.Result.Status, GETCODE_CANCELLED);
    EXPECT_EQ(got.Report, u"Error:cancelled");
    EXPECT_LT(got.Result.Read, big.size());
    GetCodeStreamFree(stream);
  }
  {
    // 2,000 units of defaults copied into each of 20,000 elements: 40 M
    // units of stream from 90 K of text.
    std::string amplified = "<!DOCTYPE r [<!ATTLIST e a CDATA '" +
                            std::string(2000, 'v') + "'>]><r>";
    for (int i = 0; i < 20000; ++i) amplified += "<e/>";
    amplified += "</r>";
    Host host;
    host.StopAtWritten = 3 << 20;
    GetCodeStream* stream = Create(GETCODE_INPUT_BYTES, host);
    GetCodeStreamWrite(stream, amplified.data(), amplified.size());
    Finished got = Finish(stream);
    EXPECT_EQ(got.Result.Status, GETCODE_CANCELLED);
    EXPECT_LT(host.Pieces.size(), 5u << 20);
    GetCodeStreamFree(stream);
  }
}

// Streams share nothing: many convert at once, and one moves between
// threads between its calls; each gives the bytes entry's stream.
TEST(StreamEntry, ThreadsStreamAtOnce) {
  std::string bytes = "<r>";
  for (int i = 0; i < 3000; ++i)
    bytes += "<i n='" + std::to_string(i) + "'>caf\xC3\xA9</i>";
  bytes += "</r>";
  std::u16string expected;
  FromBytes(bytes, expected);
  std::vector<Host> hosts(6);
  std::vector<GetCodeStream*> streams;
  // Half of them rereadable: the fast converter's route shares nothing either.
  for (std::size_t t = 0; t < hosts.size(); ++t)
    streams.push_back(Create(GETCODE_INPUT_BYTES, hosts[t], 0, t % 2 == 1));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < hosts.size(); ++t)
    threads.emplace_back([&, t] {
      for (std::size_t at = 0; at < bytes.size(); at += 777)
        GetCodeStreamWrite(streams[t], bytes.data() + at,
                           std::min<std::size_t>(777, bytes.size() - at));
    });
  for (std::thread& thread : threads) thread.join();
  // Finished on other threads than those that wrote.
  threads.clear();
  std::vector<int> converted(hosts.size());
  for (std::size_t t = 0; t < hosts.size(); ++t)
    threads.emplace_back([&, t] { converted[t] = Finish(streams[t]).Converted; });
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < hosts.size(); ++t) {
    EXPECT_TRUE(converted[t]);
    EXPECT_EQ(hosts[t].Pieces, expected);
    GetCodeStreamFree(streams[t]);
  }
}

// A rereadable stream asks for its input again once, from Write or from
// Finish, where the parser must take over far into a long file; fed again,
// it ends as the bytes entry does, without delivering a unit twice, and
// counts the second reading's progress from 0. An options struct of the
// previous version, without Rereadable, is still taken.
TEST(StreamEntry, ReadsTheInputAgainWhenItAsks) {
  // Longer than a stream holds whole and a slice of 1 MiB together.
  std::string body = "<r>";
  for (int i = 0; i < 150000; ++i)
    body += "<i n='" + std::to_string(i) + "'>caf\xC3\xA9</i>\n";
  struct Asked {
    const char* Title;
    std::string Bytes;
  };
  const Asked cases[] = {
      {"a name only the parser takes", body + "<\xC3\xA9/></r>"},
      {"a fault at the end", body + "<a></b></r>"},
      {"unclosed at the end", body},
  };
  for (const Asked& c : cases)
    for (std::size_t piece : {std::size_t{65536}, std::size_t{5} << 20}) {
      Host host;
      GetCodeStream* stream =
          Create(GETCODE_INPUT_BYTES, host, c.Bytes.size(), true);
      int readings = 1;
      Finished got;
      for (;;) {
        int status = GETCODE_CONVERTED;
        for (std::size_t at = 0;
             at < c.Bytes.size() && status == GETCODE_CONVERTED; at += piece)
          status = GetCodeStreamWrite(
              stream, c.Bytes.data() + at,
              std::min(piece, c.Bytes.size() - at));
        if (status != GETCODE_FEED_AGAIN) {
          got = Finish(stream);
          if (got.Result.Status != GETCODE_FEED_AGAIN) break;
          EXPECT_EQ(got.Report, u"Error:feed the input again from its start");
        }
        ASSERT_EQ(++readings, 2) << c.Title;
        host.Told.clear();
      }
      EXPECT_EQ(readings, 2) << c.Title;
      std::u16string written;
      GetCodeResult whole = FromBytes(c.Bytes, written);
      EXPECT_EQ(got.Result.Status, whole.Status) << c.Title;
      EXPECT_EQ(got.Result.Line, whole.Location.Line) << c.Title;
      EXPECT_EQ(got.Result.ByteOffset, whole.ByteOffset) << c.Title;
      EXPECT_EQ(got.Result.Read, c.Bytes.size());
      if (whole.Status == GETCODE_CONVERTED)
        EXPECT_TRUE(host.Pieces == written) << c.Title;
      else
        EXPECT_EQ(got.Report + u'\0', written) << c.Title;
      ASSERT_FALSE(host.Told.empty());
      EXPECT_LE(host.Told.front().Read, 1u << 20);
      GetCodeStreamFree(stream);
    }

  Host host;
  GetCodeStreamOptions options{};
  options.Size = offsetof(GetCodeStreamOptions, Rereadable);
  options.Input = GETCODE_INPUT_BYTES;
  options.Piece = OnPiece;
  options.Context = &host;
  options.Rereadable = 1;  // beyond Size: not read
  GetCodeStream* stream = GetCodeStreamCreate(&options);
  ASSERT_NE(stream, nullptr);
  const std::string late = body + "<\xC3\xA9/></r>";
  EXPECT_EQ(GetCodeStreamWrite(stream, late.data(), late.size()),
            GETCODE_CONVERTED);
  EXPECT_TRUE(Finish(stream).Converted);
  GetCodeStreamFree(stream);
}

TEST(StreamEntry, RefusesWhatItCannotUse) {
  Host host;
  GetCodeStreamOptions options{};
  options.Size = sizeof options;
  options.Input = GETCODE_INPUT_BYTES;
  EXPECT_EQ(GetCodeStreamCreate(&options), nullptr);  // no Piece
  options.Piece = OnPiece;
  options.Input = 3;
  EXPECT_EQ(GetCodeStreamCreate(&options), nullptr);
  options.Input = GETCODE_INPUT_BYTES;
  options.Size = offsetof(GetCodeStreamOptions, Total);
  EXPECT_EQ(GetCodeStreamCreate(&options), nullptr);
  EXPECT_EQ(GetCodeStreamCreate(nullptr), nullptr);
  EXPECT_EQ(GetCodeStreamWrite(nullptr, "x", 1), GETCODE_OUT_OF_MEMORY);
  GetCodeStreamFree(nullptr);

  GetCodeStream* stream = Create(GETCODE_INPUT_BYTES, host);
  GetCodeStreamWrite(stream, "<a></b>", 7);
  GetCodeStreamResult result{};
  result.Size = offsetof(GetCodeStreamResult, Read);
  EXPECT_FALSE(GetCodeStreamFinish(stream, nullptr, 0, &result));
  EXPECT_EQ(result.Status, 0);  // nothing filled
  // A report area too small gets the short report, as GetCodeEx's does.
  Finished small = Finish(stream, 30);
  EXPECT_EQ(small.Result.Status, GETCODE_NOT_WELL_FORMED);
  EXPECT_EQ(small.Report, u"Error:output area too small");
  EXPECT_GT(small.Result.Needed, 30u);
  GetCodeResult cancelled{};
  cancelled.Size = sizeof cancelled;
  cancelled.Status = GETCODE_CANCELLED;
  EXPECT_STREQ(GetCodeReason(&cancelled), "cancelled");
  GetCodeStreamFree(stream);
}

}  // namespace
