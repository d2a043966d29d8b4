// The listener registries of one stage window that the player's broadcasts read: weak lists for the four
// frame events, the render listeners (each with the security context that registered it), the security
// contexts that invalidated the stage since the last render, and the counts of touch and gesture listeners
// that touch and gesture input consult. The event natives fill them.
#pragma once

#include "vm/core/guarded_list.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace korvex {
class ScriptObject;
}  // namespace korvex

namespace coreplayer {

class PlatformStageServices;

class StageListeners : public QZgc::GCObject {
 public:
  enum FrameList { kFrameConstructed, kExitFrame, kEnterFrame, kFrameLabel, kFrameListCount };
  static StageListeners* create(QZgc::GC* gc, korvex::ScriptObject* stage);
  ~StageListeners() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  korvex::ScriptObject* stage() const { return stage_.get(); }
  korvex::WeakRefList<korvex::ScriptObject>& frameListeners(int32_t list) { return frame_[list]; }
  void addRenderListener(korvex::ScriptObject* dispatcher, QZgc::GCObject* securityContext);
  // The first registration of the dispatcher by code of the security context leaves.
  void removeRenderListener(korvex::ScriptObject* dispatcher, QZgc::GCObject* securityContext);
  uint32_t renderListenerCount() const { return renderDispatchers_.length(); }
  // Invalidation by code of a security context (once per context until the next render).
  void invalidate(QZgc::GCObject* securityContext);
  uint32_t invalidationCount() const { return invalidations_.length(); }

  int32_t touchListeners = 0;
  int32_t gestureListeners = 0;

  // What the stage's window asks of the device, made when the stage was bound to its window.
  QZgc::RCMember<PlatformStageServices> services;
  // A "stageVideoAvailability" listener was added since the last idle pass, which then sends the event.
  bool stageVideoAvailabilityPending = false;
  // A "vSyncStateChangeAvailability" listener was added since the last idle pass, and the availability
  // last sent (2 before any).
  bool vsyncAvailabilityPending = false;
  int32_t vsyncState = 2;

 private:
  friend class PlayerAvmCore;
  explicit StageListeners(QZgc::GC* gc, korvex::ScriptObject* stage);

  QZgc::GCWeak<korvex::ScriptObject> stage_;
  korvex::WeakRefList<korvex::ScriptObject> frame_[kFrameListCount];
  korvex::WeakRefList<korvex::ScriptObject> renderDispatchers_;
  korvex::GCList<QZgc::GCObject> renderContexts_;
  korvex::GCList<QZgc::GCObject> invalidations_;
};

}  // namespace coreplayer
