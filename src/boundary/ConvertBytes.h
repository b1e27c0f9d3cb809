#pragma once

#include <getcode.h>

#include <cstddef>

#include "Convert.h"

namespace getcode {

// What GetCodeFromBytes does: the bytes decoded, then converted as
// GetCodeWithResult converts the text, by the given route. False, writing
// nothing, for a result it does not accept.
bool ConvertBytes(const void* Bytes, std::size_t Length, char16_t* Buffer,
                  std::size_t Capacity, GetCodeResult* Result,
                  Route route = Route::FastFirst) noexcept;

}  // namespace getcode
