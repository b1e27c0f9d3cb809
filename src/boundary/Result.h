#pragma once

#include <getcode.h>

#include <cstddef>

#include "Convert.h"
#include "Outcome.h"

namespace getcode {

// Whether the caller's Size covers every field up to Location, the least a
// result may hold; a null result does not.
bool Accepts(const GetCodeResult* Result) noexcept;

// Copies the outcome into the fields that lie wholly within Result->Size;
// the rest of the caller's memory, Size itself included, is left alone.
void Fill(GetCodeResult& Result, const Outcome& outcome) noexcept;

// What GetCodeWithResult does, by the given route.
bool ConvertWithResult(const char16_t* XmlText, char16_t* Buffer,
                       std::size_t Capacity, GetCodeResult* Result,
                       Route route) noexcept;

// The reason of a result in English; never null.
const char* ReasonOf(const GetCodeResult* Result) noexcept;

}  // namespace getcode
