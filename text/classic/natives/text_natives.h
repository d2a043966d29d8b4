// What the classic text natives share: their core and toplevel, the field of a TextField, a new TextFormat
// with every property unset, the errors they raise with their parameter names, the content's size limit
// and compatibility bits, and the value conversions between script atoms and the format record.
#pragma once

#include <cstdint>
#include <string>

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/natives/text_objects.h"
#include "vm/core/atom.h"
#include "vm/lib/vm_string.h"

namespace coreplayer::text_natives {

using coreplayer::coreOf;
using coreplayer::toplevelOf;

// Error codes.
constexpr int32_t kIncorrectType = 2005;
constexpr int32_t kIndexOutOfBounds = 2006;
constexpr int32_t kNullArgument = 2007;
constexpr int32_t kStyleSheetAttached = 2009;

// TypeError 2007 naming the parameter when `value` is null.
void requireNonNull(korvex::ScriptObject* self, const void* value, const char* name);
[[noreturn]] void throwNotAccepted(korvex::ScriptObject* self, const char* name);
[[noreturn]] void throwOutOfBounds(korvex::ScriptObject* self);

// A new TextFormat of the running toplevel, every property unset (its constructor, which only stores the
// arguments it is given, does not run).
TextFormatObject* newTextFormat(korvex::ScriptObject* self);

// The player's compatibility bits of the running content that the text natives test (bit numbers of the
// code context's player mask): replaceSelectedText of an unfocused field replaces its saved selection
// (from SWF 11), setSelection changes an unfocused field's live selection (from SWF 13).
constexpr int kReplaceSavedSelection = 42;
constexpr int kSelectWhileUnfocused = 43;
bool hasCompatibilityBit(korvex::ScriptObject* self, int bit);
// Whether a size of the record is capped at 127 points for the running content: while bit 0 of the VM's
// compatibility set is clear.
bool limitsTextSize(korvex::ScriptObject* self);

// 16-bit text of a script string and back.
std::u16string unitsOf(const korvex::String* s);
korvex::String* stringOf(korvex::ScriptObject* self, const std::u16string& units);
// A script string of UTF-8 text.
korvex::String* stringOfUtf8(korvex::ScriptObject* self, const std::string& text);

}  // namespace coreplayer::text_natives
