// The forms of the player's string utilities that take or make a script string. Script strings reach the
// player's 8-bit strings as UTF-8 (a NUL inside the script string ends the copy) and its UTF-16 strings as
// their units; the player's UTF-16 strings become script strings through their flattened units.
#pragma once

#include "player/core/util/file_string.h"
#include "player/core/util/vexil_string.h"
#include "player/core/util/vexil_string16.h"

namespace korvex {
class AvmCore;
class String;
}  // namespace korvex

namespace coreplayer {

// A null script string or one of length 0 gives the empty value.
VexilString vexilStringFromScriptString(korvex::String* s);
VexilString& assignScriptString(VexilString& out, korvex::String* s);
// A new C string (QZgc::systemAlloc) holding the UTF-8 form of s; null for a null s.
char* duplicateScriptString(korvex::String* s);
// The UTF-16 copy of s, not in code-page form; null or empty gives the player's empty node.
VexilString16 vexilString16FromScriptString(String16Owner& player, korvex::String* s);
// The UTF-8 copy of s as the primary form (the shared empty string for null or empty).
VexilFileString& assignScriptString(VexilFileString& out, korvex::String* s);
// A script string of the units of a UTF-16 string (a null representation gives the empty string).
korvex::String* newStringFromStringRep16(korvex::AvmCore* core, StringRep16* rep);
korvex::String* newStringFromVexilString16(korvex::AvmCore* core, const VexilString16& s);

}  // namespace coreplayer
