#include "Conversion.h"

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "FaultText.h"
#include "FileBytes.h"
#include "StrBuilder.h"
#include "TextUnits.h"
#include "Unlocked.h"
#include "boundary/ReportLines.h"
#include "bytes/DocumentDecoder.h"
#include "bytes/LargeRoom.h"
#include "stream/ByteStream.h"
#include "getcode.h"

namespace getcode::python {
namespace {

namespace py = pybind11;

// Room for nearly every stream of a document of `size` units or bytes, as
// xml2code guesses it: the densest markup gives 2.6 units a unit, and no
// encoding gives more units than bytes. Pages never written never become
// resident, so the guess costs address space, not memory. 0 where even that
// does not fit: the first call then only measures.
std::size_t FirstGuess(std::size_t size) {
  constexpr std::size_t Spare = 4096;  // room for a report on a tiny text
  constexpr std::size_t Most =
      std::numeric_limits<std::size_t>::max() / sizeof(char16_t);
  return size <= (Most - Spare) / 3 ? 3 * size + Spare : 0;
}

// Room for `units` units, not value-initialised: zeroing would make every
// page resident and cost a pass over them. Null where memory is short.
std::unique_ptr<char16_t[]> Area(std::size_t units) {
  if (units == 0) return nullptr;
  std::unique_ptr<char16_t[]> area(new (std::nothrow) char16_t[units]);
  if (area) bytes::AdviseLargePages(area.get(), units * sizeof(char16_t));
  return area;
}

// The library's outcome for one document and the area it wrote.
struct Output {
  GetCodeResult Result{};
  std::unique_ptr<char16_t[]> Area;
  std::size_t Capacity = 0;

  bool Converted() const { return Result.Status == GETCODE_CONVERTED; }
  // The stream, or the report without its U+0000.
  std::u16string_view Written() const {
    std::u16string_view area(Area.get(),
                             std::min(Result.Needed, Capacity));
    if (Converted()) return area;
    return area.substr(0, std::min(area.find(u'\0'), area.size()));
  }
};

// Calls `call(area, capacity, result)` with the room given (a first guess),
// then, while that was too little for the stream or the report, with the
// room the library asked for (and at least `least` units).
template <typename Call>
void Run(Output& output, std::size_t least, Call call) {
  // A second call has all the room it needs; a third only when the input
  // changed in between (a file written meanwhile).
  for (int calls = 0; calls < 3; ++calls) {
    output.Result = GetCodeResult{};
    output.Result.Size = sizeof output.Result;
    call(output.Area.get(), output.Capacity, &output.Result);
    if (output.Result.Needed <= output.Capacity) return;
    std::size_t room = std::max(output.Result.Needed, least);
    output.Area.reset();
    output.Area = Area(room);
    if (!output.Area) throw std::bad_alloc();
    output.Capacity = room;
  }
}

void Prepare(Output& output, std::size_t guess) {
  output.Area = Area(guess);
  output.Capacity = output.Area ? guess : 0;
}

py::str Str(std::u16string_view units, bool unlocked) {
  PyObject* text = StrOf(units, unlocked);
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

// A failure as the Python layer takes it (see Conversion.h); `text` is what
// the library read, for the line around the fault.
py::tuple Failure(const GetCodeResult& result, std::u16string_view message,
                  std::u16string_view excerpt, std::u16string_view text) {
  const GetCodeLocation& where = result.Location;
  std::u16string context = where.Line != 0 ? PointAt(text, where) : u"";
  return py::make_tuple(result.Status, py::str(GetCodeReason(&result)),
                        Str(message, false), where.Line, where.Column,
                        where.Offset, result.ByteOffset, Str(excerpt, false),
                        Str(context, false));
}

// The report's message (after "Error:", up to its first line end) and, for
// a fault with a place, its start of the line (after the "Line: N" line),
// as getcode.h lays reports out.
py::tuple FailureOfReport(const GetCodeResult& result,
                          std::u16string_view report,
                          std::u16string_view text) {
  constexpr std::u16string_view Prefix = u"Error:";
  constexpr std::u16string_view LineEnd = u"\r\n";
  if (report.starts_with(Prefix)) report.remove_prefix(Prefix.size());
  std::size_t first = std::min(report.find(LineEnd), report.size());
  // Its second line names the encoding: one message, as xml2code says it.
  if (IsDecodingStatus(result.Status))
    return Failure(result, JoinedLines(report), u"", text);
  std::u16string_view excerpt;
  if (result.Location.Line != 0 && first < report.size()) {
    std::size_t second = report.find(LineEnd, first + LineEnd.size());
    if (second != std::u16string_view::npos)
      excerpt = report.substr(second + LineEnd.size());
  }
  return Failure(result, report.substr(0, first), excerpt, text);
}

py::tuple FailureOfReport(const Output& output, std::u16string_view text) {
  return FailureOfReport(output.Result, output.Written(), text);
}

// The text the library decoded from the bytes, for the line around a fault.
std::u16string DecodedText(std::string_view bytes) {
  bytes::DecodedDocument document = bytes::DecodeDocument(bytes);
  return {document.Decoded.Units.get(), document.Decoded.Size};
}

// A buffer held while the GIL is let go; a buffer that is not contiguous is
// read through a copy.
class Buffer {
 public:
  explicit Buffer(py::handle data) {
    if (PyObject_GetBuffer(data.ptr(), &view_, PyBUF_C_CONTIGUOUS) == 0) return;
    if (!PyErr_ExceptionMatches(PyExc_BufferError)) throw py::error_already_set();
    PyErr_Clear();
    copy_ = py::reinterpret_steal<py::object>(PyBytes_FromObject(data.ptr()));
    if (!copy_ || PyObject_GetBuffer(copy_.ptr(), &view_, PyBUF_SIMPLE) != 0)
      throw py::error_already_set();
  }
  ~Buffer() { PyBuffer_Release(&view_); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  std::string_view Bytes() const {
    return {static_cast<const char*>(view_.buf),
            static_cast<std::size_t>(view_.len)};
  }

 private:
  Py_buffer view_{};
  py::object copy_;
};

void CallBytes(std::string_view bytes, char16_t* area, std::size_t capacity,
               GetCodeResult* result) {
  GetCodeFromBytes(bytes.data(), bytes.size(), area, capacity, result);
}

// Converts bytes kept apart from the area.
void ConvertBytes(std::string_view bytes, Output& output) {
  Prepare(output, FirstGuess(bytes.size()));
  Run(output, 0, [&](char16_t* area, std::size_t capacity,
                     GetCodeResult* result) {
    CallBytes(bytes, area, capacity, result);
  });
}


// Converts a regular file of `size` bytes read into the area itself (the
// library reads the bytes whole before it writes there), again on each
// call; false when the file turns out longer than its size said.
bool ConvertInArea(int descriptor, std::size_t size, Output& output) {
  std::size_t least = size / 2 + 1;  // units that hold the bytes
  std::size_t guess = std::max(FirstGuess(size), least);
  output.Area = Area(guess);
  if (!output.Area) {  // address space is short: room for the bytes only
    guess = least;
    output.Area = Area(guess);
    if (!output.Area) throw std::bad_alloc();
  }
  output.Capacity = guess;
  bool whole = true;
  Run(output, least, [&](char16_t* area, std::size_t capacity,
                         GetCodeResult* result) {
    char* bytes = reinterpret_cast<char*>(area);
    std::size_t read = ReadAt(descriptor, bytes, size, 0);
    char more;
    whole = read < size || ReadAt(descriptor, &more, 1, size) == 0;
    CallBytes({bytes, read}, area, capacity, result);
  });
  return whole;
}

}  // namespace

namespace {

// Units of stream between two looks for a signal, as the streaming
// entry's progress is told: Ctrl-C stops an amplified document too.
constexpr std::uint64_t WatchUnits = std::uint64_t{1} << 20;

// A str built from the pieces, with Ctrl-C watched for meanwhile.
struct WatchedBuild {
  StrBuilder& Built;
  Unlocked& Lock;
  std::uint64_t Since = 0;
};

void AppendPiece(void* context, const char16_t* units, std::size_t count) {
  auto& watched = *static_cast<WatchedBuild*>(context);
  watched.Built.Append({units, count});
  watched.Since += count;
  if (watched.Since >= WatchUnits) {
    watched.Since = 0;
    if (watched.Lock.Interrupted()) throw StreamStopped{};
  }
}

// Why a streamed document did not convert, gathered without the GIL.
struct FileFailure {
  GetCodeResult Result{};
  std::u16string Report;  // without its U+0000
  std::u16string Text;    // the decoded text, for the line around a fault
};

void Fill(const StreamOutcome& outcome, FileFailure& failure) {
  GetCodeResult& result = failure.Result;
  result.Size = sizeof result;
  result.Status = outcome.Status;
  result.EngineError = outcome.EngineError;
  result.Needed = Narrowed(outcome.Needed);
  result.Location = LocationOf(outcome.Where);
  result.ByteOffset = Narrowed(outcome.ByteOffset);
  std::u16string_view report = outcome.Report.View();
  failure.Report = report.substr(0, std::min(report.find(u'\0'), report.size()));
}

// Input given to a rereadable stream a slice at a time, `slice(offset)`
// giving what follows `offset` (empty at the end), from the start again
// when the stream asks; Ctrl-C is looked for between slices and as the
// stream grows. The outcome.
template <typename Stream, typename Slice>
StreamOutcome Feed(Stream& stream, Unlocked& lock, Slice slice) {
  for (;;) {
    bool again = false;
    for (std::uint64_t offset = 0;;) {
      auto part = slice(offset);
      if (part.empty()) break;
      stream.Write(part);
      offset += part.size();
      GetCodeStatus status = stream.Stopped();
      if (status == GETCODE_FEED_AGAIN) {
        stream.FeedAgain();
        again = true;
        break;
      }
      if (status != GETCODE_CONVERTED) break;
      if (lock.Interrupted()) {
        stream.Cancel();
        break;
      }
    }
    if (again) continue;
    StreamOutcome outcome = stream.Finish();
    if (outcome.Status != GETCODE_FEED_AGAIN) return outcome;
    stream.FeedAgain();
  }
}

// A regular file converted as it is read, a piece at a time, into a str
// kept as compact as it will be: neither the file nor the stream's UTF-16 is
// ever held whole. False when it does not convert.
bool ConvertRegularFile(int descriptor, StrBuilder& built,
                        FileFailure& failure, Unlocked& lock) {
  StreamOutcome outcome;
  {
    WatchedBuild watched{built, lock};
    ByteStream stream(AppendPiece, &watched, true);
    constexpr std::size_t PieceBytes = std::size_t{1} << 20;
    std::unique_ptr<char[]> piece(new char[PieceBytes]);
    outcome = Feed(stream, lock, [&](std::uint64_t offset) {
      return std::string_view(
          piece.get(), ReadAt(descriptor, piece.get(), PieceBytes,
                              static_cast<std::size_t>(offset)));
    });
  }
  if (outcome.Status == GETCODE_CONVERTED) return true;
  Fill(outcome, failure);
  // The line around a fault of the document is shown from the text decoded
  // again up to a little past it, and left out where memory will not hold
  // that: the fault is told either way.
  const GetCodeResult& result = failure.Result;
  if (result.Location.Line != 0 && !IsDecodingStatus(result.Status)) {
    try {
      constexpr std::size_t Past = std::size_t{1} << 16;
      std::string bytes(Narrowed(outcome.ByteOffset + Past), '\0');
      bytes.resize(ReadAt(descriptor, bytes.data(), bytes.size(), 0));
      failure.Text = DecodedText(bytes);
    } catch (const std::bad_alloc&) {
      failure.Text.clear();
    }
  }
  return false;
}

// Slices of an input held in memory.
template <typename View>
auto SliceOf(View whole) {
  return [whole](std::uint64_t offset) {
    constexpr std::size_t Most = std::size_t{1} << 20;
    std::size_t at = static_cast<std::size_t>(offset);
    return whole.substr(at, std::min(Most, whole.size() - at));
  };
}

// A text without U+0000, converted through the stream.
bool ConvertTextStreamed(std::u16string_view text, StrBuilder& built,
                         FileFailure& failure, Unlocked& lock) {
  StreamOutcome outcome;
  {
    WatchedBuild watched{built, lock};
    UnitStream stream(AppendPiece, &watched, true);
    outcome = Feed(stream, lock, SliceOf(text));
  }
  if (outcome.Status == GETCODE_CONVERTED) return true;
  Fill(outcome, failure);
  return false;
}

// The str built, or the failure; with the GIL, after a signal's exception
// (restored as the GIL came back) has been raised.
py::object Outcome(bool converted, StrBuilder& built,
                   const FileFailure& failure, std::u16string_view text) {
  if (PyErr_Occurred()) throw py::error_already_set();
  if (!converted)
    return FailureOfReport(failure.Result, failure.Report, text);
  PyObject* str = built.Make();
  if (!str) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(str);
}

}  // namespace

bool ShowsLine(const GetCodeStreamResult& result) {
  return result.Line != 0 && !IsDecodingStatus(result.Status);
}

py::tuple StreamFailure(const GetCodeStreamResult& stream,
                        std::u16string_view report, std::string_view bytes) {
  GetCodeResult result{};
  result.Size = sizeof result;
  result.Status = stream.Status;
  result.EngineError = stream.EngineError;
  result.Needed = Narrowed(stream.Needed);
  result.Location = {Narrowed(stream.Line), Narrowed(stream.Column),
                     Narrowed(stream.Offset)};
  result.ByteOffset = Narrowed(stream.ByteOffset);
  std::u16string text;
  if (ShowsLine(stream) && !bytes.empty()) {
    try {
      text = DecodedText(bytes);
    } catch (const std::bad_alloc&) {
      text.clear();
    }
  }
  return FailureOfReport(result, report, text);
}

// Files and texts up to this size are converted at once: a file's bytes,
// their UTF-16 and the stream's (up to 7.8 bytes a byte of the file, for
// the densest markup) stay within 32 MiB. Larger ones are converted through
// the stream, which holds little more than the str and looks for Ctrl-C as
// it goes, at a quarter or so of the whole call's speed. Bytes in memory
// are converted whole whatever their size.
constexpr std::size_t WholeBytes = std::size_t{2} << 20;

py::object ConvertText(py::str text) {
  StrView view;
  if (ViewOf(text.ptr(), view) != 0) throw py::error_already_set();
  Output output;
  Units units;
  std::optional<GetCodeLocation> zero;
  StrBuilder built;
  FileFailure failure;
  bool streamed = false, converted = false;
  {
    Unlocked unlocked;
    units = UnitsOf(view);
    zero = FindZeroUnit(units.View());
    if (!zero && units.Size > WholeBytes / sizeof(char16_t)) {
      streamed = true;
      converted = ConvertTextStreamed(units.View(), built, failure, unlocked);
    } else if (!zero) {
      Prepare(output, FirstGuess(units.Size));
      Run(output, 0, [&](char16_t* area, std::size_t capacity,
                         GetCodeResult* result) {
        GetCodeWithResult(units.Data, area, capacity, result);
      });
    }
  }
  if (zero) {
    GetCodeResult result{};
    result.Size = sizeof result;
    result.Status = GETCODE_NUL_CHARACTER;
    result.Location = *zero;
    std::u16string_view text = units.View();
    std::u16string reason;
    for (const char* c = GetCodeReason(&result); *c; ++c) reason += *c;
    return Failure(result, reason, LineExcerpt(text, *zero), text);
  }
  if (streamed) {
    if (converted) units = Units{};
    return Outcome(converted, built, failure, units.View());
  }
  if (!output.Converted()) return FailureOfReport(output, units.View());
  units = Units{};  // a copy of the text is freed before the str is made
  return Str(output.Written(), true);
}

py::object ConvertBuffer(py::handle data) {
  Buffer buffer(data);
  Output output;
  std::u16string text;
  {
    Unlocked unlocked;
    ConvertBytes(buffer.Bytes(), output);
    if (output.Result.Location.Line != 0 && !output.Converted())
      text = DecodedText(buffer.Bytes());
  }
  if (!output.Converted()) return FailureOfReport(output, text);
  return Str(output.Written(), true);
}

py::object ConvertDescriptor(int descriptor) {
  Output output;
  std::u16string text;
  StrBuilder built;
  FileFailure failure;
  bool streamed = false, converted = false;
  try {
    Unlocked unlocked;
    std::optional<std::size_t> size = RegularFileSize(descriptor);
    if (size && *size > WholeBytes) {
      streamed = true;
      converted = ConvertRegularFile(descriptor, built, failure, unlocked);
    } else {
      std::string kept;
      if (!size || !ConvertInArea(descriptor, *size, output)) {
        kept = ReadAll(descriptor, size.has_value());
        output = Output{};
        ConvertBytes(kept, output);
      }
      if (output.Result.Location.Line != 0 && !output.Converted()) {
        // The stream took the place of the bytes: they are read again.
        if (size && kept.empty()) kept = ReadAll(descriptor, true);
        text = DecodedText(kept);
      }
    }
  } catch (const std::system_error& error) {
    errno = error.code().value();
    PyErr_SetFromErrno(PyExc_OSError);
    throw py::error_already_set();
  }
  if (streamed) return Outcome(converted, built, failure, failure.Text);
  if (!output.Converted()) return FailureOfReport(output, text);
  return Str(output.Written(), true);
}

}  // namespace getcode::python
