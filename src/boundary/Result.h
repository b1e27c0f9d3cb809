#pragma once

#include <getcode.h>

#include <cstddef>
#include <type_traits>

#include "Convert.h"
#include "Outcome.h"

namespace getcode {

// Whether a struct that starts with its Size holds `field` wholly. Every
// field's end is a constant well within size_t: no sum can wrap.
#define GETCODE_COVERS(object, field)                                   \
  ((object).Size >= offsetof(std::remove_cvref_t<decltype(object)>, field) + \
                        sizeof((object).field))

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
// The same for a status and its EngineError.
const char* ReasonOf(int status, int engineError) noexcept;

}  // namespace getcode
