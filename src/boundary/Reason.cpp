#include <expat.h>

#include <type_traits>

#include "Result.h"

namespace getcode {
namespace {

// The engine's reasons are the texts its reports hold, and live as long as
// the library.
static_assert(std::is_same_v<XML_LChar, char>,
              "the engine's messages are narrow strings");

const char* OutputLimitReason(int limit) noexcept {
  switch (limit) {
    case GETCODE_LIMIT_AMPLIFICATION:
      return "code stream amplification limit exceeded";
    case GETCODE_LIMIT_LENGTH:
      return "code stream too long";
    default:
      return nullptr;
  }
}

// Every code of the engine lies below 64; casting any other value to its
// enum would not be defined.
static_assert(XML_ERROR_AMPLIFICATION_LIMIT_BREACH < 64,
              "the engine's codes fit the range checked");
const char* EngineReason(int code) noexcept {
  if (code <= 0 || code >= 64) return nullptr;
  return XML_ErrorString(static_cast<XML_Error>(code));
}

const char* Known(int status, int engineError) noexcept {
  switch (status) {
    case GETCODE_CONVERTED:
      return "converted";
    case GETCODE_NOT_WELL_FORMED:
      // The engine answers null for a code it does not know.
      return EngineReason(engineError);
    case GETCODE_UNBOUND_PREFIX:
      return "unbound prefix";
    case GETCODE_OUTPUT_LIMIT:
      return OutputLimitReason(engineError);
    case GETCODE_AREA_TOO_SMALL:
      return "output area too small";
    case GETCODE_OUT_OF_MEMORY:
      return "out of memory";
    case GETCODE_INVALID_BYTES:
      return "invalid bytes for the encoding";
    case GETCODE_UNKNOWN_ENCODING:
      return "unknown encoding";
    case GETCODE_NUL_CHARACTER:
      return "U+0000 in the document";
    case GETCODE_CANCELLED:
      return "cancelled";
    case GETCODE_FEED_AGAIN:
      return "feed the input again from its start";
    default:
      return nullptr;
  }
}

}  // namespace

const char* ReasonOf(int status, int engineError) noexcept {
  const char* reason = Known(status, engineError);
  return reason ? reason : "unknown status";
}

const char* ReasonOf(const GetCodeResult* Result) noexcept {
  return Accepts(Result) ? ReasonOf(Result->Status, Result->EngineError)
                         : "unknown status";
}

}  // namespace getcode
