// Feeds arbitrary bytes, read as UTF-16LE text, to both converters and aborts
// on any difference a caller could see: a document the fast converter takes
// must give the engine walk's stream, and the route that tries the fast
// converter first must leave the whole area as the engine alone leaves it,
// measured, written at exactly the measured size, with room to spare and one
// unit short, never past the area.
#include <boundary/Convert.h>
#include <fast/FastConverter.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using getcode::Route;

constexpr char16_t Guard = 0xBEEF;
constexpr std::size_t GuardUnits = 16;

struct Result {
  bool Complete = false;
  std::size_t Needed = 0;
  std::u16string Output;  // what the area holds: up to Needed, or all
  bool operator==(const Result&) const = default;
};

void Show(const Result& result) {
  std::fprintf(stderr, "  %s, %zu units: ", result.Complete ? "true" : "false",
               result.Needed);
  for (std::size_t i = 0; i < std::min<std::size_t>(result.Output.size(), 400);
       ++i) {
    unsigned unit = result.Output[i];
    std::fprintf(stderr, unit >= 0x20 && unit < 0x7F ? "%c" : "\\u%04X", unit);
  }
  std::fputc('\n', stderr);
}

void Agree(const char* what, const Result& a, const Result& b) {
  if (a == b) return;
  std::fprintf(stderr, "%s: the results differ\n", what);
  Show(a);
  Show(b);
  std::abort();
}

// The fast converter alone, in place of a route.
constexpr std::optional<Route> FastAlone;

// Converts into `capacity` units followed by guard units, which must come
// back untouched; with no area at all for capacity 0, as when measuring.
Result Run(const char16_t* text, std::optional<Route> route,
           std::size_t capacity, bool whole = false) {
  std::vector<char16_t> area(capacity + GuardUnits, Guard);
  char16_t* buffer = capacity ? area.data() : nullptr;
  Result result;
  if (route) {
    result.Complete =
        getcode::Convert(text, buffer, capacity, &result.Needed, *route);
  } else {
    getcode::CodeWriter writer(buffer, capacity);
    result.Complete = getcode::ConvertFast(text, writer).Converted();
    result.Needed = writer.WritePos();
  }
  if (!std::all_of(area.begin() + capacity, area.end(),
                   [](char16_t unit) { return unit == Guard; })) {
    std::fprintf(stderr, "written past an area of %zu units\n", capacity);
    std::abort();
  }
  result.Output.assign(area.data(),
                       whole ? capacity : std::min(capacity, result.Needed));
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::size_t units = size / 2;
  std::vector<char16_t> text(units + 1, u'\0');
  std::memcpy(text.data(), data, units * sizeof(char16_t));
  const char16_t* xml = text.data();

  Result engine = Run(xml, Route::EngineOnly, 0);
  Agree("measured", Run(xml, Route::FastFirst, 0), engine);
  const std::size_t needed = engine.Needed;
  if (needed == 0) std::abort();  // a stream or a report is never empty
  Result exact = Run(xml, Route::EngineOnly, needed);
  Agree("written", Run(xml, Route::FastFirst, needed), exact);
  const std::size_t roomy = 2 * needed + units + 64;
  Agree("with room to spare", Run(xml, Route::FastFirst, roomy, true),
        Run(xml, Route::EngineOnly, roomy, true));

  // In the engine's room, a longer fast stream shows as a different length.
  Result fast = Run(xml, FastAlone, needed);
  if (fast.Complete) Agree("fast converter and engine", fast, exact);
  // The fast converter reads aligned blocks of eight units: where in a block
  // the text starts must not change whether or what it converts.
  std::vector<char16_t> moved(units + 1 + 8, u'\0');
  for (std::size_t shift = 1; shift < 8; ++shift) {
    std::copy(text.begin(), text.end(), moved.begin() + shift);
    Result at = Run(moved.data() + shift, FastAlone, needed);
    if (at.Complete || fast.Complete) Agree("text moved by units", at, fast);
  }

  // One unit short: no stream, the same size asked for, and the same area.
  Result cut = Run(xml, Route::EngineOnly, needed - 1, true);
  if (cut.Complete || cut.Needed != needed) {
    std::fprintf(stderr, "one unit short: not refused with the size\n");
    std::abort();
  }
  Agree("one unit short", Run(xml, Route::FastFirst, needed - 1, true), cut);
  return 0;
}
