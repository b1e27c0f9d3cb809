#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Conversion.h"

namespace getcode::test {
namespace {

using namespace std::string_view_literals;

constexpr char16_t Untouched = u'~';
constexpr std::u16string_view TooSmall = u"Error:output area too small\0"sv;

struct Bounded {
  bool Complete;
  std::size_t Needed;
  std::u16string Area;  // the whole area, guard units included
};

Bounded ConvertInto(std::u16string_view xml, std::size_t capacity) {
  std::u16string text(xml);
  Bounded result{false, 0, std::u16string(capacity + 16, Untouched)};
  result.Complete =
      GetCodeEx(text.c_str(), result.Area.data(), capacity, &result.Needed);
  return result;
}

std::size_t StreamLength(std::u16string_view xml) {
  return Convert(xml).Needed;
}

TEST(BoundedOutput, ExactCapacityHoldsTheWholeStream) {
  std::u16string_view xml = u"<a x=\"1\"><b>hi</b><c/></a>";
  std::u16string_view stream =
      u"N000001aA000001x0000011N000001bT000002hiDN000001cDD";
  Bounded exact = ConvertInto(xml, stream.size());
  EXPECT_TRUE(exact.Complete);
  EXPECT_EQ(exact.Needed, stream.size());
  EXPECT_EQ(exact.Area.substr(0, stream.size()), stream);
  EXPECT_EQ(exact.Area.substr(stream.size()), std::u16string(16, Untouched));
}

TEST(BoundedOutput, OneShortGivesTheShortReportAndTheFullSize) {
  std::u16string xml = u"<root>" + std::u16string(100, u'x') + u"</root>";
  std::size_t length = StreamLength(xml);
  Bounded shortBy1 = ConvertInto(xml, length - 1);
  EXPECT_FALSE(shortBy1.Complete);
  EXPECT_EQ(shortBy1.Needed, length);
  EXPECT_EQ(shortBy1.Area.substr(0, TooSmall.size()), TooSmall);
  EXPECT_EQ(shortBy1.Area.substr(length - 1), std::u16string(16, Untouched));
}

TEST(BoundedOutput, ZeroCapacityOnlyMeasures) {
  std::size_t needed = 0;
  EXPECT_FALSE(GetCodeEx(u"<a>text</a>", nullptr, 0, &needed));
  EXPECT_EQ(needed, 20u);
  EXPECT_FALSE(GetCodeEx(u"<a>", nullptr, 0, &needed));
  EXPECT_EQ(needed, StreamLength(u"<a>"));
  EXPECT_EQ(needed, u"Error:no element found\r\nLine: 1\r\n<a>"sv.size() + 1);
  EXPECT_FALSE(GetCodeEx(u"<a/>", nullptr, 0, nullptr));
}

TEST(BoundedOutput, NullBufferForGetCodeWritesNothing) {
  EXPECT_FALSE(GetCode(u"<a/>", nullptr));
}

// One call of an entry that takes a Capacity, into an area of Untouched
// units with guard units after it.
struct Call {
  bool Ok = false;
  int Status = -1;  // GetCodeResult's; -1 for the entries that give none
  std::size_t Needed = 0;
  GetCodeLocation Location{9, 9, 9};  // left so by GetCodeEx
  std::u16string Area;
};

// A document as text for the text entries (null for a null text) and as
// bytes for the bytes entry (null for null bytes).
struct Input {
  const char16_t* Text;
  const char* Bytes;
  std::size_t Length;
};

using Entry = void (*)(const Input& in, std::size_t capacity, Call& call);

const struct {
  const char* Name;
  bool TakesBytes;
  Entry Run;
} Entries[] = {
    {"GetCodeEx", false,
     [](const Input& in, std::size_t capacity, Call& call) {
       call.Ok = GetCodeEx(in.Text, call.Area.data(), capacity, &call.Needed);
     }},
    {"GetCodeLocated", false,
     [](const Input& in, std::size_t capacity, Call& call) {
       call.Ok = GetCodeLocated(in.Text, call.Area.data(), capacity,
                                &call.Needed, &call.Location);
     }},
    {"GetCodeWithResult", false,
     [](const Input& in, std::size_t capacity, Call& call) {
       GetCodeResult result{};
       result.Size = sizeof result;
       call.Ok =
           GetCodeWithResult(in.Text, call.Area.data(), capacity, &result);
       call.Status = result.Status;
       call.Needed = result.Needed;
       call.Location = result.Location;
     }},
    {"GetCodeFromBytes", true,
     [](const Input& in, std::size_t capacity, Call& call) {
       GetCodeResult result{};
       result.Size = sizeof result;
       call.Ok = GetCodeFromBytes(in.Bytes, in.Length, call.Area.data(),
                                  capacity, &result);
       call.Status = result.Status;
       call.Needed = result.Needed;
       call.Location = result.Location;
     }},
};

constexpr std::size_t GuardUnits = 16;

Call CallInto(Entry entry, const Input& in, std::size_t capacity) {
  Call call;
  call.Area.assign(capacity + GuardUnits, Untouched);
  entry(in, capacity, call);
  return call;
}

// The call and its area up to the last unit it touched.
std::string Shown(const Call& call) {
  std::size_t touched = call.Area.find_last_not_of(Untouched) + 1;
  return (call.Ok ? "true, " : "false, ") + std::to_string(call.Needed) +
         " needed, status " + std::to_string(call.Status) + ", area " +
         Printable(std::u16string_view(call.Area).substr(0, touched));
}

// Why a failed call's area breaks the contract, or nothing: it must hold
// `report` (with its U+0000), else "Error:output area too small" when that
// fits, else U+0000 first; then U+0000 over the units the call wrote, the
// first `written` at most (exactly those, when `exact`), then only units it
// never touched.
std::string AreaFault(const Call& call, std::u16string_view report,
                      std::size_t capacity, std::size_t written, bool exact) {
  if (report.size() > capacity) report = TooSmall;
  if (report.size() > capacity) report = capacity > 0 ? u"\0"sv : u""sv;
  if (call.Area.compare(0, report.size(), report) != 0)
    return "does not start with " + Printable(report);
  std::size_t at = report.size();
  while (at < capacity && call.Area[at] == u'\0') ++at;
  std::size_t cleared = at;
  while (at < call.Area.size() && call.Area[at] == Untouched) ++at;
  if (at < call.Area.size())
    return "unit " + std::to_string(at) + " is left of a stream";
  written = std::max(written, report.size());
  if (exact ? cleared != written : cleared > written)
    return "cleared up to " + std::to_string(cleared) + ", wrote " +
           std::to_string(written);
  return {};
}

std::string Repeated(std::string_view text, int times) {
  std::string all;
  while (times-- > 0) all += text;
  return all;
}

std::u16string Repeated(std::u16string_view text, int times) {
  std::u16string all;
  while (times-- > 0) all += text;
  return all;
}

// Documents that fail, or convert to more than small areas hold, as text and
// as the same bytes, with the stream each writes before it fails (all of it
// for one that converts; an element's name comes before the check of its
// prefix); those that fail in their bytes write none.
struct Document {
  const char* What;
  std::string Bytes;
  std::u16string Before;
  bool BytesOnly = false;
};

const Document Documents[] = {
    {"fails after a short stream", "<a><b></a>", u"N000001aN000001b"},
    {"converts, longer than small areas", "<abc><def/><ghi/></abc>",
     u"N000003abcN000003defDN000003ghiDD"},
    {"converts, start tags with attributes across the area's end",
     "<r a='1' bc='&amp;x'><e f='' g='vw'/></r>",
     u"N000001rA000001a0000011A000002bc000002&x"
     u"N000001eA000001f000000A000001g000002vwDD"},
    {"fails after a stream longer than its report",
     "<r>" + Repeated("<a x='1'/>", 10) + "</s>",
     u"N000001r" + Repeated(u"N000001aA000001x0000011D", 10)},
    {"fails at the end of a long line",
     "<r><p:a xmlns:p='u'>text</p:a>" + Repeated("<b/>", 6) + "<c:d/></r>",
     u"N000001rN000003p:aA000007xmlns:p000001uT000004textD" +
         Repeated(u"N000001bD", 6) + u"N000003c:d"},
    {"bytes that do not decode", "<a><b/><b/>\xFF</a>", u"", true},
    {"unknown encoding with a long name",
     "<?xml version='1.0' encoding='x-" + Repeated("n", 100) + "'?><a/>", u"",
     true},
};

// Whenever an entry that takes a Capacity returns false, its area holds the
// whole report, or the short one, or begins with U+0000, and no unit of a
// stream is left anywhere in it; every entry leaves the same area, and none
// writes past Capacity.
TEST(BoundedOutput, FailedCallsLeaveOnlyTheReport) {
  for (const auto& document : Documents) {
    std::u16string text(document.Bytes.begin(), document.Bytes.end());
    Input in{text.c_str(), document.Bytes.data(), document.Bytes.size()};
    for (const auto& entry : Entries) {
      if (document.BytesOnly && !entry.TakesBytes) continue;
      Call ample = CallInto(entry.Run, in, 4096);
      std::u16string_view whole(ample.Area.data(), ample.Needed);
      std::u16string_view report = ample.Ok ? TooSmall : whole;
      for (std::size_t capacity = 0; capacity <= 300; ++capacity) {
        Call call = CallInto(entry.Run, in, capacity);
        SCOPED_TRACE(std::string(entry.Name) + ", capacity " +
                     std::to_string(capacity) + ", " + document.What + ": " +
                     Printable(text) + "\n  ample: " + Shown(ample) +
                     "\n  this:  " + Shown(call));
        EXPECT_EQ(call.Needed, ample.Needed);
        EXPECT_EQ(call.Ok, ample.Ok && capacity >= ample.Needed);
        if (call.Ok) {
          EXPECT_EQ(call.Area.substr(0, call.Needed), whole);
          EXPECT_EQ(call.Area.substr(call.Needed),
                    std::u16string(call.Area.size() - call.Needed, Untouched));
        } else {
          // What the call wrote: the stream up to the failure, as far as it
          // fits; a report of the bytes, written in pieces, may have left
          // fewer units of itself than fit.
          std::size_t wrote =
              document.BytesOnly ? whole.size() : document.Before.size();
          EXPECT_EQ(AreaFault(call, report, capacity, std::min(capacity, wrote),
                              !document.BytesOnly),
                    "");
        }
        EXPECT_EQ(call.Area.substr(capacity),
                  std::u16string(GuardUnits, Untouched));
        if (!document.BytesOnly && &entry != &Entries[0]) {
          Call first = CallInto(Entries[0].Run, in, capacity);
          EXPECT_EQ(call.Area, first.Area)
              << Entries[0].Name << ": " << Shown(first);
        }
      }
    }
  }
}

// A null text is an empty text in every respect, and null bytes empty
// bytes: the same result, Needed, Location and area, whatever the room.
TEST(BoundedOutput, NullIsEmpty) {
  const Input null{nullptr, nullptr, 0};
  const Input empty{u"", "", 0};
  for (const auto& entry : Entries) {
    for (std::size_t capacity = 0; capacity <= 60; ++capacity) {
      Call fromNull = CallInto(entry.Run, null, capacity);
      Call fromEmpty = CallInto(entry.Run, empty, capacity);
      SCOPED_TRACE(std::string(entry.Name) + ", capacity " +
                   std::to_string(capacity) + "\n  null:  " + Shown(fromNull) +
                   "\n  empty: " + Shown(fromEmpty));
      EXPECT_FALSE(fromNull.Ok);
      EXPECT_EQ(fromNull.Ok, fromEmpty.Ok);
      EXPECT_EQ(fromNull.Status, fromEmpty.Status);
      EXPECT_EQ(fromNull.Needed, fromEmpty.Needed);
      EXPECT_EQ(fromNull.Location.Line, fromEmpty.Location.Line);
      EXPECT_EQ(fromNull.Location.Column, fromEmpty.Location.Column);
      EXPECT_EQ(fromNull.Location.Offset, fromEmpty.Location.Offset);
      EXPECT_EQ(fromNull.Area, fromEmpty.Area);
    }
  }
  std::u16string fromNull(64, Untouched), fromEmpty(64, Untouched);
  EXPECT_EQ(GetCode(nullptr, fromNull.data()), GetCode(u"", fromEmpty.data()));
  EXPECT_EQ(fromNull, fromEmpty);
}

}  // namespace
}  // namespace getcode::test
