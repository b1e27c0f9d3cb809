// The reader's search over prefix widths against every reading followed one
// by one: on random streams with a few forking prefixes, broken or not, the
// reader must give the records, fault and offset that the rule picks from
// the complete list of readings. Also the streams that once made it slow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <getcode_reader.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ReaderStreams.h"

namespace {

using getcode::reader_detail::Choice;
using getcode::reader_detail::Describe;
using getcode::reader_detail::FaultKind;
using getcode::reader_detail::MaxReadings;
using getcode::reader_detail::StepEnd;
using getcode::reader_detail::Walk;
using getcode::reader_detail::WalkState;

struct Seen {
  char Tag;
  std::size_t Offset;
  std::size_t Depth;
  std::size_t End;  // where the record's last field ends
  bool operator==(const Seen&) const = default;
};

// One reading to its end: the widths it took, its records, its fault.
struct Reading {
  std::vector<Choice> Choices;
  std::vector<Seen> Records;
  std::optional<std::pair<std::size_t, FaultKind>> Fault;
};

// Every reading of the stream, each followed on its own.
void FollowAll(const Walk& walk, WalkState state, Reading reading,
               std::vector<Reading>& all) {
  for (;;) {
    if (walk.Finished(state)) return all.push_back(std::move(reading));
    const bool value = state.ValueNext;
    const std::size_t at = state.Pos;
    getcode::CodeRecord record{};
    auto step = walk.Step(state, &record, 0);
    if (step.End == StepEnd::Fault) {
      if (value) reading.Records.pop_back();  // an attribute without value
      reading.Fault = {step.At, step.Kind};
      return all.push_back(std::move(reading));
    }
    if (step.End == StepEnd::Fork) {
      std::size_t widths[MaxReadings];
      std::size_t count = walk.Widths(step.At, widths);
      for (std::size_t i = 0; i < count; ++i) {
        Reading wider = reading;
        WalkState next = state;
        wider.Choices.push_back({step.At, widths[i]});
        auto taken = walk.Step(next, &record, widths[i]);
        if (taken.End == StepEnd::Fault) {
          if (value) wider.Records.pop_back();
          wider.Fault = {taken.At, taken.Kind};
          all.push_back(std::move(wider));
          continue;
        }
        if (value)
          wider.Records.back().End = next.Pos;
        else
          wider.Records.push_back({"NATD"[static_cast<int>(record.Kind)], at,
                                   record.Depth, next.Pos});
        FollowAll(walk, next, std::move(wider), all);
      }
      return;
    }
    if (value)
      reading.Records.back().End = state.Pos;
    else
      reading.Records.push_back(
          {"NATD"[static_cast<int>(record.Kind)], at, record.Depth, state.Pos});
  }
}

bool Narrower(const Reading& a, const Reading& b) {
  return getcode::reader_detail::Narrower(a.Choices, b.Choices);
}

// Where two readings first took different widths.
std::size_t Split(const Reading& a, const Reading& b) {
  auto [x, y] = std::mismatch(a.Choices.begin(), a.Choices.end(),
                              b.Choices.begin(), b.Choices.end());
  return x != a.Choices.end() ? x->At : y->At;
}

struct Outcome {
  std::vector<Seen> Records;
  std::optional<std::size_t> FaultAt;
  bool Ambiguous = false;
  std::string Message;
  bool operator==(const Outcome&) const = default;
};

// What the rule picks from the complete list.
Outcome Expected(std::u16string_view stream) {
  Walk walk(stream);
  std::vector<Reading> all;
  FollowAll(walk, WalkState{}, Reading{}, all);
  std::vector<const Reading*> valid;
  for (const Reading& reading : all)
    if (!reading.Fault) valid.push_back(&reading);
  Outcome outcome;
  if (valid.size() == 1) {
    outcome.Records = valid[0]->Records;
  } else if (valid.size() > 1) {
    std::size_t split = getcode::reader_detail::Nowhere;
    for (const Reading* other : valid)
      if (other != valid[0]) split = std::min(split, Split(*valid[0], *other));
    for (const Seen& seen : valid[0]->Records)
      if (seen.End <= split) outcome.Records.push_back(seen);
    outcome.FaultAt = split;
    outcome.Ambiguous = true;
    outcome.Message = Describe(FaultKind::Ambiguous);
  } else {
    const Reading* worst = &all[0];
    for (const Reading& reading : all)
      if (reading.Fault->first > worst->Fault->first ||
          (reading.Fault->first == worst->Fault->first &&
           Narrower(reading, *worst)))
        worst = &reading;
    outcome.Records = worst->Records;
    outcome.FaultAt = worst->Fault->first;
    outcome.Message = Describe(worst->Fault->second);
  }
  return outcome;
}

Outcome Read(std::u16string_view stream) {
  Outcome outcome;
  getcode::CodeReader reader(stream);
  while (auto record = reader.Next()) {
    outcome.Records.push_back({"NATD"[static_cast<int>(record->Kind)],
                               record -> Offset, record -> Depth,
                               reader.Offset()});
  }
  if (const auto& fault = reader.Fault()) {
    outcome.FaultAt = fault->Offset;
    outcome.Ambiguous = fault->Ambiguous;
    // Without the details some faults add.
    outcome.Message = fault->Message.substr(
        0,
        std::min(fault->Message.size(), fault->Message.find_first_of("('U")));
    while (!outcome.Message.empty() && outcome.Message.back() == ' ')
      outcome.Message.pop_back();
  }
  return outcome;
}

std::string Trim(std::string message) {
  message = message.substr(0, message.find_first_of("('U"));
  while (!message.empty() && message.back() == ' ') message.pop_back();
  return message;
}

std::u16string Ascii(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

std::u16string Field(std::size_t length, char16_t unit) {
  std::string digits = std::to_string(length);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return Ascii(digits) + std::u16string(length, unit);
}

// Random streams of small records and texts of a million units whose
// six-digit reading holds records of their own, so that readings part, meet
// at one depth or at different ones, or fail; then mutated.
class StreamMaker {
 public:
  explicit StreamMaker(unsigned seed) : Random(seed) {}

  std::u16string Make() {
    std::u16string stream = u"N000001r";
    int open = 1;
    const int pieces = Pick(1, 4);
    for (int i = 0; i < pieces; ++i) {
      if (Pick(0, 2) == 0) {
        stream += Small();
      } else {
        auto [text, deeper] = Million();
        stream += u"N000001tT1000000" + text + u"D";
        open += Pick(0, 1) ? deeper : 0;
      }
    }
    stream += Small();
    stream.append(std::max(0, open + Pick(-1, 1)), u'D');
    if (Pick(0, 3) == 0) Mutate(stream);
    return stream;
  }

 private:
  int Pick(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(Random);
  }

  std::u16string Small() {
    switch (Pick(0, 3)) {
      case 0:
        return u"N000001zD";
      case 1:
        return u"N000001aA000001x000001yD";
      case 2:
        return u"N000001bT000003123D";
      default:
        return u"";
    }
  }

  // A text of exactly 1,000,000 units; read with six digits, its first
  // 99,999 units end the text and the rest is read as records, which leave
  // `deeper` more elements open.
  std::pair<std::u16string, int> Million() {
    std::u16string text(99'999, u'x');
    int deeper = 0;
    switch (Pick(0, 3)) {
      case 0: {  // ends <t>, opens elements, then fills
        text += u"D";
        deeper = Pick(0, 3);
        for (int i = 0; i < deeper; ++i) text += u"N000001x";
        deeper -= 1;
        break;
      }
      case 1:  // ends <t> and opens <b>, whose text runs to the end
        text += u"DN000001bT";
        text += Field(1'000'000 - text.size() - 6, u'y');
        return {text, -1};
      case 2:  // a digit text that forks again inside
        text += u"DN000001cT";
        text += Ascii(std::to_string(Pick(1, 9)));
        break;
      default:  // nothing that reads as records
        break;
    }
    while (text.size() + 18 <= 1'000'000 && Pick(0, 99'999) != 0)
      text += u"N000001zD";
    text.resize(1'000'000, u'z');
    return {text, deeper};
  }

  void Mutate(std::u16string& stream) {
    static constexpr char16_t Units[] = u"NATD0123456789x";
    std::size_t at = std::uniform_int_distribution<std::size_t>(
        0, stream.size() - 1)(Random);
    switch (Pick(0, 2)) {
      case 0:
        stream[at] = Units[Pick(0, 14)];
        break;
      case 1:
        stream.resize(at);
        break;
      default:
        stream += Units[Pick(0, 14)];
    }
  }

  std::mt19937 Random;
};

TEST(ReadingSearch, AgreesWithEveryReadingFollowedOnItsOwn) {
  int valid = 0, ambiguous = 0, broken = 0;
  for (unsigned seed = 1; seed <= 400; ++seed) {
    std::u16string stream = StreamMaker(seed).Make();
    if (stream.empty()) continue;
    Outcome expected = Expected(stream);
    Outcome got = Read(stream);
    expected.Message = Trim(expected.Message);
    ASSERT_EQ(got.FaultAt, expected.FaultAt) << "seed " << seed;
    ASSERT_EQ(got.Ambiguous, expected.Ambiguous) << "seed " << seed;
    ASSERT_EQ(got.Message, expected.Message) << "seed " << seed;
    ASSERT_TRUE(got.Records == expected.Records)
        << "seed " << seed << ": " << got.Records.size() << " records, "
        << expected.Records.size() << " expected";
    (expected.Ambiguous ? ambiguous : expected.FaultAt ? broken : valid) += 1;
  }
  // The streams reach every outcome.
  EXPECT_GT(valid, 40) << ambiguous << " ambiguous, " << broken << " broken";
  EXPECT_GT(ambiguous, 40);
  EXPECT_GT(broken, 40);
}

// Streams that took minutes or hours when every reading was followed: each
// is read here in about the time of a fork-free stream of its length.
TEST(ReadingSearch, ReadsStreamsWhoseReadingsStayApart) {
  using namespace getcode::bench;
  const std::u16string forks = ForkingStream(12, 1'000);
  getcode::CodeReader reader(forks);
  std::size_t records = 0, deepest = 0;
  while (auto record = reader.Next()) {
    ++records;
    deepest = std::max(deepest, record->Depth);
  }
  EXPECT_TRUE(reader.Finished());
  EXPECT_FALSE(reader.Fault());
  // The valid reading takes six digits: each fork leaves 2^i elements open.
  EXPECT_EQ(deepest, 2 + (std::size_t{1} << 12));

  EXPECT_FALSE(getcode::CheckCodeStream(NumericStream(8)));

  auto fault = getcode::CheckCodeStream(AmbiguousStream(3'000'000));
  ASSERT_TRUE(fault);
  EXPECT_TRUE(fault->Ambiguous);
  EXPECT_EQ(fault->Offset, 17u);
}

}  // namespace
