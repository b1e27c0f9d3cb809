#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace getcode::test {

// Where the two routes part on one document, at one capacity.
struct RouteDifference {
  std::size_t Capacity = 0;
  // The two statuses and errors and which parts differ: differences of one
  // kind most likely share a cause.
  std::string Kind;
  std::string Description;  // the document and both results, printable
};

struct Comparison {
  bool Converted = false;  // by the engine, at the largest capacity
  std::optional<RouteDifference> Difference;  // the first one met
};

// Converts `document` by the route that tries the fast converter first and
// by the engine alone, each into an area filled alike beforehand, and
// compares the whole outcome and every unit of the area and of guard units
// past it: at a capacity that fits the stream; with `smaller` also at
// exactly the engine's size, one unit less, 16 units and none.
Comparison CompareRoutes(const std::u16string& document, bool smaller);

// Whether the fast converter alone converts `document`, without the engine.
bool TakenFast(const std::u16string& document);

}  // namespace getcode::test
