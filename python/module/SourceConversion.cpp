#include "SourceConversion.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "Conversion.h"

namespace getcode::python {
namespace {

namespace py = pybind11;

// Bytes asked of the source at a time, and given to the stream at a time:
// one write's stream (up to the library's output factor of its input, for
// an amplified document) is what waits to be read.
constexpr std::size_t ChunkBytes = std::size_t{1} << 20;
constexpr std::size_t SliceBytes = std::size_t{1} << 16;
// Bytes read past a fault to show its line, as convert_file reads them.
constexpr std::uint64_t PastFault = std::uint64_t{1} << 16;
constexpr std::size_t ReportUnits = 512;

}  // namespace

SourceConversion::SourceConversion(py::object read, py::object seek,
                                   std::uint64_t total, Sink sink,
                                   void* context)
    : Read(std::move(read)), Seek(std::move(seek)), Out(sink),
      OutContext(context) {
  GetCodeStreamOptions options{};
  options.Size = sizeof options;
  options.Input = GETCODE_INPUT_BYTES;
  options.Piece = Deliver;
  options.Progress = Progress;
  options.Context = this;
  options.Total = total;
  options.Rereadable = Seek.is_none() ? 0 : 1;
  Stream = GetCodeStreamCreate(&options);
  if (!Stream) throw std::bad_alloc();
  Outcome.Size = sizeof Outcome;
}

SourceConversion::~SourceConversion() {
  GetCodeStreamFree(Stream);
  Py_XDECREF(Signal);
  Py_XDECREF(SignalValue);
  Py_XDECREF(SignalTrace);
}

void SourceConversion::Deliver(void* context, const char16_t* units,
                               std::size_t count) {
  auto& self = *static_cast<SourceConversion*>(context);
  if (self.Stopping) return;
  try {
    self.Out(self.OutContext, units, count);
  } catch (...) {  // bad_alloc, or length_error where size_t is short
    self.NoMemory = true;
    self.Stopping = true;
  }
}

// Runs with the GIL let go; takes it for the signal check alone.
int SourceConversion::Progress(void* context, const GetCodeProgress*) {
  auto& self = *static_cast<SourceConversion*>(context);
  if (self.Stopping) return 1;
  if (!self.Saved) return 0;
  PyEval_RestoreThread(self.Saved);
  if (PyErr_CheckSignals() != 0) {
    PyErr_Fetch(&self.Signal, &self.SignalValue, &self.SignalTrace);
    self.Stopping = true;
  }
  self.Saved = PyEval_SaveThread();
  return self.Stopping ? 1 : 0;
}

// The sink's failure or the signal that stopped the conversion.
void SourceConversion::Raise() {
  if (NoMemory) throw std::bad_alloc();
  if (Signal) {
    PyErr_Restore(Signal, SignalValue, SignalTrace);
    Signal = SignalValue = SignalTrace = nullptr;
    throw py::error_already_set();
  }
}

void SourceConversion::Again() {
  Seek(0);
  Chunk = py::bytes();
  Used = 0;
  ReadEnded = false;
}

void SourceConversion::FinishStream() {
  Report.assign(ReportUnits, u'\0');
  Saved = PyEval_SaveThread();
  bool done = GetCodeStreamFinish(Stream, Report.data(), Report.size(),
                                  &Outcome);
  if (!done && Outcome.Status != GETCODE_FEED_AGAIN &&
      Outcome.Needed > Report.size()) {
    try {
      if (Outcome.Needed > Report.max_size()) throw std::bad_alloc();
      Report.assign(static_cast<std::size_t>(Outcome.Needed), u'\0');
      GetCodeStreamFinish(Stream, Report.data(), Report.size(), &Outcome);
    } catch (const std::bad_alloc&) {
      Report.assign(ReportUnits, u'\0');
      GetCodeStreamFinish(Stream, Report.data(), Report.size(), &Outcome);
    }
  }
  PyEval_RestoreThread(Saved);
  Saved = nullptr;
  Report.resize(std::min(Report.find(u'\0'), Report.size()));
}

bool SourceConversion::Step() {
  if (Finished) return false;
  auto chunkSize = [this] {
    return static_cast<std::size_t>(PyBytes_GET_SIZE(Chunk.ptr()));
  };
  if (!ReadEnded && Used == chunkSize()) {
    py::object got = Read(ChunkBytes);
    if (!PyBytes_Check(got.ptr()))
      throw py::type_error("the source's read() must give bytes, not " +
                           std::string(Py_TYPE(got.ptr())->tp_name));
    Chunk = py::reinterpret_steal<py::bytes>(got.release());
    Used = 0;
    ReadEnded = PyBytes_GET_SIZE(Chunk.ptr()) == 0;
  }
  if (ReadEnded) {
    FinishStream();
    Raise();
    if (Outcome.Status == GETCODE_FEED_AGAIN) {
      Again();
      return true;
    }
    Finished = true;
    return false;
  }
  std::size_t slice = std::min(SliceBytes, chunkSize() - Used);
  const char* data = PyBytes_AS_STRING(Chunk.ptr()) + Used;
  Saved = PyEval_SaveThread();
  int status = GetCodeStreamWrite(Stream, data, slice);
  PyEval_RestoreThread(Saved);
  Saved = nullptr;
  Used += slice;
  Raise();
  if (status == GETCODE_FEED_AGAIN) {
    Again();
  } else if (status != GETCODE_CONVERTED) {
    // The stream takes no more: its outcome is the one Finish gives.
    Chunk = py::bytes();
    Used = 0;
    ReadEnded = true;
  }
  return true;
}

py::object SourceConversion::Failure() {
  std::string bytes;
  if (ShowsLine(Outcome) && !Seek.is_none()) {
    // The line around the fault, from the document read again up to a
    // little past it.
    // Left out where memory will not hold that: the fault is told anyway.
    Seek(0);
    std::uint64_t want = Outcome.ByteOffset + PastFault;
    try {
      while (bytes.size() < want) {
        py::bytes got = Read(ChunkBytes);
        std::string_view view = got;
        if (view.empty()) break;
        bytes.append(view);
      }
    } catch (const std::bad_alloc&) {
      bytes = std::string();
    } catch (const std::length_error&) {
      bytes = std::string();
    }
  }
  return StreamFailure(Outcome, Report, bytes);
}

}  // namespace getcode::python
