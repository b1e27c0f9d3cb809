#pragma once

#include <getcode.h>

#include <cstddef>

namespace getcode {

// What became of one conversion, whichever entry point hands it to the host.
struct Outcome {
  GetCodeStatus Status = GETCODE_CONVERTED;
  int EngineError = 0;  // the engine's XML_Error, or which output limit
  std::size_t Needed = 0;
  GetCodeLocation Location{};
  std::size_t ByteOffset = 0;  // only the bytes entry places a fault in bytes
};

}  // namespace getcode
