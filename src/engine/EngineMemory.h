#pragma once

#include <expat.h>

namespace getcode {

// The engine's allocations go through the library's operator new, so that
// every allocation of a conversion fails, and is counted, in one place: a
// host's replacement of operator new sees the engine's memory too.
extern const XML_Memory_Handling_Suite EngineMemory;

}  // namespace getcode
