#include "player/core/player/script_interval_timer.h"

#include "legacy/object/script_object.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/weak_ref.h"

namespace coreplayer {

// Keeps the stored values and the weak reference object alive for as long as the timer exists.
class ScriptIntervalTimer::Root : public QZgc::GCRoot {
 public:
  Root(QZgc::GC* gc, ScriptIntervalTimer* timer) : GCRoot(gc, true), timer_(timer) {}
  bool gcTrace(QZgc::GC* gc, size_t) override {
    traceAtom(gc, timer_->methodName_);
    for (ScriptAtom a : timer_->arguments_) traceAtom(gc, a);
    if (timer_->target_) gc->markItem(timer_->target_);
    return false;
  }

 private:
  ScriptIntervalTimer* timer_;
};

namespace {

LegacyBridge* bridgeOf(CorePlayer* player) {
  return player ? player->legacyBridge() : nullptr;
}

// The end of a fire that a debugger hold deferred. The timer is found again by its id: it may have been
// purged meanwhile, and the value its fire left on the stack is taken off all the same.
class DeferredTimerFire final : public DeferredItem {
 public:
  DeferredTimerFire(CorePlayer* player, int32_t id) : player_(player), id_(id) {}
  void replay() override {
    auto* mgr = dynamic_cast<IntervalMgr*>(player_->intervals.get());
    PlayerTimer* timer = mgr ? mgr->findTimer(id_) : nullptr;
    if (timer && !timer->dead) {
      timer->finishDeferredFire();
    } else if (!player_->shuttingDown && !player_->quitRequested) {
      if (LegacyBridge* bridge = bridgeOf(player_)) bridge->actionStack().pop();
    }
  }

 private:
  CorePlayer* player_;
  int32_t id_;
};

}  // namespace

ScriptIntervalTimer::ScriptIntervalTimer(bool repeating, CorePlayer* player, ScriptPlayer* ownerMovie,
                                         QZgc::GCObject* ownerContext, double period, ScriptObject* target,
                                         ScriptAtom methodName, const ScriptAtom* args, int32_t argc)
    : PlayerTimer(repeating, player, ownerMovie, ownerContext, period),
      methodName_(methodName),
      arguments_(args, args + (argc > 0 ? argc : 0)) {
  QZgc::GC* gc = QZgc::gcOf(target);
  target_ = gc->getWeakRef(target);
  root_ = std::make_unique<Root>(gc, this);
}

ScriptIntervalTimer::~ScriptIntervalTimer() = default;

ScriptObject* ScriptIntervalTimer::target() const {
  auto* object = static_cast<ScriptObject*>(target_ ? target_->get() : nullptr);
  return object && !object->isDestroyed() ? object : nullptr;
}

void ScriptIntervalTimer::checkAlive() {
  if (!target()) dead = true;
}

void ScriptIntervalTimer::fire() {
  LegacyBridge* bridge = bridgeOf(player);
  ScriptObject* callee = target();
  if (!bridge || !callee) {
    dead = true;
    return;
  }
  ActionScriptStack& stack = bridge->actionStack();
  // The first argument ends on top.
  for (size_t i = arguments_.size(); i-- > 0;) stack.push(arguments_[i]);
  ScriptObject* rootClip = bridge->host().movieObject(player->rootMovie());
  const auto argc = static_cast<int32_t>(arguments_.size());
  bool entered;
  if (methodName_ != kUndefinedValue)
    entered = bridge->callAndRun(callee, rootClip, methodName_, argc, false, nullptr, kCallPlain);
  else
    entered = bridge->callAndRun(nullptr, rootClip, objectAtom(callee), argc, false, callee, kCallPlain);
  if (entered) player->processActions();
  if (bridge->host().callsAreHeld()) {
    // The result stays on the stack until the hold ends and the deferred call has run.
    bridge->queueDeferred(std::make_unique<DeferredTimerFire>(player, id), this);
  } else {
    stack.pop();
    player->updateAfterEventRequested = false;
  }
  if (!repeating) dead = true;
}

void ScriptIntervalTimer::finishDeferredFire() {
  if (!player->shuttingDown && !player->quitRequested) {
    if (LegacyBridge* bridge = bridgeOf(player)) bridge->actionStack().pop();
    player->updateAfterEventRequested = false;
  }
  reschedule();
}

int32_t IntervalMgr::createScriptTimer(ScriptObject* target, ScriptAtom methodName, double period,
                                       bool repeating, const ScriptAtom* args, int32_t argc,
                                       ScriptPlayer* ownerMovie, QZgc::GCObject* ownerContext) {
  if (!target) return 0;
  return addTimer(std::make_unique<ScriptIntervalTimer>(repeating, player_, ownerMovie, ownerContext, period,
                                                        target, methodName, args, argc));
}

void intervalNative(CorePlayer* player, NativeCallInfo& call, int32_t kind) {
  LegacyBridge* bridge = bridgeOf(player);
  auto* mgr = player ? dynamic_cast<IntervalMgr*>(player->intervals.get()) : nullptr;
  if (!bridge || !mgr) return;
  const ScriptAtom* a = call.args;
  if (kind == kClearInterval) {
    if (call.argc < 1 || a[0] == kUndefinedValue) return;
    const int32_t id = bridge->atomToInt(a[0]);
    if (mgr->isForeign(id, player->currentSecurityContext)) return;
    mgr->clearTimer(id);
    return;
  }
  if (call.argc < 2 || a[1] == kUndefinedValue) return;
  ScriptObject* target = nullptr;
  const ScriptAtom first = plainAtom(a[0]);
  if (atomTag(first) == kKindObject) {
    target = atomObject(first);
  } else if (atomTag(first) == kKindClip) {
    ScriptObjectHandle* handle = atomHandle(first);
    target = handle ? handle->object() : nullptr;
  }
  if (!target) return;
  ScriptAtom methodName = kUndefinedValue;
  int32_t periodIndex = 1;
  if (!target->isFunction()) {
    if (call.argc < 3 || a[2] == kUndefinedValue) return;
    methodName = bridge->toStringAtom(a[1]);
    periodIndex = 2;
  }
  const int32_t period = bridge->atomToInt(a[periodIndex]);
  if (!bridge->canAccessScriptObject(target, 0)) return;
  QZgc::GCObject* context = player->contentVersion() >= 8 ? player->currentSecurityContext : nullptr;
  const int32_t id =
      mgr->createScriptTimer(target, methodName, period, kind == kSetInterval, a + periodIndex + 1,
                             call.argc - periodIndex - 1, player->strictModeMovie, context);
  if (id != 0) call.result = bridge->numberToAtom(id);
}

}  // namespace coreplayer
