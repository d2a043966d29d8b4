// The interval timers of the first script engine: `setInterval` and `setTimeout` create a
// `ScriptIntervalTimer` that calls a function, or a method of an object by name, with the arguments stored
// at its creation; `clearInterval` and `clearTimeout` clear one by its id. The timer holds its target
// weakly: a target that died makes the timer dead at its next check. Its stored values are traced through
// an exact root of its own, since the timer itself lives outside the collector.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "legacy/object/script_atom.h"
#include "player/core/player/interval_timers.h"

namespace QZgc {
class GCWeakRef;
}

namespace coreplayer {

class ScriptObject;
struct NativeCallInfo;

class ScriptIntervalTimer final : public PlayerTimer {
 public:
  // `methodName` undefined: the target itself is called. `args` are copied.
  ScriptIntervalTimer(bool repeating, CorePlayer* player, ScriptPlayer* ownerMovie,
                      QZgc::GCObject* ownerContext, double period, ScriptObject* target,
                      ScriptAtom methodName, const ScriptAtom* args, int32_t argc);
  ~ScriptIntervalTimer() override;

  void fire() override;
  void checkAlive() override;
  void finishDeferredFire() override;

  ScriptObject* target() const;
  ScriptAtom methodName() const { return methodName_; }
  const std::vector<ScriptAtom>& arguments() const { return arguments_; }

 private:
  class Root;

  ScriptAtom methodName_;
  std::vector<ScriptAtom> arguments_;
  QZgc::GCWeakRef* target_ = nullptr;
  std::unique_ptr<Root> root_;
};

// The interval natives' kinds.
enum IntervalNativeKind : int32_t { kSetInterval = 0, kClearInterval = 1, kSetTimeout = 2 };

// The one entry point of the interval natives: creates a repeating (0) or one-shot (2) timer and leaves its
// id in the call's result, or clears a timer (1). Calls that lack what they need do nothing.
void intervalNative(CorePlayer* player, NativeCallInfo& call, int32_t kind);

}  // namespace coreplayer
