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

// Units a NamedReader's descriptor behind writes in one call, thrown away.
constexpr std::size_t BehindRoom = 4096;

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
  if (handle == reinterpret_cast<iconv_t>(-1)) return;
  iconv_t behind = iconv_open(Native, name.c_str());
  if (behind == reinterpret_cast<iconv_t>(-1)) {
    iconv_close(handle);
    return;
  }
  Open = true;
  Handle = reinterpret_cast<void*>(handle);
  Behind = reinterpret_cast<void*>(behind);
}

NamedReader::~NamedReader() {
  if (!Open) return;
  iconv_close(reinterpret_cast<iconv_t>(Handle));
  iconv_close(reinterpret_cast<iconv_t>(Behind));
}

// A fault in the bytes' own encoding iconv places at its bytes. One found in
// a later step of its conversion, a code point UTF-16 cannot hold (a lone
// surrogate from UTF-7), it places where its call's last character ended,
// or where the call started if none did: given the bytes whole, before the
// bytes that only shifted the state on the way to the fault; given a
// character at a time, after them. The descriptor behind is given the bytes
// in runs from a character's end, as the whole decoding reads them, and
// tells the two apart.
NamedReader::Step NamedReader::Next(std::string_view bytes, char16_t* out) {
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
    if (units > 0 || result != static_cast<std::size_t>(-1)) {
      Read(bytes.substr(0, at), units > 0);
      return {Fault::None, at, units};
    }
    if (error == EINVAL) {
      if (end == bytes.size()) {
        Read(bytes.substr(0, at), false);
        return {Fault::Incomplete, at, 0};
      }
      ++end;
      continue;
    }
    // EILSEQ (E2BIG cannot come with no unit), read by the descriptor
    // behind as far as this read went.
    std::size_t fault = Unread.size() + at;
    Unread.append(bytes.substr(0, end));
    return {Fault::Invalid, at, 0, !FaultOfTheBytes(fault)};
  }
}

// The bytes read are given to the descriptor behind once they pass a few
// KiB, up to the last character's end; bytes after it that only shift the
// state go too once they alone pass that size, all but the last read: a
// fault found in a later step then stops that descriptor where its call
// started, still before the fault's bytes, and is told from one at them.
void NamedReader::Read(std::string_view read, bool gaveUnits) {
  constexpr std::size_t Kept = 4096;
  if (read.empty()) return;
  LastRead = Unread.size();
  Unread.append(read);
  if (gaveUnits) Written = Unread.size();
  if (Unread.size() >= Kept) CatchUp(Written > 0 ? Written : LastRead);
}

void NamedReader::CatchUp(std::size_t upTo) noexcept {
  char* in = Unread.data();
  std::size_t inLeft = upTo;
  char16_t scratch[BehindRoom];
  while (inLeft > 0) {
    char* into = reinterpret_cast<char*>(scratch);
    std::size_t outLeft = sizeof scratch;
    std::size_t result =
        iconv(reinterpret_cast<iconv_t>(Behind), &in, &inLeft, &into, &outLeft);
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) break;
  }
  Unread.erase(0, upTo);
  Written = Written > upTo ? Written - upTo : 0;
  LastRead = LastRead > upTo ? LastRead - upTo : 0;
}

// Whether the descriptor behind, given the bytes kept up to the end of the
// read that failed, stops at the fault as read a character at a time.
bool NamedReader::FaultOfTheBytes(std::size_t fault) noexcept {
  char* in = Unread.data();
  std::size_t inLeft = Unread.size();
  char16_t scratch[BehindRoom];
  for (;;) {
    char* into = reinterpret_cast<char*>(scratch);
    std::size_t outLeft = sizeof scratch;
    std::size_t result =
        iconv(reinterpret_cast<iconv_t>(Behind), &in, &inLeft, &into, &outLeft);
    if (result != static_cast<std::size_t>(-1)) return true;
    int error = errno;
    if (error == E2BIG) continue;
    if (error == EILSEQ)
      return static_cast<std::size_t>(in - Unread.data()) == fault;
    return true;  // read otherwise than a character at a time: the fault stays
  }
}

}  // namespace getcode::bytes
