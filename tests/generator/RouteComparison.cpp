/*
 * Runs one document through the engine-only route and the fast-first route, each into an area
 * prefilled with the same private-use pattern. It then compares status, engine error, needed size
 * and location, and every area unit, including sixteen guard units past the capacity.
 * CompareRoutes does this at a roomy capacity and, with `smaller`, also at the engine's needed
 * size, one unit less, 16 and 0. CompareAt keeps only the first difference in the caller's
 * optional and after that runs the engine alone. A difference carries a kind built from both
 * statuses and the differing parts, and a description with the document and a bounded slice of
 * each area.
 */
#include "RouteComparison.h"

#include <boundary/Convert.h>
#include <fast/FastConverter.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "../Printable.h"

namespace getcode::test {
namespace {

// Units past the capacity given to Convert; any change there means a route wrote beyond its room.
constexpr std::size_t GuardUnits = 16;
// Longer areas are shown in part: documents are short, streams rarely long.
constexpr std::size_t ShownUnits = 2000;

struct RouteResult {
  Outcome Result;
  std::u16string Area;  // the capacity, then the guard units
};

// The same for both routes, and unlike any stream: private-use units.
std::u16string FilledArea(std::size_t capacity) {
  // Unit i is 0xE000 + (i * 37) % 0x1000, so every value stays in U+E000..U+EFFF: i = 1 gives
  // 0xE025, and i = 111 gives 4107 % 4096 = 11, so 0xE00B.
  std::u16string area(capacity + GuardUnits, u'\0');
  for (std::size_t i = 0; i < area.size(); ++i)
    area[i] = static_cast<char16_t>(0xE000 + (i * 37) % 0x1000);
  return area;
}

RouteResult ConvertBy(const std::u16string& document, std::size_t capacity,
                      Route route) {
  // Only `capacity` is passed to Convert, so the guard units that follow it should keep their
  // fill.
  RouteResult result{{}, FilledArea(capacity)};
  result.Result =
      Convert(document.c_str(), result.Area.data(), capacity, route);
  return result;
}

const char* StatusName(GetCodeStatus status) {
  static constexpr const char* Names[] = {
      "converted",     "not well formed",  "unbound prefix",
      "output limit",  "area too small",   "out of memory",
      "invalid bytes", "unknown encoding", "NUL character"};
  // Indexes by the enum's numeric value; a value past the table gives "unknown status" instead of
  // indexing beyond it.
  const auto index = static_cast<std::size_t>(status);
  return index < std::size(Names) ? Names[index] : "unknown status";
}

std::string StatusOf(const Outcome& outcome) {
  std::string status = StatusName(outcome.Status);
  if (outcome.EngineError != 0)
    status += " (error " + std::to_string(outcome.EngineError) + ")";
  return status;
}

// The area up to `shown` units, and whether the rest is as it was filled.
std::string Describe(const RouteResult& result, std::size_t shown) {
  const Outcome& outcome = result.Result;
  // Rebuilds the fill for the same capacity, to tell whether the units from `shown` onward were
  // left as filled.
  const std::u16string filled = FilledArea(result.Area.size() - GuardUnits);
  const bool restFilled = std::equal(result.Area.begin() + shown,
                                     result.Area.end(), filled.begin() + shown);
  return StatusOf(outcome) + ", needed " + std::to_string(outcome.Needed) +
         ", line " + std::to_string(outcome.Where.Line) + " column " +
         std::to_string(outcome.Where.Column) + " offset " +
         std::to_string(outcome.Where.Offset) + ", byte offset " +
         std::to_string(outcome.ByteOffset) + "\n    area: " +
         Printable(std::u16string_view(result.Area).substr(0, shown)) +
         (restFilled ? " (the rest as filled)" : " ... (more written)");
}

// Which parts of the two results differ, or nothing.
std::string Differing(const RouteResult& fast, const RouteResult& engine) {
  const Outcome& a = fast.Result;
  const Outcome& b = engine.Result;
  std::string parts;
  // Joins the part names with commas: status and area differing gives "status, area".
  auto note = [&parts](bool differs, const char* part) {
    if (differs) parts += std::string(parts.empty() ? "" : ", ") + part;
  };
  note(a.Status != b.Status || a.EngineError != b.EngineError, "status");
  note(a.Needed != b.Needed, "needed");
  note(a.Where.Line != b.Where.Line ||
           a.Where.Column != b.Where.Column ||
           a.Where.Offset != b.Where.Offset ||
           a.ByteOffset != b.ByteOffset,
       "location");
  note(fast.Area != engine.Area, "area");
  return parts;
}

std::size_t FirstDifferentUnit(const std::u16string& a,
                               const std::u16string& b) {
  // With both ranges passed, mismatch stops at the shorter end; equal areas give the area's size.
  return static_cast<std::size_t>(
      std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

// Compares at one capacity; returns the engine's result.
RouteResult CompareAt(const std::u16string& document, std::size_t capacity,
                      std::optional<RouteDifference>& difference) {
  RouteResult engine = ConvertBy(document, capacity, Route::EngineOnly);
  // Once a difference is recorded, only the engine runs, because callers still read its Needed.
  if (difference) return engine;
  RouteResult fast = ConvertBy(document, capacity, Route::FastFirst);
  const std::string parts = Differing(fast, engine);
  if (parts.empty()) return engine;
  // For example, needed sizes 30 and 25 with areas parting at 12 show max(30, 25, 13) + 8 = 38
  // units, capped by the area size and ShownUnits.
  const std::size_t parting = FirstDifferentUnit(fast.Area, engine.Area);
  // Past both outputs and the first different unit, only what was filled.
  const std::size_t shown = std::min(
      {fast.Area.size(), ShownUnits,
       std::max({fast.Result.Needed, engine.Result.Needed, parting + 1}) + 8});
  // The second field is the kind, which is compared across documents, so it holds only the
  // statuses and part names and never the document.
  difference = RouteDifference{
      capacity,
      "fast first " + StatusOf(fast.Result) + ", engine " +
          StatusOf(engine.Result) + ": " + parts + " differ",
      "document (" + std::to_string(document.size()) + " units): " +
          Printable(document) + "\n  at capacity " + std::to_string(capacity) +
          ", " + parts + " differ; first different unit of the areas: " +
          std::to_string(parting) + "\n  fast first: " + Describe(fast, shown) +
          "\n  engine:     " + Describe(engine, shown)};
  return engine;
}

}  // namespace

bool TakenFast(const std::u16string& document) {
  // No area and zero capacity; only whether ConvertFast reports a conversion is used.
  CodeWriter measuring(nullptr, 0);
  return ConvertFast(document.c_str(), measuring).Converted();
}

Comparison CompareRoutes(const std::u16string& document, bool smaller) {
  Comparison comparison;
  // Four units per document unit plus 4096: a 100-unit document gets 4496.
  const std::size_t roomy = 4 * document.size() + 4096;
  const RouteResult engine = CompareAt(document, roomy, comparison.Difference);
  // Judged by the engine at the roomy capacity, whatever the fast route did.
  comparison.Converted = engine.Result.Status == GETCODE_CONVERTED;
  if (!smaller) return comparison;
  const std::size_t needed = engine.Result.Needed;
  // Any capacity equal to roomy is skipped, since it was compared already.
  std::vector<std::size_t> capacities = {needed, 16, 0};
  // Added only when needed is positive, because needed - 1 would wrap around for size_t.
  if (needed > 0) capacities.push_back(needed - 1);
  for (std::size_t capacity : capacities)
    if (capacity != roomy) CompareAt(document, capacity, comparison.Difference);
  return comparison;
}

}  // namespace getcode::test
