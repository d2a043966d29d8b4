// The player's core and toplevel that a script object of the running system belongs to: every object the
// player's scripts make lives in a PlayerAvmCore under a PlayerToplevel.
#pragma once

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "vm/core/script_object.h"

namespace coreplayer {

inline PlayerAvmCore* coreOf(korvex::ScriptObject* object) {
  return static_cast<PlayerAvmCore*>(object->core());
}

inline PlayerToplevel* toplevelOf(korvex::ScriptObject* object) {
  return static_cast<PlayerToplevel*>(object->toplevel());
}

}  // namespace coreplayer
