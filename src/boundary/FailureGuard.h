#pragma once

#include "engine/ParseError.h"
#include "writer/CodeWriter.h"

namespace getcode {

// Converts the text into the writer's area. Every failure of parsing or
// walking, memory exhaustion included, ends here as an error report written
// from position 0, and a false result; nothing escapes to the host. A fault
// of the document itself is placed in `fault`; other failures leave it.
bool WriteGuarded(const char16_t* XmlText, CodeWriter& writer,
                  Place& fault) noexcept;

// Replaces whatever was written with "Error:", the message and U+0000 when
// that fits the area as a whole; a report is never left half written.
void WriteReport(CodeWriter& writer, std::u16string_view message) noexcept;

}  // namespace getcode
