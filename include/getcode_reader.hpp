// getcode_reader.hpp: reads a code stream back, record by record.
//
// Header-only C++20. CodeReader walks a stream in one pass and hands out views
// into it (nothing is copied); it checks the structure as it goes and stops at
// the first fault, which it reports with the unit offset where it was found.
//
//   getcode::CodeReader reader(stream);
//   while (auto record = reader.Next()) { ... }
//   if (reader.Fault()) { ... reader.Fault()->Offset ... }
//
// The view must hold exactly one stream, as GetCodeEx measures it: the walk
// ends after the "D" that closes the first "N", and any unit after that "D" is
// a fault.
//
// Width of long length prefixes. A prefix is six digits, or more for a field
// of 1,000,000 units or more, and nothing marks its width. So a prefix has a
// second reading only when it starts with a digit other than "0", the unit
// after its six digits is a digit too, and the seven-digit field fits in the
// stream; each further digit that follows, as long as the field still fits,
// is one more reading. Each wider reading is a field of 1,000,000 units or
// more, and only a field of at least 100,000 units that starts with a digit,
// or a wide one, has such a prefix.
//
// The rule: a stream is valid when exactly one choice of a reading for each
// such prefix makes the whole of it a valid stream; the reader takes that
// choice. When more than one choice does, the stream is ambiguous: it is what
// two documents give (a text of a million units can hold what six digits read
// as the next records, see README.md). The reader then yields the records
// that every valid reading shares and stops with a fault marked Ambiguous at
// the prefix where valid readings first split; it never picks one. When no
// choice makes a valid stream, it reports the fault that lies furthest into
// the stream, and of two at one offset the one reached with narrower
// prefixes.
//
// Cost: each unit of the stream is stepped over at most a fixed number of
// times, whatever the stream holds; beyond the stream the reader keeps
// O(depth), plus what readings of forking prefixes keep while they are apart.
// A prefix with one reading is read at once, so a stream without a field of
// 100,000 units or more is read in one pass. At a prefix with several
// readings the reader searches ahead: all readings that have reached one
// offset, with what the innermost element has had, form one group whatever
// their depths (a step reads the same record for all of them and shifts
// their depths alike; only the lowest can close the document element).
// Groups wait in a heap by offset and are merged before one steps, so each
// of the four states at an offset is stepped at most once, in O(1). The
// search ends at the end of the stream, or where one reading is left past
// every failed one; the reader goes on along that reading and the next
// search starts past it, so no stretch is searched twice. On top of the
// steps: a heap operation, O(log g) for g groups waiting, where readings part
// or take turns, and where readings meet a pass over their depths (one entry
// per depth) and the widths they took; a wide reading skips 1,000,000 units
// or more, so these are few. bench/reader_complexity.cpp holds the bound
// against fork-free streams of the same length.
#ifndef GETCODE_READER_HPP
#define GETCODE_READER_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace getcode {

enum class RecordKind { ElementStart, Attribute, Text, ElementEnd };

// One record. Name is the element's name (ElementStart, ElementEnd) or the
// attribute's; Value is the attribute's value or the text. Views point into
// the stream given to the reader.
struct CodeRecord {
  RecordKind Kind;
  std::size_t Offset;  // of the record's tag
  std::size_t Depth;   // 1 for the document element and its own records
  std::u16string_view Name;
  std::u16string_view Value;
};

struct CodeFault {
  std::size_t Offset;
  std::string Message;
  // The stream has more than one valid reading; Offset is the length prefix
  // where they split.
  bool Ambiguous = false;
};

namespace reader_detail {

enum class FaultKind {
  None,
  EmptyStream,
  UnknownTag,
  PrefixNotDigits,
  PrefixPastEnd,
  FieldPastEnd,
  EndWithoutStart,
  AttributeOutsideElement,
  AttributeAfterContent,
  TextOutsideElement,
  TextBesideChildren,
  SecondText,
  ElementBesideText,
  UnclosedElement,
  DataAfterEnd,
  Ambiguous,
};

inline std::string Describe(FaultKind kind) {
  switch (kind) {
    case FaultKind::None:
      return "no fault";
    case FaultKind::EmptyStream:
      return "empty stream: expected an element start 'N'";
    case FaultKind::UnknownTag:
      return "unknown record tag";
    case FaultKind::PrefixNotDigits:
      return "length prefix is not six digits";
    case FaultKind::PrefixPastEnd:
      return "length prefix runs past the end of the stream";
    case FaultKind::FieldPastEnd:
      return "field runs past the end of the stream";
    case FaultKind::EndWithoutStart:
      return "element end 'D' without an element start";
    case FaultKind::AttributeOutsideElement:
      return "attribute 'A' outside any element";
    case FaultKind::AttributeAfterContent:
      return "attribute 'A' after the element's content";
    case FaultKind::TextOutsideElement:
      return "text 'T' outside any element";
    case FaultKind::TextBesideChildren:
      return "text 'T' beside child elements";
    case FaultKind::SecondText:
      return "second text 'T' in one element";
    case FaultKind::ElementBesideText:
      return "element start 'N' beside a text record";
    case FaultKind::UnclosedElement:
      return "element not closed at the end of the stream";
    case FaultKind::DataAfterEnd:
      return "data after the end of the stream";
    case FaultKind::Ambiguous:
      return "ambiguous length prefix: readings of different widths give "
             "valid streams";
  }
  return "unknown fault";
}

// What the innermost open element has had so far.
enum class Phase : std::uint8_t { Attributes, Children, Text };

// Everything the structure check needs: two readings in the same state read
// the rest of the stream alike.
struct WalkState {
  std::size_t Pos = 0;
  std::size_t Depth = 0;
  Phase Innermost = Phase::Attributes;
  bool ValueNext = false;  // an attribute's name is read, its value is next
  bool operator==(const WalkState&) const = default;
};

constexpr std::size_t MinPrefixDigits = 6;
// 19 digits always fit 64 bits; no stream is that long anyway.
constexpr std::size_t MaxPrefixDigits = 19;
constexpr std::size_t MaxReadings = MaxPrefixDigits - MinPrefixDigits + 1;
constexpr std::size_t Nowhere = static_cast<std::size_t>(-1);

inline bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// The width taken at a prefix that has several readings.
struct Choice {
  std::size_t At;  // offset of the prefix
  std::size_t Width;
  bool operator==(const Choice&) const = default;
};

enum class StepEnd { Read, Fork, Fault };

struct StepResult {
  StepEnd End = StepEnd::Read;
  std::size_t At = 0;  // the fault's offset, or the prefix that forks
  FaultKind Kind = FaultKind::None;
};

// The structure check, one field at a time, shared by the reader and the
// readings it follows side by side.
class Walk {
 public:
  explicit Walk(std::u16string_view stream) : Stream(stream) {}

  bool Finished(const WalkState& state) const {
    return state.Depth == 0 && state.Pos > 0;
  }

  // The readings of a prefix that forks, narrowest first; returns how many.
  std::size_t Widths(std::size_t at, std::size_t* widths) const {
    std::size_t available = Stream.size() - at;
    std::uint64_t length = SixDigits(at);
    std::size_t count = 0;
    widths[count++] = MinPrefixDigits;
    for (std::size_t width = MinPrefixDigits + 1;
         width <= MaxPrefixDigits && width <= available; ++width) {
      char16_t unit = Stream[at + width - 1];
      if (!IsDigit(unit)) break;
      length = length * 10 + (unit - u'0');
      if (length > available - width) break;  // wider only grows
      widths[count++] = width;
    }
    return count;
  }

  // Reads one record, or the value after an attribute's name, at state.Pos
  // into record (when not null) and advances. A field whose prefix has
  // several readings is read with `width` digits; with width 0 the step ends
  // in Fork at the prefix and leaves state as it was.
  StepResult Step(WalkState& state, CodeRecord* record,
                  std::size_t width) const {
    std::size_t at = state.Pos;
    std::u16string_view field;
    std::size_t end = 0;
    if (state.ValueNext) {
      StepResult read = ReadField(at, width, field, end);
      if (read.End != StepEnd::Read) return read;
      state.Pos = end;
      state.ValueNext = false;
      if (record) record->Value = field;
      return read;
    }
    if (at >= Stream.size())
      return Fail(at == 0 ? FaultKind::EmptyStream : FaultKind::UnclosedElement,
                  at);
    CodeRecord read{RecordKind::ElementStart, at, state.Depth, {}, {}};
    switch (Stream[at]) {
      case u'N': {
        if (state.Depth > 0 && state.Innermost == Phase::Text)
          return Fail(FaultKind::ElementBesideText, at);
        StepResult result = ReadField(at + 1, width, read.Name, end);
        if (result.End != StepEnd::Read) return result;
        ++state.Depth;
        state.Innermost = Phase::Attributes;
        read.Depth = state.Depth;
        break;
      }
      case u'A': {
        if (state.Depth == 0)
          return Fail(FaultKind::AttributeOutsideElement, at);
        if (state.Innermost != Phase::Attributes)
          return Fail(FaultKind::AttributeAfterContent, at);
        StepResult result = ReadField(at + 1, width, read.Name, end);
        if (result.End != StepEnd::Read) return result;
        read.Kind = RecordKind::Attribute;
        state.ValueNext = true;
        break;
      }
      case u'T': {
        if (state.Depth == 0) return Fail(FaultKind::TextOutsideElement, at);
        if (state.Innermost == Phase::Children)
          return Fail(FaultKind::TextBesideChildren, at);
        if (state.Innermost == Phase::Text)
          return Fail(FaultKind::SecondText, at);
        StepResult result = ReadField(at + 1, width, read.Value, end);
        if (result.End != StepEnd::Read) return result;
        read.Kind = RecordKind::Text;
        state.Innermost = Phase::Text;
        break;
      }
      case u'D':
        if (state.Depth == 0) return Fail(FaultKind::EndWithoutStart, at);
        read.Kind = RecordKind::ElementEnd;
        --state.Depth;
        // The parent, if any, now has a child element.
        state.Innermost = Phase::Children;
        end = at + 1;
        if (state.Depth == 0 && end != Stream.size())
          return Fail(FaultKind::DataAfterEnd, end);
        break;
      default:
        return Fail(FaultKind::UnknownTag, at);
    }
    state.Pos = end;
    if (record) *record = read;
    return {};
  }

 private:
  static StepResult Fail(FaultKind kind, std::size_t at) {
    return {StepEnd::Fault, at, kind};
  }

  std::uint64_t SixDigits(std::size_t at) const {
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < MinPrefixDigits; ++i)
      length = length * 10 + (Stream[at + i] - u'0');
    return length;
  }

  StepResult ReadField(std::size_t at, std::size_t width,
                       std::u16string_view& field, std::size_t& end) const {
    std::size_t available = Stream.size() - at;
    for (std::size_t i = 0; i < MinPrefixDigits; ++i) {
      if (i == available) return Fail(FaultKind::PrefixPastEnd, at);
      if (!IsDigit(Stream[at + i])) return Fail(FaultKind::PrefixNotDigits, at);
    }
    std::uint64_t length = SixDigits(at);
    if (width == 0) {
      // A second reading needs a leading digit other than "0", a seventh
      // digit and room for the seven-digit field.
      if (Stream[at] != u'0' && available > MinPrefixDigits &&
          IsDigit(Stream[at + MinPrefixDigits]) &&
          length * 10 + (Stream[at + MinPrefixDigits] - u'0') <=
              available - (MinPrefixDigits + 1))
        return {StepEnd::Fork, at, FaultKind::None};
      width = MinPrefixDigits;
    }
    for (std::size_t i = MinPrefixDigits; i < width; ++i)
      length = length * 10 + (Stream[at + i] - u'0');
    if (length > available - width) return Fail(FaultKind::FieldPastEnd, at);
    field = Stream.substr(at + width, static_cast<std::size_t>(length));
    end = at + width + static_cast<std::size_t>(length);
    return {};
  }

  std::u16string_view Stream;
};

// What the reader does after a prefix with several readings: the widths to
// take, and where valid readings split when the stream is ambiguous.
struct Plan {
  std::vector<Choice> Choices;  // in stream order
  std::size_t AmbiguousAt = Nowhere;
};

// Of two readings, the one with narrower prefixes: it stands for both where
// they share a fault or a path.
inline bool Narrower(const std::vector<Choice>& a,
                     const std::vector<Choice>& b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](const Choice& x, const Choice& y) { return x.Width < y.Width; });
}

// The widths that readings took, shared between them. A history is a chain
// of choices (newest first) after an origin, the history it had when its
// readings last met others; both only grow during one search.
class Histories {
 public:
  static constexpr std::size_t None = Nowhere;

  // The chain `chain` with one more choice.
  std::size_t Choose(std::size_t chain, Choice choice) {
    Chains.push_back({choice, chain});
    return Chains.size() - 1;
  }

  // The history `origin` followed by `chain`, as one origin.
  std::size_t Join(std::size_t origin, std::size_t chain) {
    if (chain == None) return origin;
    Origins.push_back({chain, origin});
    return Origins.size() - 1;
  }

  // The choices of `origin` then `chain`, in stream order.
  std::vector<Choice> Flatten(std::size_t origin, std::size_t chain) const {
    std::vector<Choice> choices;
    for (;;) {
      for (; chain != None; chain = Chains[chain].Before)
        choices.push_back(Chains[chain].Made);
      if (origin == None) break;
      chain = Origins[origin].Chain;
      origin = Origins[origin].Before;
    }
    std::reverse(choices.begin(), choices.end());
    return choices;
  }

 private:
  struct Link {
    Choice Made;
    std::size_t Before;
  };
  struct Origin {
    std::size_t Chain;
    std::size_t Before;
  };
  std::vector<Link> Chains;
  std::vector<Origin> Origins;
};

// Readings at one node and one depth.
struct DepthEntry {
  std::int64_t Depth;             // relative to its group's Base
  int Count = 1;                  // 2 stands for two or more
  std::size_t SplitAt = Nowhere;  // where two of them took different widths
  std::size_t Origin = Histories::None;  // of the narrowest of them
};

// Every reading that has reached one node: an offset and what the innermost
// element has had, whatever the depth. What a step reads there does not
// depend on the depth, so one step moves them all; only the lowest can end
// the document element.
struct Group {
  WalkState State;  // its Depth is unused: each entry has its own
  std::int64_t Base = 0;
  std::shared_ptr<const std::vector<DepthEntry>> Entries;  // by depth
  std::size_t First = 0;                // entries before it have ended
  std::size_t Chain = Histories::None;  // choices since Entries were made

  std::size_t Live() const { return Entries->size() - First; }
  const DepthEntry& Lowest() const { return (*Entries)[First]; }
  int Mode() const {
    return State.ValueNext ? 3 : static_cast<int>(State.Innermost);
  }
};

inline bool Before(const Group& a, const Group& b) {
  return std::pair(a.State.Pos, a.Mode()) < std::pair(b.State.Pos, b.Mode());
}

// Follows every reading of the prefix that forks at `start` side by side, in
// stream order, as groups: readings that reach one node are merged before
// any of them goes on, so each node is stepped once.
class Search {
 public:
  Search(const Walk& walk, std::u16string_view stream)
      : Walker(walk), Stream(stream) {}

  Plan Run(const WalkState& start) {
    std::optional<Group> current(std::in_place);
    current->State = start;
    current->Base = static_cast<std::int64_t>(start.Depth);
    current->Entries = std::make_shared<const std::vector<DepthEntry>>(
        std::vector<DepthEntry>{DepthEntry{0}});
    bool started = false;
    for (;;) {
      if (!current) {
        if (Queue.empty()) return Finish();
        current = Pop();
      }
      while (!Queue.empty() && !Before(*current, Queue.front()))
        Merge(*current, Pop());
      // One reading left, past every failed one: the reader goes on along
      // it, and a fault it meets later is the furthest.
      if (started && Queue.empty() && current->Live() == 1 &&
          current->Lowest().Count == 1 && !Completion &&
          (FaultAt == Nowhere || current->State.Pos > FaultAt))
        return {Past.Flatten(current->Lowest().Origin, current->Chain),
                Nowhere};
      started = true;
      if (current->State.Pos == Stream.size()) {
        Arrive(*current);
        current.reset();
        continue;
      }
      StepResult step = Advance(*current, 0);
      if (step.End == StepEnd::Fork) {
        Fork(*current, step.At);
        current.reset();
      } else if (step.End == StepEnd::Fault) {
        Fail(*current, current->First, step.At);
        current.reset();
      } else if (current->Live() == 0) {
        current.reset();
      } else if (!Queue.empty() && !Before(*current, Queue.front())) {
        Push(std::move(*current));
        current.reset();
      }
    }
  }

 private:
  // One step of every reading in `group`, the prefix read with `width`
  // digits where it forks (0: stop there).
  StepResult Advance(Group& group, std::size_t width) {
    WalkState& state = group.State;
    int change = 0;
    if (!state.ValueNext)
      change = Stream[state.Pos] == u'N'   ? 1
               : Stream[state.Pos] == u'D' ? -1
                                           : 0;
    state.Depth = 2;  // deep enough for every check that needs a depth
    StepResult step = Walker.Step(state, nullptr, width);
    if (step.End != StepEnd::Read) return step;
    group.Base += change;
    // The lowest reading closed the document element before the end.
    if (change < 0 && group.Base + group.Lowest().Depth == 0 &&
        state.Pos != Stream.size()) {
      Fail(group, group.First, state.Pos, group.First + 1);
      ++group.First;
    }
    return step;
  }

  void Fork(const Group& group, std::size_t at) {
    if (FirstFork == Nowhere) FirstFork = at;
    std::size_t widths[MaxReadings];
    std::size_t count = Walker.Widths(at, widths);
    for (std::size_t i = 0; i < count; ++i) {
      Group reading = group;
      reading.Chain = Past.Choose(group.Chain, {at, widths[i]});
      StepResult step = Advance(reading, widths[i]);
      if (step.End == StepEnd::Fault)
        Fail(reading, reading.First, step.At);
      else if (reading.Live() > 0)
        Push(std::move(reading));
    }
  }

  // At the end of the stream: a reading that has closed the document
  // element is valid; the others leave elements open.
  void Arrive(const Group& group) {
    std::size_t open = group.First;
    if (group.Base + group.Lowest().Depth == 0) {
      DepthEntry valid = group.Lowest();
      valid.Origin = Past.Join(valid.Origin, group.Chain);
      Completion = Completion ? Meet(*Completion, valid) : valid;
      ++open;
    }
    if (open < group.Entries->size()) Fail(group, open, Stream.size());
  }

  // Readings [from, to) of `group` fail at `at`; the furthest fault is kept,
  // and of two at one offset the narrower reading's.
  void Fail(const Group& group, std::size_t from, std::size_t at,
            std::size_t to = Nowhere) {
    if (FaultAt != Nowhere && at < FaultAt) return;
    to = std::min(to, group.Entries->size());
    for (std::size_t i = from; i < to; ++i) {
      std::vector<Choice> choices =
          Past.Flatten((*group.Entries)[i].Origin, group.Chain);
      if (FaultAt == Nowhere || at > FaultAt ||
          Narrower(choices, FaultChoices)) {
        FaultAt = at;
        FaultChoices = std::move(choices);
      }
    }
  }

  // Unites the readings of two groups at one node, by depth.
  void Merge(Group& into, Group&& other) {
    std::vector<DepthEntry> entries;
    entries.reserve(into.Live() + other.Live());
    std::size_t i = into.First, j = other.First;
    auto take = [&](const Group& group, std::size_t index) {
      DepthEntry entry = (*group.Entries)[index];
      entry.Depth += group.Base;
      entry.Origin = Past.Join(entry.Origin, group.Chain);
      return entry;
    };
    auto depth = [](const Group& group, std::size_t index) {
      return group.Base + (*group.Entries)[index].Depth;
    };
    while (i < into.Entries->size() || j < other.Entries->size()) {
      if (j == other.Entries->size() ||
          (i < into.Entries->size() && depth(into, i) < depth(other, j)))
        entries.push_back(take(into, i++));
      else if (i == into.Entries->size() || depth(other, j) < depth(into, i))
        entries.push_back(take(other, j++));
      else
        entries.push_back(Meet(take(into, i++), take(other, j++)));
    }
    into.Base = 0;
    into.First = 0;
    into.Chain = Histories::None;
    into.Entries =
        std::make_shared<const std::vector<DepthEntry>>(std::move(entries));
  }

  // Two sets of readings at one node and one depth read the rest alike.
  DepthEntry Meet(DepthEntry a, const DepthEntry& b) {
    std::vector<Choice> mine = Past.Flatten(a.Origin, Histories::None);
    std::vector<Choice> theirs = Past.Flatten(b.Origin, Histories::None);
    auto [x, y] =
        std::mismatch(mine.begin(), mine.end(), theirs.begin(), theirs.end());
    std::size_t split = x != mine.end()     ? x->At
                        : y != theirs.end() ? y->At
                                            : FirstFork;
    a.SplitAt = std::min({a.SplitAt, b.SplitAt, split});
    a.Count = 2;
    if (Narrower(theirs, mine)) a.Origin = b.Origin;
    return a;
  }

  Plan Finish() {
    if (!Completion) return {std::move(FaultChoices), Nowhere};
    std::vector<Choice> choices =
        Past.Flatten(Completion->Origin, Histories::None);
    if (Completion->Count == 1) return {std::move(choices), Nowhere};
    Plan plan;
    for (const Choice& choice : choices)
      if (choice.At < Completion->SplitAt) plan.Choices.push_back(choice);
    plan.AmbiguousAt = Completion->SplitAt;
    return plan;
  }

  static bool Later(const Group& a, const Group& b) { return Before(b, a); }

  void Push(Group&& group) {
    Queue.push_back(std::move(group));
    std::push_heap(Queue.begin(), Queue.end(), Later);
  }

  Group Pop() {
    std::pop_heap(Queue.begin(), Queue.end(), Later);
    Group group = std::move(Queue.back());
    Queue.pop_back();
    return group;
  }

  const Walk& Walker;
  std::u16string_view Stream;
  std::vector<Group> Queue;  // a heap, the lowest node first
  Histories Past;
  std::optional<DepthEntry> Completion;  // the valid readings, all at the end
  std::size_t FaultAt = Nowhere;
  std::vector<Choice> FaultChoices;
  std::size_t FirstFork = Nowhere;
};

inline Plan Explore(const Walk& walk, std::u16string_view stream,
                    const WalkState& start) {
  return Search(walk, stream).Run(start);
}

}  // namespace reader_detail

class CodeReader {
 public:
  explicit CodeReader(std::u16string_view stream)
      : Stream(stream), Walker(stream) {}

  // The next record, or nothing after the last one or at the first fault.
  std::optional<CodeRecord> Next() {
    if (Done) return std::nullopt;
    CodeRecord record{};
    auto step = Advance(&record);
    if (step.End == reader_detail::StepEnd::Read &&
        record.Kind == RecordKind::Attribute)
      step = Advance(&record);  // the value
    if (step.End == reader_detail::StepEnd::Fault) {
      Fail(step);
      return std::nullopt;
    }
    if (record.Kind == RecordKind::ElementStart) {
      OpenNames.push_back(record.Name);
    } else if (record.Kind == RecordKind::ElementEnd) {
      record.Name = OpenNames.back();
      OpenNames.pop_back();
    }
    if (Walker.Finished(State)) Done = true;
    return record;
  }

  const std::optional<CodeFault>& Fault() const noexcept { return Problem; }

  // True once the closing "D" of the document element has been read.
  bool Finished() const noexcept { return Walker.Finished(State) && !Problem; }

  // Unit offset of the next record.
  std::size_t Offset() const noexcept { return State.Pos; }

 private:
  using StepResult = reader_detail::StepResult;
  using StepEnd = reader_detail::StepEnd;

  // One step, a prefix with several readings read as the plan says.
  StepResult Advance(CodeRecord* record) {
    StepResult step = Walker.Step(State, record, 0);
    if (step.End != StepEnd::Fork) return step;
    if (Taken == Ahead.Choices.size() || Ahead.Choices[Taken].At != step.At) {
      if (step.At != Ahead.AmbiguousAt) {
        Ahead = reader_detail::Explore(Walker, Stream, State);
        Taken = 0;
      }
      if (step.At == Ahead.AmbiguousAt)
        return {StepEnd::Fault, step.At, reader_detail::FaultKind::Ambiguous};
    }
    std::size_t width = Taken < Ahead.Choices.size()
                            ? Ahead.Choices[Taken++].Width
                            : reader_detail::MinPrefixDigits;
    return Walker.Step(State, record, width);
  }

  void Fail(const StepResult& step) {
    using reader_detail::FaultKind;
    Done = true;
    std::string message = reader_detail::Describe(step.Kind);
    // Appended piecewise: GCC 12 warns falsely on "literal" + string.
    if (step.Kind == FaultKind::UnknownTag) {
      message += ' ';
      message += Quote(Stream[step.At]);
    }
    if (step.Kind == FaultKind::UnclosedElement) {
      message += " (";
      message += std::to_string(OpenNames.size());
      message += " open)";
    }
    Problem = CodeFault{step.At, std::move(message),
                        step.Kind == FaultKind::Ambiguous};
  }

  static std::string Quote(char16_t unit) {
    if (unit >= 0x20 && unit < 0x7F) return std::string{'\'', char(unit), '\''};
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string text = "U+";
    for (int shift = 12; shift >= 0; shift -= 4)
      text += Hex[(unit >> shift) & 15];
    return text;
  }

  std::u16string_view Stream;
  reader_detail::Walk Walker;
  reader_detail::WalkState State;
  reader_detail::Plan Ahead;  // widths chosen at prefixes still ahead
  std::size_t Taken = 0;      // of Ahead.Choices
  std::vector<std::u16string_view> OpenNames;
  std::optional<CodeFault> Problem;
  bool Done = false;
};

// Reads the whole stream; the first fault, or nothing when it is valid.
inline std::optional<CodeFault> CheckCodeStream(std::u16string_view stream) {
  CodeReader reader(stream);
  while (reader.Next()) {
  }
  return reader.Fault();
}

// A stream as a file holds it: xml2code ends each stream it writes on
// standard output with a line end, LF or CR LF, which is not the stream's.
// The reader itself takes a stream exactly; tools that read files take one
// line end after the final "D" off with this first.
inline std::u16string_view WithoutLineEnd(std::u16string_view stream) {
  if (stream.ends_with(u"\r\n")) return stream.substr(0, stream.size() - 2);
  if (stream.ends_with(u'\n')) stream.remove_suffix(1);
  return stream;
}

}  // namespace getcode

#endif  // GETCODE_READER_HPP
