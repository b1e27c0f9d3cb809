#pragma once

#include <cstddef>
#include <string>

// Streams that once made the readers slow, each with a twin of the same
// length whose prefixes never fork. The library writes every valid one of
// them from an ordinary document.
namespace getcode::bench {

// `forks` texts of 1,000,000 units whose six-digit reading holds 2^i + 1
// elements, so that readings part at every fork and stay at different
// depths until the end; then `tail` empty elements. One valid reading. Every
// stream here but the numeric one is otherwise made of empty elements, the
// densest records.
std::u16string ForkingStream(int forks, std::size_t tail);

// `blocks` texts of 150,000 digits, each followed by 10,000 empty elements:
// every text's prefix forks, its wide readings landing far ahead. With
// `digits` false the texts start with a letter and nothing forks.
std::u16string NumericStream(std::size_t blocks, bool digits = true);

// Two valid readings that part at the first text and meet again at one
// depth, then fork-free records up to `length` units: ambiguous, and known
// to be only at the end.
std::u16string AmbiguousStream(std::size_t length);

// A valid stream of exactly `length` units (at least 18) of empty elements,
// the densest records there are: the costliest fork-free stream.
std::u16string ForkFreeStream(std::size_t length);

}  // namespace getcode::bench
