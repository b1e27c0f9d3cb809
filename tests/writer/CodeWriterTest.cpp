#include <writer/CodeWriter.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace getcode::test {
namespace {

using namespace std::string_view_literals;

constexpr std::size_t Max = SIZE_MAX;

// Writes that would take the count past SIZE_MAX throw and leave it where it
// was; a wrapped count would make a later write land before the area.
TEST(CodeWriter, CountNeverWrapsAtTheEdgeOfSizeT) {
  const char16_t units[] = u"abcdefgh";
  const struct {
    const char* What;
    std::size_t Start;
    std::size_t Count;  // units handed to WriteText
    bool Fits;
  } cases[] = {
      {"up to SIZE_MAX exactly", Max - 8, 8, true},
      {"one past SIZE_MAX", Max - 7, 8, false},
      {"at SIZE_MAX already", Max, 1, false},
      {"a count that wraps to a small end", 16, Max - 8, false},
      {"the largest count from 1", 1, Max, false},
      {"nothing at SIZE_MAX", Max, 0, true},
  };
  for (const auto& c : cases) {
    CodeWriter writer = CodeWriter::StartingAt(c.Start);
    if (c.Fits) {
      writer.WriteText(units, c.Count);
      EXPECT_EQ(writer.WritePos(), c.Start + c.Count) << c.What;
    } else {
      EXPECT_THROW(writer.WriteText(units, c.Count), OutputLimitReached)
          << c.What;
      EXPECT_EQ(writer.WritePos(), c.Start) << c.What;
    }
  }

  CodeWriter unit = CodeWriter::StartingAt(Max);
  EXPECT_THROW(unit.WriteUnit(u'N'), OutputLimitReached);

  // A field's prefix fits, its units do not.
  CodeWriter field = CodeWriter::StartingAt(Max - 10);
  EXPECT_THROW(field.WriteField(units, 5), OutputLimitReached);
  EXPECT_LE(field.WritePos(), Max);
  CodeWriter terminated = CodeWriter::StartingAt(Max - 6);
  EXPECT_THROW(terminated.WriteTerminatedField(u"x"), OutputLimitReached);

  // Reports do not throw: a count that cannot be held stops at SIZE_MAX.
  CodeWriter report = CodeWriter::StartingAt(Max - 2);
  report.WriteWhole(u"Error:");
  EXPECT_EQ(report.WritePos(), Max);
  EXPECT_TRUE(report.Overflowed());
}

// The limit the walk sets: writes up to it land, the next one throws, and
// nothing past the capacity is touched on the way.
TEST(CodeWriter, StopsAtItsLimit) {
  std::vector<char16_t> area(32, u'~');
  CodeWriter writer(area.data(), 20);
  writer.SetLimit(15);
  writer.WriteTerminatedField(u"p:a");  // 9 units
  writer.WriteUnit(u'D');
  EXPECT_THROW(writer.WriteTerminatedField(u"abcde"), OutputLimitReached);
  writer.Rewind();
  writer.SetLimit(15);
  writer.WriteText(u"N000003p:aD", 11);
  writer.WriteText(u"1234", 4);
  EXPECT_EQ(writer.WritePos(), 15u);
  EXPECT_THROW(writer.WriteUnit(u'x'), OutputLimitReached);
  writer.SetLimit(3);  // never below what is written
  EXPECT_EQ(writer.Limit(), 15u);
  EXPECT_EQ(std::u16string(area.data(), 16), u"N000003p:aD1234~");
  EXPECT_EQ(std::u16string(area.data() + 20, 12), std::u16string(12, u'~'));
}

// A tag's records written with one check go in whole only below both the
// area's end and the limit; otherwise nothing is written and the checked
// writes take over.
TEST(CodeWriter, WritesWithinOnlyWhatFitsBothBounds) {
  const struct {
    const char* What;
    std::size_t Capacity, Limit, Before, Units;
    bool Within;
  } cases[] = {
      {"exactly to the area's end", 20, Max, 4, 16, true},
      {"one past the area's end", 20, Max, 5, 16, false},
      {"exactly to the limit", 30, 18, 2, 16, true},
      {"one past the limit", 30, 17, 2, 16, false},
      {"already past the area", 3, Max, 5, 1, false},
      {"no area", 0, Max, 0, 1, false},
  };
  for (const auto& c : cases) {
    std::vector<char16_t> area(40, u'~');
    CodeWriter writer(area.data(), c.Capacity);
    writer.SetLimit(c.Limit);
    writer.WriteText(u"abcde", c.Before);
    const bool within = writer.WriteWithin(c.Units, [&](AreaWrite& out) {
      out.WriteTaggedField(u'A', u"abcdefghi", c.Units - 7);
    });
    EXPECT_EQ(within, c.Within) << c.What;
    EXPECT_EQ(writer.WritePos(), c.Before + (within ? c.Units : 0)) << c.What;
    const std::size_t stored = std::min(c.Before, c.Capacity);
    const std::size_t end = within ? stored + c.Units : stored;
    EXPECT_EQ(std::u16string(area.data() + end, area.size() - end),
              std::u16string(area.size() - end, u'~'))
        << c.What;
    if (within) {
      EXPECT_EQ(std::u16string(area.data() + c.Before, c.Units),
                u"A00000" + std::u16string(1, char16_t(u'0' + c.Units - 7)) +
                    std::u16string(u"abcdefghi").substr(0, c.Units - 7))
          << c.What;
    }
  }
}

// Past the capacity the writer only counts; a field straddling the end is
// cut there, and a large capacity means no bound, never a wrapped offset.
TEST(CodeWriter, CountsWhatDoesNotFit) {
  std::vector<char16_t> area(12, u'~');
  CodeWriter writer(area.data(), 10);
  writer.WriteUnit(u'N');
  writer.WriteTerminatedField(u"name");
  EXPECT_EQ(writer.WritePos(), 11u);
  EXPECT_TRUE(writer.Overflowed());
  EXPECT_EQ(std::u16string(area.data(), 12), u"N000004nam~~");

  CodeWriter unbounded(area.data(), Max);
  unbounded.WriteText(u"N000001aD", 9);
  EXPECT_FALSE(unbounded.Overflowed());
  EXPECT_EQ(std::u16string(area.data(), 9), u"N000001aD");
}

// What a report clears behind it is exactly what was stored: past the write
// position, up to the furthest unit any write stored, however it was
// stored, and never a unit only counted.
TEST(CodeWriter, ClearsExactlyWhatWasStored) {
  const struct {
    const char* What;
    std::size_t Capacity;
    void (*Write)(CodeWriter&);
    std::u16string_view Area;  // 12 units after ClearPastPosition
  } cases[] = {
      {"a stream cut by the capacity, then a report", 8,
       [](CodeWriter& w) {
         w.WriteText(u"N000001aN000001b", 16);
         w.Rewind();
         w.WriteWhole(u"E!");
       },
       u"E!\0\0\0\0\0\0~~~~"sv},
      {"a report that did not fit stores nothing", 8,
       [](CodeWriter& w) {
         w.WriteText(u"N000001a", 3);
         w.Rewind();
         w.WriteWhole(u"Error:long");
         w.Rewind();
         w.WriteWhole(u"E");
       },
       u"E\0\0~~~~~~~~~"sv},
      {"nor does a piece after one that did not fit", 9,
       [](CodeWriter& w) {
         w.WriteWhole(u"Err");
         w.WriteWhole(u"or:long");
         w.WriteWhole(u"x");
         w.Rewind();
         w.WriteWhole(u"E");
       },
       u"E\0\0~~~~~~~~~"sv},
      {"a shorter output after a longer one", 10,
       [](CodeWriter& w) {
         w.WriteText(u"N000001aD", 9);
         w.Rewind();
         w.WriteText(u"N0", 2);
         w.Rewind();
         w.WriteText(u"N", 1);
       },
       u"N\0\0\0\0\0\0\0\0~~~"sv},
      {"a field stored ahead of a limit it then passed", 12,
       [](CodeWriter& w) {
         w.SetLimit(11);
         try {
           w.WriteTerminatedField(u"abcdefgh");
         } catch (const OutputLimitReached&) {
         }
         w.Rewind();
       },
       u"\0\0\0\0\0\0\0\0\0\0\0~"sv},
  };
  for (const auto& c : cases) {
    std::u16string area(12, u'~');
    CodeWriter writer(area.data(), c.Capacity);
    c.Write(writer);
    writer.ClearPastPosition();
    EXPECT_EQ(area, c.Area) << c.What;
  }
}

// An area at an odd address gets the same units, byte for byte.
TEST(CodeWriter, WritesAnAreaAtAnOddAddress) {
  alignas(8) unsigned char bytes[64] = {};
  auto* odd = reinterpret_cast<char16_t*>(bytes + 1);
  CodeWriter writer(odd, 20);
  writer.WriteUnit(u'N');
  writer.WriteTerminatedField(u"\U0001F600a");
  writer.WriteField(u"xy", 2);
  const char16_t expected[] = u"N000003\U0001F600a000002xy";
  EXPECT_EQ(writer.WritePos(), 18u);
  EXPECT_EQ(std::memcmp(bytes + 1, expected, 18 * sizeof(char16_t)), 0);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1 + 18 * sizeof(char16_t)], 0);
}

}  // namespace
}  // namespace getcode::test
