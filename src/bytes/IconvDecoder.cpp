// The encodings iconv knows, by any name it knows them by.
#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>

#include "SystemDecoder.h"

namespace getcode::bytes {
namespace {

constexpr const char* Native =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// Closes the descriptor on every path.
class Converter {
 public:
  explicit Converter(const std::string& name)
      : Handle(iconv_open(Native, name.c_str())) {}
  ~Converter() {
    if (Opened()) iconv_close(Handle);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Opened() const { return Handle != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return Handle; }

 private:
  iconv_t Handle;
};

// Room grown by half: an expansion past one unit a byte is rare.
void Grow(Text& text, std::size_t& room, std::size_t used) {
  std::size_t more = room / 2 + 16;
  if (room > SIZE_MAX / sizeof(char16_t) - 1 - more) throw std::bad_alloc();
  std::unique_ptr<char16_t[]> bigger(new char16_t[room + more + 1]);
  std::copy_n(text.Units.get(), used, bigger.get());
  text.Units = std::move(bigger);
  room += more;
}

}  // namespace

bool DecodeNamed(const std::string& name, std::string_view body, Text& text,
                 DecodeOutcome& outcome) {
  Converter converter(name);
  if (!converter.Opened()) return false;
  // A unit a byte holds the single-byte encodings and most others.
  std::size_t room = body.size();
  if (room > SIZE_MAX / sizeof(char16_t) - 1) throw std::bad_alloc();
  text.Units.reset(new char16_t[room + 1]);
  char* in = const_cast<char*>(body.data());
  std::size_t inLeft = body.size();
  std::size_t used = 0;
  while (inLeft > 0) {
    char* out = reinterpret_cast<char*>(text.Units.get() + used);
    std::size_t outLeft = (room - used) * sizeof(char16_t);
    std::size_t result = iconv(converter.Get(), &in, &inLeft, &out, &outLeft);
    int error = errno;
    used = room - outLeft / sizeof(char16_t);
    if (result != static_cast<std::size_t>(-1)) break;
    if (error == E2BIG) {
      Grow(text, room, used);
      continue;
    }
    outcome.Found = error == EINVAL ? Fault::Incomplete : Fault::Invalid;
    outcome.Byte = static_cast<std::size_t>(in - body.data());
    break;
  }
  outcome.Units = used;
  return true;
}

std::size_t NamedBytesFor(const std::string& name, std::string_view body,
                          std::size_t units) noexcept {
  Converter converter(name);
  if (!converter.Opened()) return 0;
  // Converting into room for exactly `units` units stops where they end.
  char16_t scratch[256];
  char* in = const_cast<char*>(body.data());
  std::size_t inLeft = body.size();
  while (units > 0 && inLeft > 0) {
    std::size_t now = std::min(units, std::size(scratch));
    char* out = reinterpret_cast<char*>(scratch);
    std::size_t outLeft = now * sizeof(char16_t);
    std::size_t result = iconv(converter.Get(), &in, &inLeft, &out, &outLeft);
    std::size_t written = now - outLeft / sizeof(char16_t);
    units -= written;
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) break;
    if (written == 0) break;  // a pair that does not fit the units left
  }
  return static_cast<std::size_t>(in - body.data());
}

NamedReader::NamedReader(const std::string& name) noexcept {
  iconv_t handle = iconv_open(Native, name.c_str());
  Open = handle != reinterpret_cast<iconv_t>(-1);
  if (Open) Handle = reinterpret_cast<void*>(handle);
}

NamedReader::~NamedReader() {
  if (Open) iconv_close(reinterpret_cast<iconv_t>(Handle));
}

NamedReader::Step NamedReader::Next(std::string_view bytes,
                                    char16_t* out) noexcept {
  // Given one byte more at a time from where the last read stopped, the
  // converter ends each read where a character's bytes end, as it does when
  // its room ends there; given the rest of the piece, it would read on
  // through bytes that only shift its state.
  std::size_t at = 0;
  std::size_t end = 1;
  for (;;) {
    char* in = const_cast<char*>(bytes.data()) + at;
    std::size_t inLeft = end - at;
    char* into = reinterpret_cast<char*>(out);
    std::size_t outLeft = Room * sizeof(char16_t);
    std::size_t result = iconv(reinterpret_cast<iconv_t>(Handle), &in,
                               &inLeft, &into, &outLeft);
    int error = errno;
    at = static_cast<std::size_t>(in - bytes.data());
    std::size_t units = Room - outLeft / sizeof(char16_t);
    if (units > 0 || result != static_cast<std::size_t>(-1))
      return {Fault::None, at, units};
    if (error == EINVAL) {
      if (end == bytes.size()) return {Fault::Incomplete, at, 0};
      ++end;
      continue;
    }
    return {Fault::Invalid, at, 0};  // EILSEQ; E2BIG cannot come with no unit
  }
}

}  // namespace getcode::bytes
