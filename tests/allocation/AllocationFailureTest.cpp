// Fails the first, second, ... allocation of one conversion (or one walk of
// the C reader), and then every allocation from the first, second, ... on,
// until a conversion meets no failure. Every one must end in "Error:out of memory" or, where the failure
// was survived, in exactly the output of an undisturbed conversion; leaks
// show under the sanitizer build.
#include <boundary/Convert.h>
#include <boundary/ConvertBytes.h>
#include <boundary/Result.h>
#include <stream/ByteStream.h>
#include <stream/UnitStream.h>
#include <expat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "ReaderStreams.h"
#include "status/StatusTable.h"

namespace {

// Allocations still to succeed before one fails; negative: none fails.
long SucceedFor = -1;
bool FailOnward = false;  // once one failed, fail all that follow
bool Injected = false;
std::size_t Allocations = 0;
std::size_t Counted = 0;  // allocations of the last conversion

}  // namespace

void* operator new(std::size_t size) {
  ++Allocations;
  if (SucceedFor == 0 || (Injected && FailOnward)) {
    SucceedFor = -1;
    Injected = true;
    throw std::bad_alloc();
  }
  if (SucceedFor > 0) --SucceedFor;
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
// The replacement pairs malloc with free; the compiler sees only new and free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop
// Arrays too: the library's decoded text is one, and a sanitizer's runtime
// would otherwise take them past the count.
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete[](void* block) noexcept { ::operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept {
  ::operator delete(block);
}

namespace getcode::test {
namespace {

struct Output {
  bool Complete = false;
  std::u16string Units;       // the stream, or the report with its U+0000
  std::size_t FaultLine = 0;  // where the document fails; 0 for no place
  int Status = GETCODE_CONVERTED;
  std::string Reason;

  bool operator==(const Output&) const = default;
};

constexpr std::size_t Room = 1 << 22;

Output Convert(const std::u16string& xml, std::vector<char16_t>& area,
               Route route, long succeedFor, bool onward) {
  std::size_t needed = 0;
  SucceedFor = succeedFor;
  FailOnward = onward;
  Injected = false;
  Allocations = 0;
  GetCodeResult result{};
  result.Size = sizeof result;
  bool complete =
      ConvertWithResult(xml.c_str(), area.data(), area.size(), &result, route);
  SucceedFor = -1;
  FailOnward = false;
  Counted = Allocations;
  needed = result.Needed;
  return {complete, std::u16string(area.data(), needed), result.Location.Line,
          result.Status, ReasonOf(&result)};
}

std::u16string Repeat(std::u16string_view text, std::size_t times) {
  std::u16string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

std::u16string ManyPrefixes() {
  std::u16string xml = u"<r";
  for (char16_t c = u'a'; c <= u'l'; ++c)
    xml += u" xmlns:" + std::u16string(1, c) + u"=\"u\"";
  return xml +
         u"><a:x/><c xmlns:b=\"\"><d xmlns:zz=\"u\" zz:v=\"1\"/></c>"
         u"<e xmlns:a=\"v\" xmlns:m=\"w\"><m:f a:g=\"\"/></e><l:y/></r>";
}

const struct {
  const char* What;
  std::u16string Xml;
} Documents[] = {
    {"empty element with a prefix", u"<q:a/>"},
    {"empty elements declaring prefixes",
     u"<r xmlns:p=\"u\"><p:a xmlns:q=\"v\"/><b xmlns:p=\"\"/></r>"},
    {"more prefixes than the scope lists", ManyPrefixes()},
    {"attributes and xml:space",
     u"<a x=\"1\" y=\"&lt;&#x10000;\" xml:space=\"preserve\"><b z=\"\"> "
     u"</b><c>t</c></a>"},
    {"deep nesting", Repeat(u"<a>", 3000) + u"x" + Repeat(u"</a>", 3000)},
    {"many attributes and declarations",
     u"<r" +
         [] {
           std::u16string attributes;
           for (char16_t c = u'a'; c <= u'z'; ++c)
             attributes += u" xmlns:" + std::u16string(1, c) + u"=\"u\" " +
                           std::u16string(1, c) + u"=\"&#x10000;\"";
           return attributes;
         }() +
         u"><z:e/></r>"},
    {"long text", u"<a>" + std::u16string(100'000, u'x') + u"</a>"},
    // Internal subsets the fast route is to apply itself: defaults copied
    // and normalised, more of them than a start tag usually has, and plain
    // entities in text, values and defaults.
    {"attribute defaults",
     u"<!DOCTYPE r [<!ATTLIST e t NMTOKENS \" a  b \" s (default|preserve) "
     u"\"preserve\" xmlns:p CDATA \"u\" p:x CDATA \"1\" xml:space CDATA "
     u"\"preserve\"><!ATTLIST e t CDATA \"second\" i ID #IMPLIED>"
     u"<!ATTLIST f" +
         [] {
           std::u16string defaults;
           for (char16_t c = u'a'; c <= u'z'; ++c)
             defaults.append(u" ")
                 .append(2, c)
                 .append(u" NMTOKEN \" ")
                 .append(1, c)
                 .append(u" \"");
           return defaults;
         }() +
         u">]><r><e t=\" x  y \"> <p:g/> </e><f/><e/><f xx=\"q\"/></r>"},
    {"plain entities in text and values",
     u"<!DOCTYPE r [" +
         [] {
           std::u16string entities;
           for (char16_t c = u'a'; c <= u'z'; ++c)
             entities.append(u"<!ENTITY ")
                 .append(1, c)
                 .append(u" \"")
                 .append(3, c)
                 .append(u"&#9;&#x10000;\">");
           return entities;
         }() +
         u"<!ENTITY a \"ignored\"><!ATTLIST r d CDATA \"&a;&b;\" t NMTOKENS "
         u"\" &c; &d; \">]><r x=\"&e;&f;\" "
         u"y=\"1&z;\">&a;x&b;<b>&y;</b>&c;</r>"},
    {"entities and attribute defaults",
     u"<!DOCTYPE r [<!ENTITY e \"<b>t</b>\"><!ENTITY % p \"<!ENTITY f "
     u"'v'>\">%p;<!ATTLIST b d CDATA \"&f;x\">]><r>&e;&e;<b/>&f;</r>"},
    {"engine's amplification limit",
     u"<!DOCTYPE a [<!ENTITY e0 \"lol\">" +
         [] {
           std::u16string levels;
           for (char16_t n = u'1'; n <= u'9'; ++n)
             levels += u"<!ENTITY e" + std::u16string(1, n) + u" \"" +
                       Repeat(u"&e" + std::u16string(1, n - 1) + u";", 10) +
                       u"\">";
           return levels;
         }() +
         u"]><a v=\"&e9;\"/>"},
    {"output amplification limit",
     u"<!DOCTYPE r [<!ATTLIST e d CDATA \"" + std::u16string(10'000, u'V') +
         u"\">]><r>" + Repeat(u"<e/>", 900) + u"</r>"},
    {"external entities",
     u"<!DOCTYPE a SYSTEM \"a.dtd\" [<!ENTITY x SYSTEM "
     u"\"x.xml\">]><a>&x;<b>&undeclared;</b></a>"},
    {"error in a later chunk",
     u"<a>" + Repeat(u"<b c=\"d\">text</b>", 4000) + u"</a></z>"},
    {"not well formed", u"<a><b></a>"},
};

// The engine alone allocates at every document; the fast path first adds its
// own allocations, and any failure of them hands the document to the engine.
void Exhaust(Route route, bool onward) {
  std::vector<char16_t> area(Room);
  for (const auto& document : Documents) {
    const Output undisturbed = Convert(document.Xml, area, route, -1, false);
    std::size_t allocations = Counted;
    if (route == Route::EngineOnly) {
      ASSERT_GT(allocations, 0u) << document.What;
    }
    // Exhausted memory is no fault of the document: it has no place.
    const Output outOfMemory = {false,
                                std::u16string(u"Error:out of memory\0", 20), 0,
                                GETCODE_OUT_OF_MEMORY, "out of memory"};
    std::size_t failed = 0;
    for (long k = 0;; ++k) {
      Output output = Convert(document.Xml, area, route, k, onward);
      if (!Injected) {
        EXPECT_EQ(output, undisturbed) << document.What;
        break;
      }
      ++failed;
      EXPECT_TRUE(output == outOfMemory || output == undisturbed)
          << document.What << ": allocation " << k + 1
          << (onward ? " onward" : "") << " failed and gave "
          << std::string(output.Units.begin(),
                         output.Units.begin() +
                             std::min<std::size_t>(output.Units.size(), 80));
    }
    // Every allocation of the undisturbed run was failed once.
    EXPECT_EQ(failed, allocations) << document.What;
  }
}

TEST(AllocationFailure, EachAllocationFailedAlone) {
  Exhaust(Route::EngineOnly, false);
  Exhaust(Route::FastFirst, false);
}

TEST(AllocationFailure, EveryAllocationFromOneOn) {
  Exhaust(Route::EngineOnly, true);
  Exhaust(Route::FastFirst, true);
}

// The fast route's memory does not grow with the line ends, tabs and
// references of one text or value: as many allocations for many of them as
// for ten.
struct Shape {
  const char* What;
  std::u16string Before, Unit, After;
};

void ExpectAllocationsDoNotGrow(const Shape& shape, std::size_t many) {
  std::vector<char16_t> area(Room);
  std::size_t counts[2];
  for (std::size_t i : {0, 1}) {
    const std::u16string xml =
        shape.Before + Repeat(shape.Unit, i ? many : 10) + shape.After;
    EXPECT_TRUE(Convert(xml, area, Route::FastFirst, -1, false).Complete)
        << shape.What;
    counts[i] = Counted;
  }
  EXPECT_EQ(counts[1], counts[0]) << shape.What;
}

TEST(AllocationFailure, FastRouteAllocationsDoNotGrowWithResolvedUnits) {
  const Shape shapes[] = {{"CR in a text", u"<a>", u"\r", u"x</a>"},
                          {"LF in a value", u"<a x=\"", u"\n", u"\"/>"},
                          {"&#9; in a text", u"<a>", u"&#9;", u"x</a>"},
                          {"&amp; in a value", u"<a x=\"", u"&amp;", u"\"/>"}};
  for (const Shape& shape : shapes)
    ExpectAllocationsDoNotGrow(shape, 1'000'000);

  // Entities and defaults, which the fast route applies itself.
  const std::u16string subset =
      u"<!DOCTYPE a [<!ENTITY e \"v\"><!ATTLIST b d CDATA \"w\">]>";
  const Shape subsetShapes[] = {
      {"&e; in a text", subset + u"<a>", u"&e;", u"x</a>"},
      {"&e; in a value", subset + u"<a x=\"", u"&e;", u"\"/>"},
      {"a defaulted element", subset + u"<a>", u"<b/>", u"</a>"}};
  for (const Shape& shape : subsetShapes)
    ExpectAllocationsDoNotGrow(shape, 100'000);
}

// The bytes entry: the decoded text, the system converter's room
// and a copy of bytes that lie in the output area are allocations too.
Output ConvertBytes(const std::string& bytes, std::vector<char16_t>& area,
                    bool inArea, long succeedFor, bool onward) {
  const void* from = bytes.data();
  if (inArea) {
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(area.data()));
    from = area.data();
  }
  GetCodeResult result{};
  result.Size = sizeof result;
  SucceedFor = succeedFor;
  FailOnward = onward;
  Injected = false;
  Allocations = 0;
  bool complete = getcode::ConvertBytes(from, bytes.size(), area.data(),
                                        area.size(), &result);
  SucceedFor = -1;
  FailOnward = false;
  Counted = Allocations;
  return {complete, std::u16string(area.data(), result.Needed),
          result.Location.Line, result.Status, ReasonOf(&result)};
}

TEST(AllocationFailure, BytesEntryEachAllocationAndOnward) {
  const std::string declared = "<?xml version='1.0' encoding='ISO-8859-1'?>";
  const struct {
    const char* What;
    std::string Bytes;
  } files[] = {
      {"UTF-8 with a mark", "\xEF\xBB\xBF<a x='\xC3\xA9'><b>t</b></a>"},
      {"UTF-16LE", std::string("\xFF\xFE<\0a\0/\0>\0", 10)},
      {"ISO-8859-1, through the system converter",
       declared + "<a>" + std::string(3000, '\xE9') + "</a>"},
      {"invalid bytes", "<a>\xFF</a>"},
      {"not well formed", declared + "<a></b>"},
  };
  std::vector<char16_t> area(Room);
  const Output outOfMemory = {false,
                              std::u16string(u"Error:out of memory\0", 20), 0,
                              GETCODE_OUT_OF_MEMORY, "out of memory"};
  for (bool inArea : {false, true}) {
    for (bool onward : {false, true}) {
      for (const auto& file : files) {
        const Output undisturbed =
            ConvertBytes(file.Bytes, area, inArea, -1, false);
        std::size_t allocations = Counted;
        ASSERT_GT(allocations, 0u) << file.What;
        std::size_t failed = 0;
        for (long k = 0;; ++k) {
          Output output = ConvertBytes(file.Bytes, area, inArea, k, onward);
          if (!Injected) {
            EXPECT_EQ(output, undisturbed) << file.What;
            break;
          }
          ++failed;
          EXPECT_TRUE(output == outOfMemory || output == undisturbed)
              << file.What << ": allocation " << k + 1
              << (onward ? " onward" : "") << (inArea ? ", in the area" : "");
        }
        EXPECT_EQ(failed, allocations) << file.What;
      }
    }
  }
}

// A stream, fed in pieces of 7 units or bytes: a failed allocation ends it
// as out of memory or changes nothing, whatever it had delivered before.
void CollectPiece(void* context, const char16_t* units, std::size_t count) {
  static_cast<std::u16string*>(context)->append(units, count);
}

template <class Stream, class Input>
Output ConvertStreamed(const Input& input, long succeedFor, bool onward,
                       bool rereadable) {
  SucceedFor = succeedFor;
  FailOnward = onward;
  Injected = false;
  Allocations = 0;
  std::u16string pieces;
  StreamOutcome outcome;
  {
    Stream stream(CollectPiece, &pieces, rereadable);
    for (std::size_t at = 0; at < input.size(); at += 7)
      stream.Write(
          std::basic_string_view<typename Input::value_type>(input).substr(
              at, 7));
    outcome = stream.Finish();
  }
  SucceedFor = -1;
  FailOnward = false;
  Counted = Allocations;
  GetCodeResult result{};
  result.Size = sizeof result;
  result.Status = outcome.Status;
  result.EngineError = outcome.EngineError;
  bool complete = outcome.Status == GETCODE_CONVERTED;
  return {complete, complete ? pieces : std::u16string(outcome.Report.View()),
          static_cast<std::size_t>(outcome.Where.Line), outcome.Status,
          ReasonOf(&result)};
}

template <class Stream, class Input>
void ExhaustStream(const char* what, const Input& input, bool rereadable) {
  const Output outOfMemory = {false,
                              std::u16string(u"Error:out of memory\0", 20), 0,
                              GETCODE_OUT_OF_MEMORY, "out of memory"};
  for (bool onward : {false, true}) {
    const Output undisturbed =
        ConvertStreamed<Stream>(input, -1, false, rereadable);
    std::size_t allocations = Counted;
    std::size_t failed = 0;
    for (long k = 0;; ++k) {
      Output output = ConvertStreamed<Stream>(input, k, onward, rereadable);
      if (!Injected) {
        EXPECT_EQ(output, undisturbed) << what;
        break;
      }
      ++failed;
      EXPECT_TRUE(output == outOfMemory || output == undisturbed)
          << what << ": allocation " << k + 1 << (onward ? " onward" : "")
          << (rereadable ? ", rereadable" : "");
    }
    EXPECT_EQ(failed, allocations) << what;
  }
}

template <class Stream, class Input>
void ExhaustStream(const char* what, const Input& input) {
  for (bool rereadable : {false, true})
    ExhaustStream<Stream>(what, input, rereadable);
}

TEST(AllocationFailure, StreamsEachAllocationAndOnward) {
  for (const auto& document : Documents)
    ExhaustStream<UnitStream>(document.What, document.Xml);
  ExhaustStream<ByteStream>("UTF-8 bytes",
                            std::string("<a x='\xC3\xA9'><b>t</b></a>"));
  ExhaustStream<ByteStream>(
      "an unknown encoding of a long name",
      "<?xml version='1.0' encoding='x-" + std::string(700, 'n') + "'?><a/>");
  ExhaustStream<ByteStream>(
      "ISO-8859-1 bytes, not well formed",
      std::string("<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</b>"));
}

// The entry points of the table of statuses, each call made with every
// allocation failing.
struct Starved {
  Starved() {
    SucceedFor = 0;
    FailOnward = true;
    Injected = false;
  }
  ~Starved() {
    SucceedFor = -1;
    FailOnward = false;
  }
};

bool GETCODE_CALL StarvedGetCode(const char16_t* xml, char16_t* buffer) {
  Starved starved;
  return getcode::Convert(xml, buffer, SIZE_MAX, nullptr, Route::FastFirst);
}

bool GETCODE_CALL StarvedGetCodeEx(const char16_t* xml, char16_t* buffer,
                                   size_t capacity, size_t* needed) {
  Starved starved;
  return getcode::Convert(xml, buffer, capacity, needed, Route::FastFirst);
}

bool GETCODE_CALL StarvedGetCodeLocated(const char16_t* xml, char16_t* buffer,
                                        size_t capacity, size_t* needed,
                                        GetCodeLocation* where) {
  Starved starved;
  return getcode::Convert(xml, buffer, capacity, needed, Route::FastFirst,
                          where);
}

bool GETCODE_CALL StarvedGetCodeWithResult(const char16_t* xml,
                                           char16_t* buffer, size_t capacity,
                                           GetCodeResult* result) {
  Starved starved;
  return ConvertWithResult(xml, buffer, capacity, result, Route::FastFirst);
}

const char* GETCODE_CALL Reason(const GetCodeResult* result) {
  return ReasonOf(result);
}

void FailStatus(const char* what, const char* detail) {
  ADD_FAILURE() << what << ": " << detail;
}

TEST(AllocationFailure, StatusTableOutOfMemory) {
  // The table names the engine's code for a mismatched tag as a number.
  static_assert(XML_ERROR_TAG_MISMATCH == 7);
  const StatusEntries starved = {StarvedGetCode, StarvedGetCodeEx,
                                 StarvedGetCodeLocated,
                                 StarvedGetCodeWithResult, Reason};
  std::size_t run = 0;
  for (std::size_t i = 0; i < StatusCaseCount; ++i) {
    if (!StatusCases[i].NeedsNoMemory) continue;
    SCOPED_TRACE(StatusCases[i].What);
    CheckStatusCase(&starved, &StatusCases[i], FailStatus);
    EXPECT_TRUE(Injected) << "no allocation was failed";
    ++run;
  }
  EXPECT_EQ(run, 1u);
}


// The C reader over the C++ one: each of its allocations failed alone, and
// every one from one on. A walk ends in GETCODE_READ_OUT_OF_MEMORY after
// the records it read undisturbed, or reads as undisturbed; once out of
// memory it stays so, and no exception leaves the interface.
struct Step {
  int Status;
  GetCodeRecord Record;
  bool operator==(const Step& other) const {
    return Status == other.Status && Record.Kind == other.Record.Kind &&
           Record.Depth == other.Record.Depth &&
           Record.Offset == other.Record.Offset &&
           Record.Name == other.Record.Name &&
           Record.NameLength == other.Record.NameLength &&
           Record.Value == other.Record.Value &&
           Record.ValueLength == other.Record.ValueLength;
  }
};

// The steps of one walk, into `steps`, whose room is reserved beforehand:
// the test allocates nothing while allocations are counted.
void ReadThroughC(std::u16string_view stream, long succeedFor, bool onward,
                  std::vector<Step>& steps) {
  steps.clear();
  SucceedFor = succeedFor;
  FailOnward = onward;
  Injected = false;
  Allocations = 0;
  GetCodeReader* reader = GetCodeReaderCreate(stream.data(), stream.size());
  if (!reader) {
    steps.push_back({GETCODE_READ_OUT_OF_MEMORY, {}});
  } else {
    Step step{};
    do {
      step.Status = GetCodeReaderNext(reader, &step.Record);
      if (steps.size() < steps.capacity()) steps.push_back(step);
    } while (step.Status == GETCODE_READ_RECORD);
    if (step.Status == GETCODE_READ_OUT_OF_MEMORY) {
      Step again{};
      again.Status = GetCodeReaderNext(reader, &again.Record);
      EXPECT_TRUE(again == step) << "out of memory once, out of memory after";
      EXPECT_STREQ(GetCodeReaderMessage(reader), "out of memory");
    }
    GetCodeReaderFree(reader);
  }
  SucceedFor = -1;
  FailOnward = false;
  Counted = Allocations;
}

TEST(AllocationFailure, ReaderEachAllocationAndOnward) {
  std::u16string deep = Repeat(u"N000001e", 5000) + Repeat(u"D", 5000);
  const struct {
    const char* What;
    std::u16string Stream;
  } streams[] = {
      {"forking", getcode::bench::ForkingStream(2, 10)},
      {"ambiguous", getcode::bench::AmbiguousStream(1'100'000)},
      {"deep", deep},
      {"deep and cut", deep.substr(0, deep.size() - 1)},
      {"unknown tag", u"N000001aX"},
  };
  for (bool onward : {false, true}) {
    for (const auto& stream : streams) {
      std::vector<Step> undisturbed;
      undisturbed.reserve(stream.Stream.size() + 2);
      ReadThroughC(stream.Stream, -1, false, undisturbed);
      const std::size_t allocations = Counted;
      ASSERT_GT(allocations, 0u) << stream.What;
      std::vector<Step> steps;
      steps.reserve(undisturbed.size() + 1);
      std::size_t failed = 0;
      for (long k = 0;; ++k) {
        ReadThroughC(stream.Stream, k, onward, steps);
        if (!Injected) {
          EXPECT_TRUE(steps == undisturbed) << stream.What;
          break;
        }
        ++failed;
        const std::size_t read = steps.size() - 1;
        bool asUndisturbed = steps == undisturbed;
        bool cut = steps.back().Status == GETCODE_READ_OUT_OF_MEMORY &&
                   read <= undisturbed.size() &&
                   std::equal(steps.begin(), steps.begin() + read,
                              undisturbed.begin());
        EXPECT_TRUE(asUndisturbed || cut)
            << stream.What << ": allocation " << k + 1
            << (onward ? " onward" : "") << " failed; " << read
            << " records, then status " << steps.back().Status;
      }
      EXPECT_EQ(failed, allocations) << stream.What;
    }
  }
}

}  // namespace
}  // namespace getcode::test
