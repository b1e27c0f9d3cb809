// Records cut from a code stream that comes in pieces, as the conversion
// makes it, so that a stream of any length is read in bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "getcode_reader.hpp"

namespace getcode::python {

// One record; Name and Value point into the cutter and stay valid until
// its next Append.
struct CutRecord {
  RecordKind Kind = RecordKind::ElementStart;
  std::uint64_t Offset = 0;  // of the record's tag, in the whole stream
  std::size_t Depth = 0;
  std::u16string_view Name;  // empty for an element end: its start named it
  std::u16string_view Value;
};

// Reads records as CodeReader reads the whole stream, and gives the same
// records and the same fault. A record is cut as soon as its units are in
// and nothing that follows can change how it reads: a length prefix that
// could be read wider (six digits from 1 to 9, then a digit, as a text or
// value of 100,000 units or more that begins with a digit has) is left to
// CodeReader, which then reads from that record to the end of the stream
// once it has ended; the units from there on are held until then.
class RecordCutter {
 public:
  enum class Cut { Record, More, Done };

  // More of the stream; throws std::bad_alloc.
  void Append(std::u16string_view units);
  // The stream has ended: what is held is all there is.
  void End();
  // The next record, More when it needs more of the stream, or Done after
  // the last record or at a fault (then Fault() tells).
  Cut Next(CutRecord& record);
  // Its Offset is FaultOffset(), which may pass size_t where it is short.
  const std::optional<CodeFault>& Fault() const noexcept { return Problem; }
  std::uint64_t FaultOffset() const noexcept { return ProblemOffset; }

 private:
  enum class Field { Read, More, Whole };
  Field ReadField(std::size_t at, std::u16string_view& field,
                  std::size_t& end) const;
  Cut Quick(CutRecord& record);
  void StartWhole();
  Cut Whole(CutRecord& record);

  std::u16string Held;        // the stream from Base on
  std::uint64_t Base = 0;     // offset of Held's first unit in the stream
  std::size_t Pos = 0;        // of the next record, in Held
  std::size_t Depth = 0;
  reader_detail::Phase Innermost = reader_detail::Phase::Attributes;
  bool Ended = false, Finished = false;
  bool Handed = false;  // the rest is CodeReader's, from Pos
  // CodeReader's input: open elements as the reader stood, then the rest.
  std::u16string Rest;
  std::size_t Lead = 0;       // units of Rest before Pos's unit
  std::size_t LeadRecords = 0;
  std::optional<CodeReader> Reader;
  std::optional<CodeFault> Problem;
  std::uint64_t ProblemOffset = 0;
};

}  // namespace getcode::python
