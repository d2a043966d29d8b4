// Where the player's VM core is made.
#include "player/core/avm/player_avm_parts.h"

#include "player/core/avm/player_avm_core.h"
#include "vm/core/exceptions.h"

namespace coreplayer {

std::unique_ptr<PlayerVm> createPlayerAvmCore(CorePlayer* player, bool debuggerEnabled,
                                              const ScriptLibraries& libraries) {
  try {
    return std::make_unique<PlayerAvmCore>(player, debuggerEnabled, libraries);
  } catch (const korvex::ScriptThrow&) {
    // A library that cannot be set up throws a script error out of the construction; only a fatal unwind
    // goes further, to the entry record.
    return nullptr;
  }
}

}  // namespace coreplayer
