// The argument routines that the display natives share: display nodes and clips named by a target path or
// a clip reference, the legacy blend-mode values, and the stage window of a call.
#pragma once

#include <cstdint>

#include "legacy/object/script_object.h"

namespace coreplayer {

class LegacyBridge;
class PlayerDisplayList;
class SObject;

// A string or name resolved as a target path from the calling clip, or a clip reference through its
// handle: the display node, or null.
SObject* displayNodeOfArgument(NativeCallInfo& call, ScriptAtom value);
// A string or name argument in place: the reference of the clip it names, or null when it names none.
// Other values stay.
void resolveClipArgument(NativeCallInfo& call, ScriptAtom* value);
// A legacy blend-mode value: null and undefined give 1 ("normal"), a number its integer value when that is
// 1 to 15, a string or name the mode of exactly that name. False, out unchanged, for anything else.
bool parseBlendMode(LegacyBridge& bridge, ScriptAtom value, uint8_t* out);
// A clip's byte counts (getBytesTotal with `total`, else getBytesLoaded): a streamed image's total (-1
// while unknown) and loaded bytes; else the movie's length and loaded bytes for its root, a clip's own tag
// bytes. 0 for an object that is no live clip.
double clipByteCount(ScriptObject* clip, bool total);
// The window of the calling clip's node, else the player's main window; null when there is none.
PlayerDisplayList* callWindow(const NativeCallInfo& call);

}  // namespace coreplayer
