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
// Width of long length prefixes: a prefix is at least six digits and a field
// of 1,000,000 units or more has a wider one, with nothing to mark the width.
// The reader takes six digits. Only where more digits follow, the prefix does
// not start with "0" and a wider field would fit, may a wider reading be
// meant; then each reading, six digits first, is tried against the rest of the
// stream, and the first one that leads to a valid whole stream is taken. When
// none does, the six-digit reading stands and its fault is reported. Such
// fields are at least 100,000 units long, so the look-ahead is rare.
#ifndef GETCODE_READER_HPP
#define GETCODE_READER_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
  }
  return "unknown fault";
}

// What the innermost open element has had so far.
enum class Phase : std::uint8_t { Attributes, Children, Text };

// Everything the structure check needs, small enough to copy for look-ahead.
struct WalkState {
  std::size_t Pos = 0;
  std::size_t Depth = 0;
  Phase Innermost = Phase::Attributes;
  bool operator==(const WalkState&) const = default;
};

constexpr std::size_t MinPrefixDigits = 6;
// 19 digits always fit 64 bits; no stream is that long anyway.
constexpr std::size_t MaxPrefixDigits = 19;

inline bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// The walk shared by the reader and its look-ahead. Walk::Step reads one
// record; Walk::Completes answers whether a state leads to a valid stream.
class Walk {
 public:
  explicit Walk(std::u16string_view stream) : Stream(stream) {}

  struct Fault {
    FaultKind Kind = FaultKind::None;
    std::size_t Offset = 0;
  };

  bool Finished(const WalkState& state) const {
    return state.Depth == 0 && state.Pos > 0;
  }

  // Reads the record at state.Pos into record (when not null) and advances.
  Fault Step(WalkState& state, CodeRecord* record) {
    std::size_t at = state.Pos;
    if (at >= Stream.size())
      return {
          state.Pos == 0 ? FaultKind::EmptyStream : FaultKind::UnclosedElement,
          at};
    CodeRecord read{RecordKind::ElementStart, at, state.Depth, {}, {}};
    ++state.Pos;
    Fault fault;
    switch (Stream[at]) {
      case u'N':
        if (state.Depth > 0 && state.Innermost == Phase::Text)
          return {FaultKind::ElementBesideText, at};
        ++state.Depth;
        state.Innermost = Phase::Attributes;
        read.Depth = state.Depth;
        fault = ReadField(state, read.Name);
        break;
      case u'A':
        if (state.Depth == 0) return {FaultKind::AttributeOutsideElement, at};
        if (state.Innermost != Phase::Attributes)
          return {FaultKind::AttributeAfterContent, at};
        read.Kind = RecordKind::Attribute;
        // The name's continuation is the value's prefix: no lone look-ahead.
        fault = ReadField(state, read.Name, /*valueFollows=*/true);
        if (fault.Kind == FaultKind::None) fault = ReadField(state, read.Value);
        break;
      case u'T':
        if (state.Depth == 0) return {FaultKind::TextOutsideElement, at};
        if (state.Innermost == Phase::Children)
          return {FaultKind::TextBesideChildren, at};
        if (state.Innermost == Phase::Text) return {FaultKind::SecondText, at};
        read.Kind = RecordKind::Text;
        state.Innermost = Phase::Text;
        fault = ReadField(state, read.Value);
        break;
      case u'D':
        if (state.Depth == 0) return {FaultKind::EndWithoutStart, at};
        read.Kind = RecordKind::ElementEnd;
        --state.Depth;
        // The parent, if any, now has a child element.
        state.Innermost = Phase::Children;
        if (Finished(state) && state.Pos != Stream.size())
          fault = {FaultKind::DataAfterEnd, state.Pos};
        break;
      default:
        return {FaultKind::UnknownTag, at};
    }
    if (fault.Kind == FaultKind::None && record) *record = read;
    return fault;
  }

  // Whether walking on from state ends in a valid whole stream. Only called
  // where a length prefix is ambiguous; states found wanting are remembered so
  // that nested ambiguities are not explored twice.
  bool Completes(WalkState state) {
    const WalkState start = state;
    if (std::find(Dead.begin(), Dead.end(), start) != Dead.end()) return false;
    while (!Finished(state)) {
      if (Step(state, nullptr).Kind != FaultKind::None) {
        Dead.push_back(start);
        return false;
      }
    }
    return true;
  }

 private:
  // Completes, for the state just after an attribute's name: the value field
  // comes before the next record.
  bool CompletesAfterName(WalkState state) {
    std::u16string_view value;
    if (ReadField(state, value).Kind != FaultKind::None) return false;
    return Completes(state);
  }

  Fault ReadField(WalkState& state, std::u16string_view& field,
                  bool valueFollows = false) {
    std::size_t at = state.Pos;
    std::size_t available = Stream.size() - at;
    for (std::size_t i = 0; i < MinPrefixDigits; ++i) {
      if (i == available) return {FaultKind::PrefixPastEnd, at};
      if (!IsDigit(Stream[at + i])) return {FaultKind::PrefixNotDigits, at};
    }
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < MinPrefixDigits; ++i)
      length = length * 10 + (Stream[at + i] - u'0');

    std::size_t width = MinPrefixDigits;
    if (Stream[at] != u'0' && available > MinPrefixDigits &&
        IsDigit(Stream[at + MinPrefixDigits]))
      width = ChooseWidth(state, length, valueFollows);
    for (std::size_t i = MinPrefixDigits; i < width; ++i)
      length = length * 10 + (Stream[at + i] - u'0');

    if (length > available - width) return {FaultKind::FieldPastEnd, at};
    field = Stream.substr(at + width, static_cast<std::size_t>(length));
    state.Pos = at + width + static_cast<std::size_t>(length);
    return {};
  }

  // The first prefix width whose reading leads to a valid stream, six digits
  // when none does.
  std::size_t ChooseWidth(const WalkState& state, std::uint64_t sixDigitLength,
                          bool valueFollows) {
    std::size_t at = state.Pos;
    std::size_t available = Stream.size() - at;
    std::uint64_t length = sixDigitLength;
    for (std::size_t width = MinPrefixDigits;
         width <= MaxPrefixDigits && width <= available; ++width) {
      if (width > MinPrefixDigits) {
        if (!IsDigit(Stream[at + width - 1])) break;
        length = length * 10 + (Stream[at + width - 1] - u'0');
      }
      if (length > available - width) {
        if (width > MinPrefixDigits) break;  // wider only grows
        continue;
      }
      WalkState after = state;
      after.Pos = at + width + static_cast<std::size_t>(length);
      if (valueFollows ? CompletesAfterName(after) : Completes(after))
        return width;
    }
    return MinPrefixDigits;
  }

  std::u16string_view Stream;
  std::vector<WalkState> Dead;
};

}  // namespace reader_detail

class CodeReader {
 public:
  explicit CodeReader(std::u16string_view stream)
      : Stream(stream), Walker(stream) {}

  // The next record, or nothing after the last one or at the first fault.
  std::optional<CodeRecord> Next() {
    if (Done) return std::nullopt;
    CodeRecord record{};
    auto fault = Walker.Step(State, &record);
    if (fault.Kind != reader_detail::FaultKind::None) {
      Done = true;
      std::string message = reader_detail::Describe(fault.Kind);
      // Appended piecewise: GCC 12 warns falsely on "literal" + string.
      if (fault.Kind == reader_detail::FaultKind::UnknownTag) {
        message += ' ';
        message += Quote(Stream[fault.Offset]);
      }
      if (fault.Kind == reader_detail::FaultKind::UnclosedElement) {
        message += " (";
        message += std::to_string(OpenNames.size());
        message += " open)";
      }
      Problem = CodeFault{fault.Offset, std::move(message)};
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
