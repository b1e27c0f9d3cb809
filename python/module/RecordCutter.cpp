#include "RecordCutter.h"

namespace getcode::python {
namespace {

using reader_detail::IsDigit;
using reader_detail::MinPrefixDigits;
using reader_detail::Phase;

// Empty elements that leave a reader as deep as `depth`, with its innermost
// element having had `innermost`; the number of records they make.
std::size_t Opening(std::size_t depth, Phase innermost, std::u16string& out) {
  constexpr std::u16string_view Open = u"N000000";
  std::size_t records = depth;
  for (std::size_t i = 0; i < depth; ++i) out += Open;
  if (depth > 0 && innermost == Phase::Children) {
    out += Open;
    out += u'D';
    records += 2;
  } else if (depth > 0 && innermost == Phase::Text) {
    out += u"T000000";
    records += 1;
  }
  return records;
}

}  // namespace

void RecordCutter::Append(std::u16string_view units) {
  if (!Handed && Pos > 0 && Pos >= Held.size() / 2) {
    Held.erase(0, Pos);
    Base += Pos;
    Pos = 0;
  }
  Held.append(units);
}

void RecordCutter::End() { Ended = true; }

RecordCutter::Cut RecordCutter::Next(CutRecord& record) {
  if (Finished) return Cut::Done;
  if (!Handed) {
    Cut cut = Quick(record);
    if (!Handed) return cut;
  }
  if (!Ended) return Cut::More;
  return Whole(record);
}

// A field at `at` whose prefix has one reading, and whose units are all in.
RecordCutter::Field RecordCutter::ReadField(std::size_t at,
                                            std::u16string_view& field,
                                            std::size_t& end) const {
  std::size_t available = Held.size() - at;
  // The unit after six digits tells whether a wider reading is possible.
  if (available <= MinPrefixDigits)
    return Ended ? Field::Whole : Field::More;
  std::uint64_t length = 0;
  for (std::size_t i = 0; i < MinPrefixDigits; ++i) {
    char16_t unit = Held[at + i];
    if (!IsDigit(unit)) return Field::Whole;
    length = length * 10 + static_cast<std::uint64_t>(unit - u'0');
  }
  if (Held[at] != u'0' && IsDigit(Held[at + MinPrefixDigits]))
    return Field::Whole;
  if (length > available - MinPrefixDigits)
    return Ended ? Field::Whole : Field::More;
  field = std::u16string_view(Held).substr(at + MinPrefixDigits,
                                           static_cast<std::size_t>(length));
  end = at + MinPrefixDigits + static_cast<std::size_t>(length);
  return Field::Read;
}

// One record read at once where nothing after it can change it; anything
// else (a fault too) is handed to CodeReader.
RecordCutter::Cut RecordCutter::Quick(CutRecord& record) {
  std::size_t at = Pos;
  if (at == Held.size()) {
    if (!Ended) return Cut::More;
    StartWhole();
    return Cut::More;
  }
  CutRecord read;
  read.Offset = Base + at;
  std::size_t end = at + 1;
  Field got = Field::Read;
  std::size_t depth = Depth;
  Phase innermost = Innermost;
  switch (Held[at]) {
    case u'N':
      if (Depth > 0 && Innermost == Phase::Text) got = Field::Whole;
      if (got == Field::Read) got = ReadField(at + 1, read.Name, end);
      read.Kind = RecordKind::ElementStart;
      depth = Depth + 1;
      innermost = Phase::Attributes;
      break;
    case u'A':
      if (Depth == 0 || Innermost != Phase::Attributes) got = Field::Whole;
      if (got == Field::Read) got = ReadField(at + 1, read.Name, end);
      if (got == Field::Read) got = ReadField(end, read.Value, end);
      read.Kind = RecordKind::Attribute;
      break;
    case u'T':
      if (Depth == 0 || Innermost != Phase::Attributes) got = Field::Whole;
      if (got == Field::Read) got = ReadField(at + 1, read.Value, end);
      read.Kind = RecordKind::Text;
      innermost = Phase::Text;
      break;
    case u'D':
      if (Depth == 0) got = Field::Whole;
      // The document's end only once nothing can follow it.
      if (Depth == 1 && end == Held.size() && !Ended) got = Field::More;
      if (Depth == 1 && end != Held.size()) got = Field::Whole;
      read.Kind = RecordKind::ElementEnd;
      depth = Depth - 1;
      innermost = Phase::Children;
      break;
    default:
      got = Field::Whole;
  }
  if (got == Field::More) return Cut::More;
  if (got == Field::Whole) {
    StartWhole();
    return Cut::More;
  }
  read.Depth = read.Kind == RecordKind::ElementEnd ? Depth : depth;
  Depth = depth;
  Innermost = innermost;
  Pos = end;
  if (Depth == 0) Finished = true;
  record = read;
  return Cut::Record;
}

void RecordCutter::StartWhole() { Handed = true; }

// CodeReader over the rest of the stream, led by elements that stand for
// those open where it starts.
RecordCutter::Cut RecordCutter::Whole(CutRecord& record) {
  if (!Reader) {
    LeadRecords = Opening(Depth, Innermost, Rest);
    Lead = Rest.size();
    Rest.append(Held, Pos);
    Base += Pos;
    Held = std::u16string();
    Pos = 0;
    Reader.emplace(Rest);
    for (std::size_t i = 0; i < LeadRecords; ++i) Reader->Next();
  }
  std::optional<CodeRecord> read = Reader->Next();
  if (!read) {
    Finished = true;
    if (const auto& fault = Reader->Fault()) {
      Problem = *fault;
      // Faults lie past the elements that lead: those make a valid start.
      ProblemOffset = Base + (fault->Offset >= Lead ? fault->Offset - Lead : 0);
    }
    return Cut::Done;
  }
  record.Kind = read->Kind;
  record.Offset = Base + (read->Offset - Lead);
  record.Depth = read->Depth;
  record.Name = read->Kind == RecordKind::ElementEnd ? u"" : read->Name;
  record.Value = read->Value;
  return Cut::Record;
}

}  // namespace getcode::python
