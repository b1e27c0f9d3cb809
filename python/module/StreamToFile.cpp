#include "StreamToFile.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "SourceConversion.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace getcode::python {
namespace {

namespace py = pybind11;

// UTF-8 gathered and written a MiB at a time, without the GIL. A pair of
// surrogates may be split between pieces; a lone one (no document read
// from bytes gives one) is written as its three bytes.
class Utf8File {
 public:
  explicit Utf8File(int descriptor) : Descriptor(descriptor) {
    Bytes.reserve(Flush + 8);
  }

  static void Put(void* context, const char16_t* units, std::size_t count) {
    auto& self = *static_cast<Utf8File*>(context);
    for (std::size_t i = 0; i < count; ++i) self.Unit(units[i]);
    if (self.Bytes.size() >= Flush) self.Drain();
  }

  // The rest; throws std::system_error when the file cannot be written.
  void Close() {
    if (High) Code(High);
    High = 0;
    Drain();
    if (Error) throw std::system_error(Error, std::generic_category());
  }

  int Failed() const { return Error; }

 private:
  static constexpr std::size_t Flush = std::size_t{1} << 20;

  void Unit(char16_t unit) {
    if (High) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        Code(0x10000 + ((char32_t{High} - 0xD800) << 10) + (unit - 0xDC00));
        High = 0;
        return;
      }
      Code(High);
      High = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      High = unit;
      return;
    }
    Code(unit);
  }

  void Code(char32_t code) {
    if (code < 0x80) {
      Bytes += static_cast<char>(code);
    } else if (code < 0x800) {
      Bytes += static_cast<char>(0xC0 | (code >> 6));
      Bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      Bytes += static_cast<char>(0xE0 | (code >> 12));
      Bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      Bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      Bytes += static_cast<char>(0xF0 | (code >> 18));
      Bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      Bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      Bytes += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // Writes what is gathered; a failure is kept and later bytes dropped.
  void Drain() {
    std::size_t done = 0;
    while (!Error && done < Bytes.size()) {
#if defined(_WIN32)
      unsigned want = static_cast<unsigned>(
          Bytes.size() - done < (1u << 30) ? Bytes.size() - done : (1u << 30));
      int wrote = _write(Descriptor, Bytes.data() + done, want);
#else
      ssize_t wrote =
          write(Descriptor, Bytes.data() + done, Bytes.size() - done);
#endif
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) Error = errno;
      else done += static_cast<std::size_t>(wrote);
    }
    Bytes.clear();
  }

  int Descriptor;
  std::string Bytes;
  char16_t High = 0;  // a high surrogate waiting for its pair
  int Error = 0;
};

}  // namespace

py::object ConvertToDescriptor(py::object read, py::object seek,
                               std::uint64_t total, int descriptor) {
  Utf8File file(descriptor);
  SourceConversion conversion(std::move(read), std::move(seek), total,
                              Utf8File::Put, &file);
  while (conversion.Step()) {
    if (file.Failed()) conversion.Stop();
  }
  if (!conversion.Converted() && !file.Failed()) return conversion.Failure();
  try {
    file.Close();
  } catch (const std::system_error& error) {
    errno = error.code().value();
    PyErr_SetFromErrno(PyExc_OSError);
    throw py::error_already_set();
  }
  return py::none();
}

}  // namespace getcode::python
