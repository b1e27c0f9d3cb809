#pragma once

#include <getcode.h>

#include <cstddef>

#include "Outcome.h"

namespace getcode {

// Which converters a call may use: the fast one first, or the engine walk
// alone, which tests take to compare the two.
enum class Route { FastFirst, EngineOnly };

// The stream, or a report, into a bounded area, and what became of the
// conversion. What GetCodeWithResult does.
Outcome Convert(const char16_t* XmlText, char16_t* Buffer, std::size_t Capacity,
                Route route) noexcept;

// The same as GetCodeLocated (and GetCodeEx, without a location) answer it.
bool Convert(const char16_t* XmlText, char16_t* Buffer, std::size_t Capacity,
             std::size_t* Needed, Route route,
             GetCodeLocation* Location = nullptr) noexcept;

}  // namespace getcode
