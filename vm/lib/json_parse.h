// The JSON parser: text to script values (strings, numbers, booleans, null, Arrays and plain Objects).
// Every fault of the text is SyntaxError 1132; very deep nesting meets the VM's stack check. Reviving
// the result is the script half's.
#pragma once

#include "vm/core/atom.h"

namespace korvex {

class String;
class Toplevel;

// The value of the JSON text (a null text is read as the text "null").
Atom parseJson(Toplevel* toplevel, String* text);

}  // namespace korvex
