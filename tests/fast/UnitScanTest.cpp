// The text scans of the fast converter against their unit-by-unit
// definition, for every width of vector this processor runs: runs of every
// length up to ten blocks, starting at every unit of a 32-byte block, with
// each unit that stops or does not stop a scan at every place.
#include <fast/UnitScan.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "../Printable.h"

namespace getcode::fast {
namespace {

// One scan: its name, its definition unit by unit, and the scan itself.
struct Scan {
  const char* Name;
  bool (*Stops)(char16_t unit);
  Cursor (*Find)(Cursor at, const RunScans& scans);
};

const Scan Scans[] = {
    {"text", StopsText,
     [](Cursor at, const RunScans& s) { return FindTextStop(at, s); }},
    {"value in \"", [](char16_t u) { return StopsValue(u, u'"'); },
     [](Cursor at, const RunScans&) { return FindValueStop(at, u'"'); }},
    {"value in '", [](char16_t u) { return StopsValue(u, u'\''); },
     [](Cursor at, const RunScans&) { return FindValueStop(at, u'\''); }},
    {"markup to -", [](char16_t u) { return StopsMarkup(u, u'-'); },
     [](Cursor at, const RunScans&) { return FindMarkupStop(at, u'-'); }},
    {"markup to ?", [](char16_t u) { return StopsMarkup(u, u'?'); },
     [](Cursor at, const RunScans&) { return FindMarkupStop(at, u'?'); }},
};

// Units that stop some scan or are near one that does, as the vector
// scans group them: controls, the edges of the surrogates and of the
// range U+0020..U+D7FF, the noncharacters, and every scan's specials.
constexpr char16_t Awkward[] = {
    0x0000, 0x0001, 0x0008, 0x0009, 0x000A, 0x000D, 0x001F, 0x0020,
    0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFE,
    0xFFFF, u'<',   u'&',   u']',   u'"',   u'\'',  u'-',   u'?',
    u'>',   u'=',   0x00E9, 0x6771};

// Where a scan from `from` must stop: the first unit its definition stops
// at, surrogates counting only when not half of a pair.
std::size_t DefinedStop(const Scan& scan, std::u16string_view text,
                        std::size_t from) {
  std::size_t i = from;
  for (;;) {
    if (IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1])) {
      i += 2;
    } else if (scan.Stops(text[i])) {
      return i;
    } else {
      ++i;
    }
  }
}

// A vector scan may stop sooner only at the high half of a pair it cannot
// see whole; the caller then reads the pair itself.
bool StopsWhereDefined(const Scan& scan, std::u16string_view text,
                       std::size_t from, std::size_t stop) {
  const std::size_t defined = DefinedStop(scan, text, from);
  if (stop == defined) return true;
  // Sooner, the units before it are plain as the definition reads them,
  // and a high surrogate is never a pair's second half.
  return stop >= from && stop < defined && IsHighSurrogate(text[stop]) &&
         IsLowSurrogate(text[stop + 1]);
}

// Scans `run` from each of the first 16 units of a 32-byte block, with
// every width, and checks the stop.
void CheckEveryStart(const Scan& scan, std::u16string run,
                     const char* what) {
  for (std::size_t offset = 0; offset < 16; ++offset) {
    // Units before the run that would stop it, or pair with its first.
    std::u16string text(offset, u'\x01');
    if (offset % 2 == 1) text.back() = 0xD800;
    text += run;
    text += u'\0';
    std::vector<char16_t> room(text.size() + 128, 0);
    // Place the text so that `offset` falls on a 32-byte boundary.
    auto address = reinterpret_cast<std::uintptr_t>(room.data());
    std::size_t start = ((64 - address % 64) % 64) / 2 + 32;
    char16_t* placed = room.data() + start;
    std::memcpy(placed, text.data(), text.size() * 2);
    const char16_t* from = placed + offset;
    const Cursor at(from, placed + text.size() - 1);
    for (const RunScans* scans : RunnableScans()) {
      const std::size_t stop = scan.Find(at, *scans).Since(placed);
      ASSERT_TRUE(StopsWhereDefined(scan, text, offset, stop))
          << scan.Name << " scan, " << scans->Width << ", " << what
          << ", from unit " << offset << " of 32-byte block: stopped at "
          << stop << ", defined " << DefinedStop(scan, text, offset)
          << "\n  text " << test::Printable(text);
    }
  }
}

TEST(UnitScan, SaysWhichWidthItUses) {
  const auto runnable = RunnableScans();
  ASSERT_FALSE(runnable.empty());
  std::string widths;
  for (const RunScans* scans : runnable) widths += std::string(" ") + scans->Width;
  std::printf("text scans: %s (this processor runs:%s)\n",
              ChosenScans().Width, widths.c_str());
  if (std::getenv("GETCODE_NO_AVX2")) {
    EXPECT_NE(std::string_view(ChosenScans().Width), "avx2");
  } else {
    EXPECT_EQ(&ChosenScans(), runnable[0]);
  }
#if defined(GETCODE_SCALAR)
  EXPECT_EQ(std::string_view(runnable[0]->Width), "scalar");
#endif
}

// Long enough for a text scan to pass its inline blocks and go on in the
// loop of the chosen width, by some blocks of sixteen.
constexpr std::size_t LongestRun = 200;

// A run of plain units of every length up to LongestRun, then a unit that
// may or may not stop the scan: every length puts that unit at every place
// of a block, from every start.
TEST(UnitScan, StopsAtEachUnitAfterRunsOfEveryLength) {
  const std::u16string_view fillers[] = {u"x", u"a1 b\u00e9\u6771z",
                                         u"\u3042\U0001F600q"};
  for (const Scan& scan : Scans)
    for (std::u16string_view filler : fillers)
      for (std::size_t length = 0; length <= LongestRun; ++length)
        for (char16_t unit : Awkward) {
          std::u16string run;
          while (run.size() < length) run += filler;
          run.resize(length);
          run += unit;
          run += u"tail";
          CheckEveryStart(scan, run, "a run then one unit");
        }
}

// A pair at every place of runs up to LongestRun units: a pair split across
// blocks of eight or sixteen must not stop a scan at its low half.
TEST(UnitScan, PassesPairsAtEveryPlace) {
  for (const Scan& scan : Scans)
    for (std::size_t length = 2; length <= LongestRun; ++length)
      for (std::size_t at = 0; at + 2 <= length; ++at) {
        std::u16string run(length, u'p');
        run[at] = 0xDBFF;
        run[at + 1] = 0xDC00;
        run += u'<';
        CheckEveryStart(scan, run, "a pair in a run");
      }
}

// Lone surrogates and reversed pairs at every place; a scan stops at each.
TEST(UnitScan, StopsAtLoneSurrogatesAtEveryPlace) {
  const std::u16string_view lone[] = {u"\xD800", u"\xDC00", u"\xDC00\xD800",
                                      u"\xD800\xD800\xDC00",
                                      u"\xD800\xDC00\xDC00"};
  for (const Scan& scan : Scans)
    for (std::u16string_view surrogates : lone)
      for (std::size_t at = 0; at <= LongestRun; ++at) {
        std::u16string run(at, u'p');
        run += surrogates;
        run += std::u16string(40, u'q');
        CheckEveryStart(scan, run, "lone surrogates");
      }
}

// A run that ends on the last unit before an unreadable page, from every
// start in its last 256 units: no width reads past the page that holds the
// terminator.
TEST(UnitScan, ReadsNothingPastThePageOfTheEnd) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* mapped = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* base = static_cast<char*>(mapped);
  ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
  auto* units = reinterpret_cast<char16_t*>(base);
  const std::size_t count = page / 2;
  for (std::size_t i = 0; i + 1 < count; ++i) units[i] = u'a';
  units[count - 1] = 0;
  for (const Scan& scan : Scans)
    for (const RunScans* scans : RunnableScans())
      for (std::size_t back = 1; back <= 256; ++back) {
        const Cursor at(units + count - back, units + count - 1);
        EXPECT_EQ(scan.Find(at, *scans).Place(), units + count - 1)
            << scan.Name << " scan, " << scans->Width << ", from " << back
            << " units before the page's end";
      }
  munmap(mapped, 2 * page);
}

}  // namespace
}  // namespace getcode::fast
