#pragma once

namespace getcode::fast {

// The markup that is not elements, each from just after its opening to just
// past its end. False for a fault in it, or for anything the fast converter
// leaves to the engine; `p` is then of no further use.

bool SkipComment(const char16_t*& p);      // after "<!--"
bool SkipCdata(const char16_t*& p);        // after "<![CDATA["
bool SkipInstruction(const char16_t*& p);  // after "<?"

// A comment or processing instruction at `p` ('<'), outside or inside the
// document element.
bool SkipMisc(const char16_t*& p);

// After "<?xml" and white space. Version 1.x, read as 1.0; the encoding it
// names does not change how the text is read. `standalone`: whether it says
// standalone="yes".
bool SkipXmlDeclaration(const char16_t*& p, bool& standalone);

}  // namespace getcode::fast
