#pragma once

namespace getcode {

// The salt of the engine's hash tables, which keeps crafted names from piling
// into one bucket. Drawn at random once per process and never changed: the
// engine would otherwise draw one for every parser, a system call that costs
// more than converting a small document. 0 when no randomness could be had,
// which lets the engine draw its own.
unsigned long HashSalt() noexcept;

}  // namespace getcode
