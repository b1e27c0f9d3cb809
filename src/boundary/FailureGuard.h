#pragma once

#include <getcode.h>

#include "Outcome.h"
#include "engine/ParseError.h"
#include "writer/CodeWriter.h"

namespace getcode {

// Converts the text into the writer's area. Every failure of parsing or
// walking, memory exhaustion included, ends here as an error report written
// from position 0, and a false result; nothing escapes to the host. The
// failure's status, code and place go to `outcome`, which a success leaves
// as it was.
bool WriteGuarded(const char16_t* XmlText, CodeWriter& writer,
                  Outcome& outcome) noexcept;

// The report of a document's fault, or of another failure (memory, say),
// from position 0.
void ReportParseError(CodeWriter& writer, const ParseError& error) noexcept;
void ReportFailure(CodeWriter& writer, const char* what) noexcept;

// Replaces whatever was written with "Error:", the message and U+0000 when
// that fits the area as a whole; a report is never left half written.
void WriteReport(CodeWriter& writer, std::u16string_view message) noexcept;

// Ends a failed call's output, whatever wrote it: a report that did not fit
// gives way to "Error:output area too small", or to a lone U+0000 when not
// even that fits, and every unit written past it is cleared, so the area
// holds the report and no part of a stream.
void LeaveOnlyReport(CodeWriter& writer) noexcept;

}  // namespace getcode
