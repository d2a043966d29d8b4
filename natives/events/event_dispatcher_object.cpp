// Registration and removal of listeners, and what they mean for the rest of the player: the per-type
// registrations (window frame and render lists, the core player's activate, deactivate, throttle and
// all-complete lists), the touch and gesture counters, the count of uncaught-error listeners; plus the
// registry's other entry points (lookup with its lazy purge, removal of a movie's listeners, clearing).
#include "natives/events/event_dispatcher_object.h"

#include <vector>

#include "natives/events/event_hooks.h"
#include "natives/events/uncaught_errors.h"

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_broadcasts.h"
#include "player/core/avm/player_constant_strings.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/call_stack.h"
#include "vm/core/code_context.h"
#include "vm/core/debugger.h"
#include "vm/core/sampler.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kWrongArgumentType = 2005;
constexpr int32_t kFrameLabelNotFrameLabel = 3722;

// Entries of the player's constant-string table beyond those the core names.
constexpr int32_t kTouchTypes[] = {126, 127, 128, 129, 130, 131, 132, 133,  // touchBegin .. touchTap
                                   115, 116, 117, 119, 118, 121, 120};      // proximityBegin .. RollOut
constexpr int32_t kGestureTypes[] = {134, 135, 136, 137, 138, 139};         // gestureZoom .. gestureSwipe

PlayerToplevel* playerToplevel(korvex::ScriptObject* object) {
  return static_cast<PlayerToplevel*>(object->toplevel());
}

bool isInstanceOf(korvex::ScriptObject* object, int32_t platformClassIndex) {
  korvex::ClassClosure* cls = playerToplevel(object)->platformClass(platformClassIndex);
  return cls && cls->isType(object->toAtom());
}

}  // namespace

EventDispatcherObject::EventDispatcherObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : korvex::ScriptObject(vtable, delegate) {
  creatorCodeContext_ = core()->codeContext();
}

EventDispatcherObject::~EventDispatcherObject() {
  dispatchDepth = 0;
  recursionOverflowReported = 0;
  asyncStackTrace_ = nullptr;
  allRecords_ = nullptr;
  holder_ = nullptr;
  creatorCodeContext_ = nullptr;
  target_ = nullptr;
}

QZgc::GCObject* EventDispatcherObject::getCreatorSecurityContext() const {
  // Code contexts of the player's toplevels are player code contexts.
  auto* context = static_cast<PlayerCodeContext*>(creatorCodeContext_.get());
  return context ? context->securityContext() : nullptr;
}

PlayerAvmCore* EventDispatcherObject::playerCore() const {
  return static_cast<PlayerAvmCore*>(core());
}

bool EventDispatcherObject::isTouchEventType(PlayerAvmCore* core, korvex::String* type) {
  for (int32_t index : kTouchTypes)
    if (core->constantString(index) == type) return true;
  return false;
}

bool EventDispatcherObject::isGestureEventType(PlayerAvmCore* core, korvex::String* type) {
  for (int32_t index : kGestureTypes)
    if (core->constantString(index) == type) return true;
  return false;
}

// ---- lookup

ListenerList* EventDispatcherObject::getListenerList(korvex::String* type, bool useCapture, int32_t priority,
                                                     bool create, bool snapshot) {
  if (!holder_) return nullptr;
  ListenerTable* table = holder_->table(useCapture, create);
  PriorityBucket* bucket = table ? table->bucketFor(priority, create) : nullptr;
  if (!bucket) return nullptr;
  ListenerList* list = bucket->listenerListIn(type, playerCore()->player()->collectionCount, create);
  if (list && snapshot && list->length() >= 2) return list->snapshot(core()->gc());
  return list;
}

bool EventDispatcherObject::findRegistration(korvex::String* type, bool useCapture,
                                             korvex::ScriptObject* listener, bool excludeSamePriority,
                                             int32_t priority, Registration* found) {
  ListenerTable* table = holder_ ? holder_->table(useCapture, false) : nullptr;
  if (!table) return false;
  const int32_t epoch = playerCore()->player()->collectionCount;
  for (uint32_t b = 0; b < table->bucketCount(); b++) {
    PriorityBucket* bucket = table->bucket(b);
    if (excludeSamePriority && bucket->priority() == priority) continue;
    ListenerList* list = bucket->listenerListIn(type, epoch, false);
    int32_t index = list ? list->indexOf(listener) : -1;
    if (index >= 0) {
      found->list = list;
      found->index = uint32_t(index);
      return true;
    }
  }
  return false;
}

ListenerList* EventDispatcherObject::allRecords() {
  ListenerList* all = allRecords_.get();
  if (all) all->purgeIfStale(playerCore()->player()->collectionCount);
  return all;
}

bool EventDispatcherObject::hasListenersFor(korvex::String* type, bool filterByAccess) {
  if (!holder_) return false;
  const int32_t epoch = playerCore()->player()->collectionCount;
  if (ListenerTable* capture = holder_->captureTable()) {
    for (uint32_t b = 0; b < capture->bucketCount(); b++) {
      ListenerList* list = capture->bucket(b)->listenerListIn(type, epoch, false);
      if (list && list->length() > 0) return true;
    }
  }
  ListenerTable* bubble = holder_->bubbleTable();
  if (!bubble) return false;
  const bool filtered = filterByAccess && isInstanceOf(target(), scripts_platform_ids::kClass_LoaderInfo);
  QZgc::GCObject* caller = nullptr;
  if (filtered) caller = playerToplevel(this)->currentSecurityContextOrThrow();
  for (uint32_t b = 0; b < bubble->bucketCount(); b++) {
    ListenerList* list = bubble->bucket(b)->listenerListIn(type, epoch, false);
    if (!list || list->length() == 0) continue;
    if (!filtered) return true;
    for (uint32_t i = 0; i < list->length(); i++)
      if (eventHooksOf(playerCore())
              .security->checkDomainAccess(caller, list->get(i)->securityContext(), true))
        return true;
  }
  return false;
}

// ---- registration

void EventDispatcherObject::addEventListener(korvex::String* type, korvex::ScriptObject* listener,
                                             bool useCapture, int32_t priority, bool useWeakReference) {
  PlayerAvmCore* core = playerCore();
  PlayerToplevel* toplevel = playerToplevel(this);
  toplevel->checkNull(type ? type->toAtom() : korvex::kNullStringAtom, "type");
  toplevel->checkNull(listener ? listener->toAtom() : korvex::kNullObjectAtom, "listener");
  type = core->internString(type);
  if (!korvex::AvmCore::istype(listener->toAtom(), toplevel->functionClass()->ivtable()->traits()))
    core->throwErrorWithArgs(toplevel->builtinClass(korvex::kArgumentErrorClassIndex), kWrongArgumentType,
                             {core->newStringUTF8Cstr("1"), core->newStringUTF8Cstr("Function")});

  // A listener keeps the first priority it was registered with.
  Registration elsewhere;
  if (findRegistration(type, useCapture, listener, true, priority, &elsewhere)) return;

  if (!holder_) holder_ = ListenerHolder::create(core->gc());
  ListenerList* list = getListenerList(type, useCapture, priority, true, false);
  ListenerRecord* record = ListenerRecord::create(core->gc(), listener, useWeakReference,
                                                  toplevel->currentSecurityContextOrThrow(),
                                                  toplevel->currentScriptPlayerOrThrow());
  if (list->containsListener(record)) return;
  list->add(record);
  if (type == core->constantString(kConstUncaughtError)) core->incrementUncaughtErrorListeners();

  const bool touch = isTouchEventType(core, type);
  const bool gesture = !touch && isGestureEventType(core, type);
  if (touch || gesture) {
    if (StageListeners* window = touchCountWindow())
      (touch ? window->touchListeners : window->gestureListeners)++;
    (touch ? holder_->touchListeners : holder_->gestureListeners)++;
  }

  registerType(type);

  korvex::Sampler* sampler = core->sampler;
  if (sampler && sampler->isActive() && !allRecords_) allRecords_ = ListenerList::create(core->gc());
  if (ListenerList* all = allRecords()) all->add(record);
  onListenerAdded(type);
}

void EventDispatcherObject::removeEventListener(korvex::String* type, korvex::ScriptObject* listener,
                                                bool useCapture) {
  PlayerAvmCore* core = playerCore();
  PlayerToplevel* toplevel = playerToplevel(this);
  toplevel->checkNull(type ? type->toAtom() : korvex::kNullStringAtom, "type");
  toplevel->checkNull(listener ? listener->toAtom() : korvex::kNullObjectAtom, "listener");
  type = core->internString(type);

  Registration found;
  if (!findRegistration(type, useCapture, listener, false, 0, &found)) return;
  if (type == core->constantString(kConstUncaughtError)) core->decrementUncaughtErrorListeners();
  found.list->removeAt(found.index);

  const bool touch = isTouchEventType(core, type);
  const bool gesture = !touch && isGestureEventType(core, type);
  if (touch || gesture) {
    if (StageListeners* window = touchCountWindow())
      (touch ? window->touchListeners : window->gestureListeners)--;
    (touch ? holder_->touchListeners : holder_->gestureListeners)--;
  }

  unregisterType(type);
  onListenerRemoved(type);

  if (ListenerList* all = allRecords()) {
    int32_t i = all->indexOf(listener);
    if (i >= 0) all->removeAt(uint32_t(i));
  }
}

// The window a registration of this dispatcher enters: its own, else the core player's main one (the
// registries of the stage that the main display list's root holds), so a display object off every stage
// still gets its frame events; none while the main list has no stage.
StageListeners* EventDispatcherObject::registrationWindow() {
  if (StageListeners* own = getWindow()) return own;
  PlayerAvmCore* core = playerCore();
  CorePlayer* player = core->player();
  auto* main = player ? dynamic_cast<PlayerDisplayList*>(player->mainDisplayList.get()) : nullptr;
  SObject* root = main ? main->rootNode() : nullptr;
  auto* stage = root ? static_cast<korvex::ScriptObject*>(root->getScriptObject()) : nullptr;
  return stage ? core->stageListeners(stage) : nullptr;
}

// The counted list a type registers this dispatcher in (the window's frame lists for display objects, the
// core player's activate, deactivate and throttle lists), or none; frameLabel, render and allComplete
// are the callers' own.
EventDispatcherObject::CountedList EventDispatcherObject::countedListFor(korvex::String* type) {
  PlayerAvmCore* core = playerCore();
  korvex::ScriptObject* t = target();
  auto frameList = [&](ListenerHolder::Counter counter, int32_t which) -> CountedList {
    if (!eventHooksOf(core).display->isDisplayObject(t)) return {};
    StageListeners* window = registrationWindow();
    return window ? CountedList{counter, &window->frameListeners(which)} : CountedList{};
  };
  auto unlessWindow = [&](ListenerHolder::Counter counter, korvex::WeakRefList<korvex::ScriptObject>& list) {
    return isInstanceOf(t, scripts_platform_ids::kClass_NativeWindow) ? CountedList{}
                                                                      : CountedList{counter, &list};
  };
  if (type == core->constantString(kConstEnterFrame))
    return frameList(ListenerHolder::kEnterFrame, StageListeners::kEnterFrame);
  if (type == core->constantString(kConstFrameConstructed))
    return frameList(ListenerHolder::kFrameConstructed, StageListeners::kFrameConstructed);
  if (type == core->constantString(kConstExitFrame))
    return frameList(ListenerHolder::kExitFrame, StageListeners::kExitFrame);
  if (type == core->constantString(kConstActivate))
    return unlessWindow(ListenerHolder::kActivate, core->activateListeners());
  if (type == core->constantString(kConstDeactivate))
    return unlessWindow(ListenerHolder::kDeactivate, core->deactivateListeners());
  if (type == core->constantString(kConstThrottle))
    return {ListenerHolder::kThrottle, &core->throttleListeners()};
  return {};
}

void EventDispatcherObject::registerType(korvex::String* type) {
  PlayerAvmCore* core = playerCore();
  EventHooks& hooks = eventHooksOf(core);
  korvex::ScriptObject* t = target();
  auto stepUp = [&](ListenerHolder::Counter counter, korvex::WeakRefList<korvex::ScriptObject>& list) {
    if (holder_->counters[counter]++ == 0) list.add(this);
  };

  if (CountedList counted = countedListFor(type); counted.list) {
    stepUp(counted.counter, *counted.list);
  } else if (type == core->constantString(kConstFrameLabel)) {
    // The record stays registered; the caller's remaining steps do not run.
    if (!isInstanceOf(t, scripts_platform_ids::kClass_FrameLabel))
      playerToplevel(this)->throwTypeError(kFrameLabelNotFrameLabel);
    if (StageListeners* window = registrationWindow())
      stepUp(ListenerHolder::kFrameLabel, window->frameListeners(StageListeners::kFrameLabel));
  } else if (type == core->constantString(kConstRender)) {
    if (!hooks.display->isDisplayObject(t)) return;
    QZgc::GCObject* context = playerToplevel(this)->currentSecurityContextOrThrow();
    if (StageListeners* window = getWindow())
      window->addRenderListener(this, context);
    else if (holder_->pendingRender.indexOf(context) < 0)
      holder_->pendingRender.add(context);
  } else if (type == core->constantString(kConstAllComplete)) {
    QZgc::GCObject* context = playerToplevel(this)->currentSecurityContextOrThrow();
    if (hooks.security->getSandboxType(context) == SecurityAccess::kLocalTrusted)
      core->addAllCompleteListener(this);
  }
}

void EventDispatcherObject::unregisterType(korvex::String* type) {
  PlayerAvmCore* core = playerCore();
  korvex::ScriptObject* t = target();
  auto stepDown = [&](ListenerHolder::Counter counter, korvex::WeakRefList<korvex::ScriptObject>& list) {
    if (holder_->counters[counter] <= 0) return;
    if (--holder_->counters[counter] == 0) {
      int32_t i = list.indexOf(this);
      if (i >= 0) list.removeAt(uint32_t(i));
    }
  };

  if (CountedList counted = countedListFor(type); counted.list) {
    stepDown(counted.counter, *counted.list);
  } else if (type == core->constantString(kConstFrameLabel)) {
    if (!isInstanceOf(t, scripts_platform_ids::kClass_FrameLabel)) return;
    if (StageListeners* window = registrationWindow())
      stepDown(ListenerHolder::kFrameLabel, window->frameListeners(StageListeners::kFrameLabel));
  } else if (type == core->constantString(kConstRender)) {
    QZgc::GCObject* context = playerToplevel(this)->currentSecurityContextOrThrow();
    if (StageListeners* window = getWindow()) {
      window->removeRenderListener(this, context);
    } else {
      int32_t i = holder_->pendingRender.indexOf(context);
      if (i >= 0) holder_->pendingRender.removeAt(uint32_t(i));
    }
  }
}

// ---- the registry's other entry points

void EventDispatcherObject::removeAllListeners() {
  if (!holder_) return;
  PlayerAvmCore* core = playerCore();
  auto leave = [this](korvex::WeakRefList<korvex::ScriptObject>& list) {
    int32_t i = list.indexOf(this);
    if (i >= 0) list.removeAt(uint32_t(i));
  };
  StageListeners* window = registrationWindow();
  if (window) {
    if (holder_->counters[ListenerHolder::kEnterFrame] > 0)
      leave(window->frameListeners(StageListeners::kEnterFrame));
    if (holder_->counters[ListenerHolder::kFrameConstructed] > 0)
      leave(window->frameListeners(StageListeners::kFrameConstructed));
    if (holder_->counters[ListenerHolder::kExitFrame] > 0)
      leave(window->frameListeners(StageListeners::kExitFrame));
    leave(window->frameListeners(StageListeners::kFrameLabel));
  }
  leave(core->activateListeners());
  leave(core->deactivateListeners());
  leave(core->throttleListeners());
  if (korvex::CodeContext* running = core->codeContext()) {
    QZgc::GCObject* context = static_cast<PlayerCodeContext*>(running)->securityContext();
    if (StageListeners* own = getWindow()) {
      own->removeRenderListener(this, context);
    } else {
      int32_t i = holder_->pendingRender.indexOf(context);
      if (i >= 0) holder_->pendingRender.removeAt(uint32_t(i));
    }
  }
  holder_ = nullptr;
  allRecords_ = nullptr;
  asyncStackTrace_ = nullptr;
}

void EventDispatcherObject::flushPendingRenderInTree(SObject* node) {
  // Children before their parent, in child order; the walk goes down through nodes that have a script
  // object only. Iterative: script-made trees can be arbitrarily deep.
  struct Level {
    EventDispatcherObject* object;
    SObject* nextChild;
  };
  std::vector<Level> levels{{this, node ? node->firstChild() : nullptr}};
  while (!levels.empty()) {
    Level& level = levels.back();
    if (SObject* child = level.nextChild) {
      level.nextChild = child->nextSibling();
      if (auto* object = static_cast<EventDispatcherObject*>(child->getScriptObject()))
        levels.push_back({object, child->firstChild()});
      continue;
    }
    EventDispatcherObject* object = level.object;
    levels.pop_back();
    StageListeners* window = object->holder_ ? object->getWindow() : nullptr;
    if (!window) continue;
    korvex::GCList<QZgc::GCObject>& pending = object->holder_->pendingRender;
    for (uint32_t i = 0; i < pending.length(); i++) window->addRenderListener(object, pending.get(i));
    pending.clear();
  }
}

void EventDispatcherObject::removeListenersOfMovie(ScriptPlayer* movie) {
  if (!holder_) return;
  const int32_t epoch = playerCore()->player()->collectionCount;
  for (ListenerTable* table : {holder_->captureTable(), holder_->bubbleTable()}) {
    if (!table) continue;
    for (uint32_t b = 0; b < table->bucketCount(); b++) {
      table->bucket(b)->forEachList([&](ListenerList* list) {
        list->purgeIfStale(epoch);
        list->removeRecordsOfMovie(movie);
      });
    }
  }
  if (ListenerList* all = allRecords()) all->removeRecordsOfMovie(movie);
}

void EventDispatcherObject::captureAsyncStackTrace() {
  if (core()->debugger()) asyncStackTrace_ = core()->newStackTrace();
}

size_t EventDispatcherObject::bytesUsed() const {
  return korvex::ScriptObject::bytesUsed() + (holder_ ? holder_->bytesUsed() : 0);
}

bool EventDispatcherObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  korvex::ScriptObject::gcTrace(gc, cursor);
  target_.trace(gc);
  holder_.trace(gc);
  creatorCodeContext_.trace(gc);
  allRecords_.trace(gc);
  asyncStackTrace_.trace(gc);
  return false;
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::EventDispatcherObject;

void EventDispatcher_private_ctor(EventDispatcherObject* self, korvex::ScriptObject* target) {
  if (target) self->setTarget(target);
}

void EventDispatcher_addEventListener(EventDispatcherObject* self, korvex::String* type,
                                      korvex::FunctionObject* listener, bool useCapture, int32_t priority,
                                      bool useWeakReference) {
  self->addEventListener(type, reinterpret_cast<korvex::ScriptObject*>(listener), useCapture, priority,
                         useWeakReference);
}

void EventDispatcher_removeEventListener(EventDispatcherObject* self, korvex::String* type,
                                         korvex::FunctionObject* listener, bool useCapture) {
  self->removeEventListener(type, reinterpret_cast<korvex::ScriptObject*>(listener), useCapture);
}

bool EventDispatcher_hasEventListener(EventDispatcherObject* self, korvex::String* type) {
  static_cast<coreplayer::PlayerToplevel*>(self->toplevel())
      ->checkNull(type ? type->toAtom() : korvex::kNullStringAtom, "type");
  return self->hasListenersFor(self->core()->internString(type), true);
}

}  // namespace scripts_platform::natives
