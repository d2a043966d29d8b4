// The legacy attach of a character into a clip, shared by the movie-clip methods (a library symbol, and
// duplicates) and the drawing class (the empty script clip): the placement at a script depth, the init
// object's properties, and the construction of the new clip's object by the class registered for its
// symbol.
#pragma once

#include <cstdint>

#include "legacy/object/script_object.h"

namespace coreplayer {

class ScriptPlayer;
class ScriptThread;
class SObject;
struct CharacterDef;

// Places the character into the clip's timeline at script depth `depth` (stored 16384 above), named, in
// place of what stood there, then gives the new clip the init object's properties and constructs its
// object. Refused (null) for a name that is not a name, a depth above 0x7EFFFFFC, or one below -16384 in
// content above version 5.
SObject* attachClipCharacter(NativeCallInfo& call, ScriptThread* clip, CharacterDef* def, ScriptAtom name,
                             int32_t depth, ScriptAtom initObject);
// The init object's enumerable own properties stored on the object of the new node; nothing for a value
// that is no object.
void copyInitObject(NativeCallInfo& call, SObject* node, ScriptAtom initObject);
// The movie's empty script clip (character 0xFFFA), made as a sprite of one frame and no tags on first
// use; null when that id holds a character of another kind.
CharacterDef* emptyScriptClip(ScriptPlayer* movie);

}  // namespace coreplayer
