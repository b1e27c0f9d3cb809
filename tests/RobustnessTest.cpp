/*
 * Checks the library under load and repetition: a million nested elements through the unbounded
 * GetCode, calls in a row that leave nothing behind for the next, and eight threads whose results
 * must match those of single calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Conversion.h"

namespace getcode::test {
namespace {

TEST(Robustness, MillionLevelsOfNesting) {
  constexpr std::size_t Depth = 1'000'000;
  std::u16string xml;
  // "<a>" and "</a>" take 7 units per level.
  xml.reserve(Depth * 7);
  for (std::size_t i = 0; i < Depth; ++i) xml += u"<a>";
  for (std::size_t i = 0; i < Depth; ++i) xml += u"</a>";

  // Each level gives "N000001a" (8 units) and one "D", so Depth × 9 is exactly the stream's
  // length.
  std::u16string area(Depth * 9, u'~');
  ASSERT_TRUE(GetCode(xml.c_str(), area.data()));
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < Depth; ++i)
    if (area.compare(i * 8, 8, u"N000001a") != 0) ++mismatches;
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(area.substr(Depth * 8), std::u16string(Depth, u'D'));
}

TEST(Robustness, CallsInARowAreIndependent) {
  EXPECT_EQ(CodeOf(u"<a>x</a>"), u"N000001aT000001xD");
  EXPECT_FALSE(Convert(u"<a><b></a>").Complete);
  EXPECT_EQ(CodeOf(u"<b/>"), u"N000001bD");
  EXPECT_EQ(CodeOf(u"<p:a xmlns:p=\"u\"/>"),
            u"N000003p:aA000007xmlns:p000001uD");
  // The prefix bound by the call before must not carry over, so this one has to fail.
  EXPECT_FALSE(Convert(u"<p:a/>").Complete);  // no binding left over
}

TEST(Robustness, ThreadsConvertingAtOnceGiveTheSameResults) {
  const std::vector<std::u16string> documents = {
      u"<a x=\"1\"><b>hi</b><c/></a>",
      u"<r xmlns:p=\"u\"><p:a xml:space=\"preserve\"> </p:a></r>",
      u"<a><b></a>",
      u"<p:a/>",
      u"<!DOCTYPE a [<!ENTITY e \"<b>t</b>\">]><a>&e;&e;</a>",
      u"",
      u"<a>" + std::u16string(5000, u'x') + u"</a>",
  };
  std::vector<Conversion> expected;
  // The reference results come from single calls made before any thread starts.
  for (const std::u16string& xml : documents) expected.push_back(Convert(xml));

  constexpr int Threads = 8;
  constexpr int Rounds = 200;
  // Each thread counts in its own slot, so the threads share no counter that they write.
  std::vector<int> differences(Threads, 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < Threads; ++t) {
    workers.emplace_back([&, t] {
      for (int round = 0; round < Rounds; ++round) {
        // The offset t puts threads on different documents in the same round.
        std::size_t i = static_cast<std::size_t>(round + t) % documents.size();
        Conversion actual = Convert(documents[i]);
        if (actual.Complete != expected[i].Complete ||
            actual.Output != expected[i].Output)
          ++differences[t];
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (int t = 0; t < Threads; ++t) EXPECT_EQ(differences[t], 0) << t;
}

}  // namespace
}  // namespace getcode::test
