// The shared-object natives' place in the player: the parts make the real shared-object list, and the
// dispatcher of legacy class 2106 (registered with the legacy native classes when the natives are linked).
#pragma once

#include "legacy/object/script_object.h"
#include "player/core/player/player_parts.h"

namespace coreplayer {

// The player's parts make storage's SharedObjectList over the player's file manager from now on.
void installSharedObjects(PlayerParts& parts);

// The legacy SharedObject dispatcher: 0 connect, 1 send, 2 flush, 3 close, 4 getSize, 5 setFps, 6 clear,
// 202 local lookup, 302 local create.
void legacySharedObjectNative(NativeCallInfo& call);

}  // namespace coreplayer
