// The script machine's debugger of a player started for debugging: made with the core, told what only the
// core knows (which movie a code context runs, which value is the player's stack-overflow error).
#include <algorithm>
#include <vector>

#include "diag/debugger/vm/player_vm_debugger.h"
#include "legacy/object/script_atom.h"
#include "platform/host/globals/ct_globals.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/core/util/vexil_string16.h"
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
  // The tool's values of the older world are never objects (those it names by id).
  korvex::Atom fromLegacyValue(ScriptAtom value) override { return core_->fromLegacyPrimitive(value); }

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

korvex::Atom PlayerAvmCore::fromLegacyPrimitive(uintptr_t value) {
  value = plainAtom(value);
  switch (atomKind(value)) {
    case kKindInteger:
    case kKindNumber:
      return doubleToAtom(atomDouble(value));
    case kKindString:
    case kKindName: {
      StringRep16* s = atomString(value);
      return newStringUTF16(s->chars(), int32_t(s->length()))->toAtom();
    }
    case kKindNull:
      return korvex::kNullObjectAtom;
    case kKindBoolean:
      return atomBool(value) ? korvex::kTrueAtom : korvex::kFalseAtom;
    default:
      return korvex::kUndefinedAtom;
  }
}

std::unique_ptr<diag::VmDebuggerHost> PlayerAvmCore::makeVmDebuggerHost() {
  return std::make_unique<AvmDebuggerHost>(this);
}

korvex::Debugger* PlayerAvmCore::createDebugger(uint32_t) {
  // The configuration's debugging switch: a player not started for debugging keeps no debugger, so its
  // speed and its error texts stay as they are.
  if (!debuggerEnabled_ || !player_ || !player_->globals->host().debugging()) return nullptr;
  ownDebugger_ = std::make_unique<diag::PlayerVmDebugger>(this, player_, makeVmDebuggerHost());
  return ownDebugger_.get();
}

}  // namespace coreplayer
