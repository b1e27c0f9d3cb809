// A document read from a Python file object, a chunk at a time, converted
// through the library's streaming entry with the GIL let go while each slice
// is converted. The GIL is taken back briefly as the library tells its
// progress (every MiB read or Mi units written), so Ctrl-C stops even an
// amplified document: the conversion is cancelled and the signal's
// exception raised.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <string>

#include "getcode.h"

namespace getcode::python {

class SourceConversion {
 public:
  // Where the stream goes, without the GIL; may throw std::bad_alloc (the
  // conversion then stops and MemoryError is raised).
  using Sink = void (*)(void* context, const char16_t* units,
                        std::size_t count);

  // `read(size)` gives bytes, b"" at the end; `seek` is None or seeks the
  // source (`seek(0)` reads it again: the stream is then Rereadable);
  // `total` is its length in bytes, or 0.
  SourceConversion(pybind11::object read, pybind11::object seek,
                   std::uint64_t total, Sink sink, void* context);
  ~SourceConversion();
  SourceConversion(const SourceConversion&) = delete;
  SourceConversion& operator=(const SourceConversion&) = delete;

  // Converts one more slice, or finishes; false once finished. With the GIL.
  // Throws error_already_set for the source's errors and Ctrl-C.
  bool Step();
  bool Converted() const { return Outcome.Status == GETCODE_CONVERTED; }
  // Why it failed, as the Python layer takes it (see Conversion.h).
  pybind11::object Failure();
  // Stops the conversion at the library's next progress report, as the
  // sink asks when it cannot take more (its file cannot be written).
  void Stop() { Stopping = true; }

 private:
  static void Deliver(void* context, const char16_t* units, std::size_t count);
  static int Progress(void* context, const GetCodeProgress* progress);
  void Again();
  void Raise();
  void FinishStream();

  pybind11::object Read, Seek;
  Sink Out;
  void* OutContext;
  GetCodeStream* Stream = nullptr;
  pybind11::bytes Chunk;
  std::size_t Used = 0;     // of Chunk
  bool ReadEnded = false;
  bool Finished = false;
  bool Stopping = false;    // the sink failed: stop at the next report
  bool NoMemory = false;
  PyThreadState* Saved = nullptr;  // while the GIL is let go
  PyObject *Signal = nullptr, *SignalValue = nullptr, *SignalTrace = nullptr;
  GetCodeStreamResult Outcome{};
  std::u16string Report;
};

}  // namespace getcode::python
