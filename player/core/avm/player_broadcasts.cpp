// The player's event broadcasts: frame events per stage, render, resize, full screen, activation, throttle
// and all-complete. Each gathers the live listeners into a temporary collected list first and then
// dispatches, so listeners added or removed meanwhile do not disturb the walk; a listener's exception is
// reported as uncaught and the next listener is served.
#include "player/core/avm/player_broadcasts.h"

#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "vm/core/call_stack.h"
#include "vm/core/exceptions.h"
#include "vm/core/script_object.h"

namespace coreplayer {

namespace {

// Constant-string indices of the event types.
constexpr int32_t kActivate = 1;
constexpr int32_t kDeactivate = 20;
constexpr int32_t kEnterFrame = 22;
constexpr int32_t kExitFrame = 23;
constexpr int32_t kFrameConstructed = 27;
constexpr int32_t kFrameLabel = 28;
constexpr int32_t kRender = 95;
constexpr int32_t kResize = 100;
constexpr int32_t kFullScreen = 145;
constexpr int32_t kAllComplete = 348;
constexpr int32_t kThrottle = 502;
constexpr int32_t kResume = 504;
// The content compatibility bit that enables the all-complete broadcast without a debugger.
constexpr int kAllCompleteBit = 14;
constexpr uint32_t kRenderAfterResizeVersion = 12;

// A temporary list of dispatchers on the core's collector, freed when the broadcast ends.
struct Gathered {
  explicit Gathered(QZgc::GC* gc) : list(gc) {}
  ~Gathered() { list.destroy(); }
  void addLive(korvex::WeakRefList<korvex::ScriptObject>& from) {
    for (uint32_t i = 0; i < from.length(); i++)
      if (korvex::ScriptObject* o = from.get(i)) list.add(o);
  }
  korvex::GCList<korvex::ScriptObject> list;
};

// The broadcast's pseudo-frame: named only for a sampler.
struct PseudoFrame {
  PseudoFrame(korvex::AvmCore* core, const char* name)
      : node(core, core->sampler ? core->internConstantString(name) : nullptr) {}
  korvex::CallStackNode node;
};

// Holds the core's current event target at a broadcast's object for the broadcast's duration.
class EventTargetScope {
 public:
  EventTargetScope(PlayerAvmCore* core, korvex::ScriptObject* target)
      : core_(core), saved_(core->currentEventTarget()) {
    core->setCurrentEventTarget(target);
  }
  ~EventTargetScope() { core_->setCurrentEventTarget(saved_); }

 private:
  PlayerAvmCore* core_;
  korvex::ScriptObject* saved_;
};

}  // namespace

// ---- the stage registries

StageListeners* StageListeners::create(QZgc::GC* gc, korvex::ScriptObject* stage) {
  void* mem = gc->alloc(sizeof(StageListeners),
                        QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced);
  return new (mem) StageListeners(gc, stage);
}

StageListeners::StageListeners(QZgc::GC* gc, korvex::ScriptObject* stage)
    : frame_{korvex::WeakRefList<korvex::ScriptObject>(gc), korvex::WeakRefList<korvex::ScriptObject>(gc),
             korvex::WeakRefList<korvex::ScriptObject>(gc), korvex::WeakRefList<korvex::ScriptObject>(gc)},
      renderDispatchers_(gc),
      renderContexts_(gc),
      invalidations_(gc) {
  stage_ = stage;
}

StageListeners::~StageListeners() {
  for (auto& list : frame_) list.destroy();
  renderDispatchers_.destroy();
  renderContexts_.destroy();
  invalidations_.destroy();
}

bool StageListeners::gcTrace(QZgc::GC* gc, size_t) {
  stage_.trace(gc);
  for (auto& list : frame_) list.gcTrace(gc);
  renderDispatchers_.gcTrace(gc);
  renderContexts_.gcTrace(gc);
  invalidations_.gcTrace(gc);
  services.trace(gc);
  return false;
}

void StageListeners::addRenderListener(korvex::ScriptObject* dispatcher, QZgc::GCObject* securityContext) {
  renderDispatchers_.add(dispatcher);
  renderContexts_.add(securityContext);
}

void StageListeners::removeRenderListener(korvex::ScriptObject* dispatcher, QZgc::GCObject* securityContext) {
  for (uint32_t i = 0; i < renderDispatchers_.length(); i++) {
    if (renderDispatchers_.get(i) == dispatcher && renderContexts_.get(i) == securityContext) {
      renderDispatchers_.removeAt(i);
      renderContexts_.removeAt(i);
      return;
    }
  }
}

void StageListeners::invalidate(QZgc::GCObject* securityContext) {
  if (invalidations_.indexOf(securityContext) < 0) invalidations_.add(securityContext);
}

StageListeners* PlayerAvmCore::stageListeners(korvex::ScriptObject* stage) {
  for (uint32_t i = 0; i < stages_.length(); i++)
    if (stages_.get(i)->stage() == stage) return stages_.get(i);
  StageListeners* s = StageListeners::create(gc(), stage);
  stages_.add(s);
  return s;
}

// ---- dispatch

void PlayerAvmCore::dispatchTo(korvex::ScriptObject* dispatcher, const BroadcastEvent& event) {
  if (!dispatcher || !hooks_->mayDispatch(dispatcher, event.type)) return;
  korvex::ExceptionFrame frame(this, korvex::ExceptionFrame::kReportUncaught);
  try {
    hooks_->dispatch(dispatcher, event);
    frame.endTry();
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    reportUncaughtExceptionFrom(thrown.exception, dispatcher);
  }
}

void PlayerAvmCore::dispatchEach(korvex::GCList<korvex::ScriptObject>& listeners,
                                 const BroadcastEvent& event) {
  // The length is re-read through the list's guarded header at every step.
  for (uint32_t i = 0; i < listeners.length(); i++) dispatchTo(listeners.get(i), event);
}

void PlayerAvmCore::broadcastStageEvent(korvex::ScriptObject* dispatcher, korvex::String* type) {
  PseudoFrame frame(this, "[stageEvent]");
  if (!dispatcher) return;
  BroadcastEvent event;
  event.type = type;
  dispatchTo(dispatcher, event);
}

void PlayerAvmCore::broadcastResize(korvex::ScriptObject* stage) {
  broadcastStageEvent(stage, constantString(kResize));
  ScriptPlayer* root = player_->rootMovie();
  if (stage && root && root->getSwfVersion() >= kRenderAfterResizeVersion)
    broadcastRender(stageListeners(stage));
}

void PlayerAvmCore::broadcastRender(StageListeners* window) {
  PseudoFrame frame(this, "[renderEvent]");
  if (renderBroadcastActive_ || !window) return;
  renderBroadcastActive_ = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{renderBroadcastActive_};
  Gathered dispatchers(gc());
  korvex::GCList<QZgc::GCObject> contexts(gc());
  struct Free {
    korvex::GCList<QZgc::GCObject>& list;
    ~Free() { list.destroy(); }
  } freeContexts{contexts};
  for (uint32_t i = 0; i < window->renderDispatchers_.length(); i++) {
    dispatchers.list.add(window->renderDispatchers_.get(i));  // null once collected: skipped below
    contexts.add(window->renderContexts_.get(i));
  }
  if (window->invalidations_.length() == 0) return;
  BroadcastEvent event;
  event.type = constantString(kRender);
  for (uint32_t i = 0; i < dispatchers.list.length(); i++) {
    korvex::ScriptObject* d = dispatchers.list.get(i);
    if (!d || !hooks_->isLiveDisplayObject(d)) continue;
    QZgc::GCObject* registered = contexts.get(i);
    for (uint32_t j = 0; j < window->invalidations_.length(); j++) {
      QZgc::GCObject* invalidating = window->invalidations_.get(j);
      if (hooks_->mayAccess(registered, invalidating) && hooks_->mayAccess(invalidating, registered)) {
        dispatchTo(d, event);
        break;
      }
    }
  }
  window->invalidations_.clear();
}

void PlayerAvmCore::broadcastFullScreen(korvex::ScriptObject* stage, bool fullScreen, bool interactive) {
  PseudoFrame frame(this, "[fullScreenEvent]");
  if (!stage) return;
  BroadcastEvent event;
  event.kind = BroadcastEvent::kFullScreen;
  event.type = constantString(kFullScreen);
  event.fullScreen = fullScreen;
  event.interactive = interactive;
  dispatchTo(stage, event);
}

void PlayerAvmCore::broadcastFrameEvent(korvex::ScriptObject* stage, int32_t list, int32_t typeIndex) {
  EventTargetScope target(this, stage);
  if (!stage) return;
  Gathered listeners(gc());
  listeners.addLive(stageListeners(stage)->frameListeners(list));
  BroadcastEvent event;
  event.type = constantString(typeIndex);
  dispatchEach(listeners.list, event);
}

void PlayerAvmCore::broadcastEnterFrame(DisplayListPart* list) {
  auto* window = dynamic_cast<NodeWindow*>(list);
  SObject* root = window ? window->rootNode() : nullptr;
  if (auto* stage = root ? static_cast<korvex::ScriptObject*>(root->getScriptObject()) : nullptr)
    broadcastEnterFrame(stage);
}

void PlayerAvmCore::broadcastRenderEvent(DisplayListPart* list) {
  auto* window = dynamic_cast<NodeWindow*>(list);
  SObject* root = window ? window->rootNode() : nullptr;
  auto* stage = root ? static_cast<korvex::ScriptObject*>(root->getScriptObject()) : nullptr;
  if (!stage) return;
  // Nothing to gather on the frames without a request.
  for (uint32_t i = 0; i < stages_.length(); i++)
    if (StageListeners* window = stages_.get(i); window->stage() == stage && window->invalidationCount() > 0)
      return broadcastRender(window);
}

void PlayerAvmCore::stageViewChanged(DisplayListPart* list) {
  auto* window = dynamic_cast<NodeWindow*>(list);
  SObject* root = window ? window->rootNode() : nullptr;
  if (auto* stage = root ? static_cast<korvex::ScriptObject*>(root->getScriptObject()) : nullptr)
    hooks_->stageViewChanged(stage);
}

void PlayerAvmCore::updateStage() {
  auto waiting = [](const StageListeners* window) {
    return window->stageVideoAvailabilityPending || window->vsyncAvailabilityPending;
  };
  bool pending = false;
  for (uint32_t i = 0; i < stages_.length() && !pending; i++) pending = waiting(stages_.get(i));
  if (!pending) return;
  // The hook may dispatch: the stages are gathered first (a listener may add a stage record).
  Gathered stages(gc());
  for (uint32_t i = 0; i < stages_.length(); i++)
    if (StageListeners* window = stages_.get(i); waiting(window) && window->stage())
      stages.list.add(window->stage());
  PseudoFrame frame(this, "[stageVideoAvailabilityEvent]");
  for (uint32_t i = 0; i < stages.list.length(); i++)
    if (korvex::ScriptObject* stage = stages.list.get(i)) hooks_->updateStageAvailability(stage);
}

void PlayerAvmCore::broadcastEnterFrame(korvex::ScriptObject* stage) {
  PseudoFrame frame(this, "[enterFrameEvent]");
  broadcastFrameEvent(stage, StageListeners::kEnterFrame, kEnterFrame);
}

void PlayerAvmCore::broadcastFrameConstructed(korvex::ScriptObject* stage) {
  PseudoFrame frame(this, "[frameConstructedEvent]");
  broadcastFrameEvent(stage, StageListeners::kFrameConstructed, kFrameConstructed);
}

void PlayerAvmCore::broadcastExitFrame(korvex::ScriptObject* stage) {
  PseudoFrame frame(this, "[exitFrameEvent]");
  broadcastFrameEvent(stage, StageListeners::kExitFrame, kExitFrame);
}

void PlayerAvmCore::broadcastFrameLabels(korvex::ScriptObject* stage) {
  PseudoFrame frame(this, "[frameLabelEvent]");
  EventTargetScope target(this, stage);
  if (!stage) return;
  Gathered labels(gc());
  labels.addLive(stageListeners(stage)->frameListeners(StageListeners::kFrameLabel));
  BroadcastEvent event;
  event.type = constantString(kFrameLabel);
  for (uint32_t i = 0; i < labels.list.length(); i++) {
    korvex::ScriptObject* label = labels.list.get(i);
    int32_t number = 0, sceneOffset = 0;
    SObject* clip = nullptr;
    if (!hooks_->frameLabelInfo(label, &number, &sceneOffset, &clip)) continue;
    int32_t current = clip && clip->timeline() ? clip->timeline()->currentFrame : 0;
    if (number + sceneOffset == current + 1) dispatchTo(label, event);
  }
}

void PlayerAvmCore::broadcastActivate(bool active) {
  PseudoFrame frame(this, "[activateEvent]");
  Gathered listeners(gc());
  listeners.addLive(active ? activateListeners_ : deactivateListeners_);
  BroadcastEvent event;
  event.type = constantString(active ? kActivate : kDeactivate);
  dispatchEach(listeners.list, event);
}

void PlayerAvmCore::dispatchActivateTo(korvex::ScriptObject* dispatcher, bool active) {
  BroadcastEvent event;
  event.type = constantString(active ? kActivate : kDeactivate);
  dispatchTo(dispatcher, event);
}

void PlayerAvmCore::broadcastThrottle(korvex::String* state, double frameRate) {
  PseudoFrame frame(this, "[thottleEvent]");
  Gathered listeners(gc());
  listeners.addLive(throttleListeners_);
  bool resume = state && internString(state) == constantString(kResume);
  // A "resume" goes out only after a state that was not one.
  if (!resume) throttleLastState_ = true;
  if (throttleLastState_) {
    BroadcastEvent event;
    event.kind = BroadcastEvent::kThrottle;
    event.type = constantString(kThrottle);
    event.state = state;
    event.frameRate = frameRate;
    dispatchEach(listeners.list, event);
  }
  if (resume) throttleLastState_ = false;
}

void PlayerAvmCore::addAllCompleteListener(korvex::ScriptObject* dispatcher) {
  ScriptPlayer* root = player_->rootMovie();
  bool enabled =
      debugger() || (root && newCompatibilityFlags(int32_t(root->getSwfVersion())).has(kAllCompleteBit));
  if (enabled && dispatcher) allCompleteListeners_.add(dispatcher);
}

void PlayerAvmCore::broadcastAllComplete(korvex::ScriptObject* target) {
  ScriptPlayer* root = player_->rootMovie();
  bool enabled =
      debugger() || (root && newCompatibilityFlags(int32_t(root->getSwfVersion())).has(kAllCompleteBit));
  if (!enabled) return;
  PseudoFrame frame(this, "[all-complete]");
  allCompleteListeners_.removeCollected();
  Gathered listeners(gc());
  listeners.addLive(allCompleteListeners_);
  BroadcastEvent event;
  event.type = constantString(kAllComplete);
  event.target = target;
  dispatchEach(listeners.list, event);
}

}  // namespace coreplayer
