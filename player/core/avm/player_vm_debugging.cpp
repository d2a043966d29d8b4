// The script machine's debugger of a player started for debugging: made with the core, told what only the
// core knows (which movie a code context runs, which value is the player's stack-overflow error).
#include "diag/debugger/vm/player_vm_debugger.h"
#include "platform/host/globals/ct_globals.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"
#include "vm/core/vtable.h"

namespace coreplayer {

namespace {

class AvmDebuggerHost final : public diag::VmDebuggerHost {
 public:
  ScriptPlayer* movieOf(korvex::CodeContext* context) override {
    // Every code context of a player's core is the player's.
    return context ? static_cast<PlayerCodeContext*>(context)->movie() : nullptr;
  }
  bool isStackOverflowError(korvex::Atom value) override {
    if (!korvex::isObject(value)) return false;
    auto* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(value));
    auto* toplevel = dynamic_cast<PlayerToplevel*>(object->toplevel());
    korvex::ClassClosure* overflow = toplevel ? toplevel->platformClass(kStackOverflowErrorClass) : nullptr;
    return overflow && korvex::AvmCore::istype(value, overflow->ivtable()->traits());
  }
};

}  // namespace

korvex::Debugger* PlayerAvmCore::createDebugger(uint32_t) {
  // The configuration's debugging switch: a player not started for debugging keeps no debugger, so its
  // speed and its error texts stay as they are.
  if (!debuggerEnabled_ || !player_ || !player_->globals->host().debugging()) return nullptr;
  ownDebugger_ = std::make_unique<diag::PlayerVmDebugger>(this, player_, std::make_unique<AvmDebuggerHost>());
  return ownDebugger_.get();
}

}  // namespace coreplayer
