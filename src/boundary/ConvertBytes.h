#pragma once

#include <getcode.h>

#include <cstddef>

namespace getcode {

// What GetCodeFromBytes does, for a Result whose Size holds at least the
// fields up to Location: the bytes decoded, then converted as
// GetCodeWithResult converts the text.
bool ConvertBytes(const void* Bytes, std::size_t Length, char16_t* Buffer,
                  std::size_t Capacity, GetCodeResult& Result) noexcept;

}  // namespace getcode
