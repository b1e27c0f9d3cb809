// Feeds arbitrary bytes, read as UTF-16LE text, through the bounded entry
// point and checks what every caller relies on: a stream the reader accepts
// or a terminated report, no longer than the amplification limit allows, the
// same output at exactly the measured size, and no write past the capacity
// however small.
#include <getcode.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <getcode_reader.hpp>
#include <string_view>
#include <vector>

namespace {

constexpr char16_t Guard = 0xBEEF;
constexpr std::size_t GuardUnits = 16;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Converts into an area of `capacity` units followed by guard units, which
// must come back untouched.
std::vector<char16_t> ConvertInto(const std::u16string& text,
                                  std::size_t capacity, bool& complete,
                                  std::size_t& needed) {
  std::vector<char16_t> area(capacity + GuardUnits, Guard);
  complete = GetCodeEx(text.c_str(), area.data(), capacity, &needed);
  for (std::size_t i = capacity; i < area.size(); ++i) Check(area[i] == Guard);
  area.resize(capacity);
  return area;
}

// The longest output the amplification limit allows for `text`: the
// threshold, or the factor times the units before the first U+0000, whichever
// is larger. The product saturates rather than wraps: no length exceeds it.
std::size_t OutputLimit(const std::u16string& text) {
  const std::size_t read = std::u16string_view(text.c_str()).size();
  constexpr std::size_t Factor = GETCODE_OUTPUT_FACTOR;
  const std::size_t scaled =
      read > SIZE_MAX / Factor ? SIZE_MAX : read * Factor;
  return std::max<std::size_t>(GETCODE_OUTPUT_THRESHOLD, scaled);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * sizeof(char16_t));

  std::size_t needed = 0;
  Check(!GetCodeEx(text.c_str(), nullptr, 0, &needed));
  Check(needed > 0);
  Check(needed <= OutputLimit(text));

  bool complete = false;
  std::size_t again = 0;
  std::vector<char16_t> exact = ConvertInto(text, needed, complete, again);
  Check(again == needed);
  std::u16string_view output(exact.data(), exact.size());
  if (complete) {
    Check(!getcode::CheckCodeStream(output));
  } else {
    Check(output.substr(0, 6) == u"Error:");
    Check(output.back() == u'\0');
  }

  // The unbounded entry point needs room for whatever the walk writes before
  // a failure as well, so it is compared on complete streams only.
  if (complete) {
    std::vector<char16_t> unbounded(needed + GuardUnits, Guard);
    Check(GetCode(text.c_str(), unbounded.data()));
    Check(std::memcmp(unbounded.data(), exact.data(),
                      needed * sizeof(char16_t)) == 0);
    for (std::size_t i = needed; i < unbounded.size(); ++i)
      Check(unbounded[i] == Guard);
  }

  bool shortComplete = true;
  ConvertInto(text, needed - 1, shortComplete, again);
  Check(!shortComplete && again == needed);
  return 0;
}
