#pragma once

#include <string>

#include "Conversion.h"
#include "ProgressLine.h"

namespace xml2code {

// ConvertFile for the plain and --utf16 forms: the input read a piece at a
// time through the library's stream, and the stream written as it comes,
// in memory that does not grow with either. A document that fails may have
// had some of its stream written already (never all of it: the library
// keeps the last unit until the input is accepted); short streams reach
// Write only once converted.
FileOutcome ConvertStreaming(const std::string& path, bool utf16,
                             const Sink& write, ProgressMode progress);

}  // namespace xml2code
