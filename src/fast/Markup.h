#pragma once

#include "Cursor.h"

namespace getcode::fast {

// The markup that is not elements, each from just after its opening to just
// past its end. False for a fault in it, or for anything the fast converter
// leaves to the engine; `p` is then of no further use.

bool SkipComment(Cursor& p);      // after "<!--"
bool SkipCdata(Cursor& p);        // after "<![CDATA["
bool SkipInstruction(Cursor& p);  // after "<?"

// A comment or processing instruction at `p` ('<'), outside or inside the
// document element.
bool SkipMisc(Cursor& p);

// After "<?xml" and white space. Version 1.x, read as 1.0; the encoding it
// names does not change how the text is read. `standalone`: whether it says
// standalone="yes".
bool SkipXmlDeclaration(Cursor& p, bool& standalone);

}  // namespace getcode::fast
