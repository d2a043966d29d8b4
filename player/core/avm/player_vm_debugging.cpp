// The script machine's debugger of a player started for debugging: made with the core, told what only the
// core knows (which movie a code context runs, which value is the player's stack-overflow error).
#include <algorithm>
#include <vector>

#include "diag/debugger/vm/player_vm_debugger.h"
#include "net/rtmp/bridge/avm1_bridge.h"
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
  explicit AvmDebuggerHost(PlayerAvmCore* core) : core_(core) {}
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
  void beginToolCall(uint32_t timeoutMs) override {
    CorePlayer* player = core_->player();
    saved_.push_back({core_->timeoutState(), player->scriptTimeLimitMs, player->disableScriptStuckDialog,
                      core_->scriptTimeoutSuppressed()});
    if (timeoutMs > 0) player->scriptTimeLimitMs = int32_t(std::min<uint32_t>(timeoutMs, INT32_MAX));
    player->disableScriptStuckDialog = true;
    core_->setScriptTimeoutSuppressed(false);
    core_->armToolCallTimeout(player->scriptTimeLimit());
  }
  void endToolCall() override {
    if (saved_.empty()) return;
    const Saved s = saved_.back();
    saved_.pop_back();
    core_->disarmScriptTimeout();
    CorePlayer* player = core_->player();
    player->scriptTimeLimitMs = s.limitMs;
    player->disableScriptStuckDialog = s.dialogOff;
    core_->setScriptTimeoutSuppressed(s.suppressed);
    core_->restoreTimeoutState(s.state);
  }
  korvex::Atom fromLegacyValue(ScriptAtom value) override { return AVM1Bridge::fromScriptAtom(core_, value); }

 private:
  struct Saved {
    PlayerAvmCore::TimeoutState state;
    int32_t limitMs;
    bool dialogOff;
    bool suppressed;
  };
  PlayerAvmCore* core_;
  std::vector<Saved> saved_;
};

}  // namespace

korvex::Debugger* PlayerAvmCore::createDebugger(uint32_t) {
  // The configuration's debugging switch: a player not started for debugging keeps no debugger, so its
  // speed and its error texts stay as they are.
  if (!debuggerEnabled_ || !player_ || !player_->globals->host().debugging()) return nullptr;
  ownDebugger_ = std::make_unique<diag::PlayerVmDebugger>(this, player_, std::make_unique<AvmDebuggerHost>(this));
  return ownDebugger_.get();
}

}  // namespace coreplayer
