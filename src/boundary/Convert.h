#pragma once

#include <getcode.h>

#include <cstddef>

namespace getcode {

// Which converters a call may use: the fast one first, or the engine walk
// alone, which tests take to compare the two.
enum class Route { FastFirst, EngineOnly };

// What GetCodeLocated does (and GetCodeEx, without a location): the stream,
// or a report, into a bounded area.
bool Convert(const char16_t* XmlText, char16_t* Buffer, std::size_t Capacity,
             std::size_t* Needed, Route route,
             GetCodeLocation* Location = nullptr) noexcept;

}  // namespace getcode
