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
// Cost: a prefix with one reading is read at once, so a stream with no field
// of 100,000 units or more is read in one pass. At a prefix with several
// readings the reader follows them side by side in stream order, merging
// those that reach the same place, until one is left (a reading that does not
// fit mostly fails within a record or two), then reads on along it; at the
// end of the stream, readings still apart are ambiguous. Every stretch of the
// stream is followed this way at most once, by as many readings as are still
// apart there.
#ifndef GETCODE_READER_HPP
#define GETCODE_READER_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// Readings that have reached one state, followed as one.
struct Path {
  WalkState State;
  int Count = 1;                  // 2 stands for two or more
  std::vector<Choice> Choices;    // of one of them
  std::size_t SplitAt = Nowhere;  // the first prefix where two of them split
};

// Of two readings, the one with narrower prefixes: it stands for both where
// they share a fault or a path.
inline bool Narrower(const std::vector<Choice>& a,
                     const std::vector<Choice>& b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](const Choice& x, const Choice& y) { return x.Width < y.Width; });
}

inline void Merge(Path& into, Path&& other) {
  into.Count = std::min(2, into.Count + other.Count);
  into.SplitAt = std::min(into.SplitAt, other.SplitAt);
  // Two readings in the same state took the same widths up to the first
  // prefix where they differ.
  auto [mine, theirs] =
      std::mismatch(into.Choices.begin(), into.Choices.end(),
                    other.Choices.begin(), other.Choices.end());
  if (mine != into.Choices.end() && theirs != other.Choices.end())
    into.SplitAt = std::min(into.SplitAt, mine->At);
  if (Narrower(other.Choices, into.Choices))
    into.Choices = std::move(other.Choices);
}

inline void Remove(std::vector<Path>& paths, std::size_t index) {
  if (index + 1 != paths.size()) paths[index] = std::move(paths.back());
  paths.pop_back();
}

// Follows every reading of the prefix that forks at `start`, side by side in
// stream order: the path furthest behind takes the next step, so readings
// that meet are merged before either goes on.
inline Plan Explore(const Walk& walk, const WalkState& start) {
  std::vector<Path> live(1);
  live[0].State = start;
  std::optional<std::pair<std::size_t, std::vector<Choice>>> furthestFault;
  auto fail = [&](std::size_t at, std::vector<Choice>&& choices) {
    if (!furthestFault || at > furthestFault->first ||
        (at == furthestFault->first &&
         Narrower(choices, furthestFault->second)))
      furthestFault.emplace(at, std::move(choices));
  };
  std::size_t widths[MaxReadings];
  for (;;) {
    if (live.empty()) return {std::move(furthestFault->second), Nowhere};
    // Unfinished paths before finished ones at the same offset.
    auto behind = [&](const Path& a, const Path& b) {
      return std::pair(a.State.Pos, walk.Finished(a.State)) <
             std::pair(b.State.Pos, walk.Finished(b.State));
    };
    std::size_t next =
        std::min_element(live.begin(), live.end(), behind) - live.begin();
    for (std::size_t other = live.size(); other-- > 0;) {
      if (other == next || !(live[other].State == live[next].State)) continue;
      Merge(live[next], std::move(live[other]));
      Remove(live, other);
      if (next == live.size()) next = other;
    }
    Path& path = live[next];
    if (walk.Finished(path.State)) {
      // Every path left is here: the readings that make a valid stream.
      Plan plan;
      for (const Choice& choice : path.Choices)
        if (choice.At < path.SplitAt) plan.Choices.push_back(choice);
      if (path.Count > 1) plan.AmbiguousAt = path.SplitAt;
      return plan;
    }
    WalkState state = path.State;
    StepResult step = walk.Step(state, nullptr, 0);
    if (step.End == StepEnd::Read) {
      path.State = state;
    } else if (step.End == StepEnd::Fault) {
      fail(step.At, std::move(path.Choices));
      Remove(live, next);
    } else {
      Path forked = std::move(path);
      Remove(live, next);
      std::size_t count = walk.Widths(step.At, widths);
      for (std::size_t i = 0; i < count; ++i) {
        Path reading = forked;
        reading.Choices.push_back({step.At, widths[i]});
        StepResult read = walk.Step(reading.State, nullptr, widths[i]);
        if (read.End == StepEnd::Fault)
          fail(read.At, std::move(reading.Choices));
        else
          live.push_back(std::move(reading));
      }
    }
    // One reading left, past every failed one: the reader goes on along it,
    // and a fault it meets later is the furthest.
    if (live.size() == 1 && live[0].Count == 1 &&
        !walk.Finished(live[0].State) &&
        (!furthestFault || live[0].State.Pos > furthestFault->first))
      return {std::move(live[0].Choices), Nowhere};
  }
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
        Ahead = reader_detail::Explore(Walker, State);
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

}  // namespace getcode

#endif  // GETCODE_READER_HPP
