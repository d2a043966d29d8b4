// StageObject: the script object of a display list's root node. Only the player makes it (a script's `new
// Stage()` raises 2012); the natives of its settings are natives/display/classes/stage_natives.cpp's.
#pragma once

#include "natives/display/container_object.h"
#include "player/core/player/stage_services.h"

namespace coreplayer {

class StageObject : public ContainerObject {
 public:
  StageObject(korvex::VTable* vtable, korvex::ScriptObject* delegate) : ContainerObject(vtable, delegate) {}

  // The owner check of the guarded members: code whose security context cannot access the root movie's
  // gets SecurityError 2070 with both URLs.
  static void requireOwner(StageObject* stage);

  // A "stageVideoAvailability" listener makes the next idle pass send the availability.
  void onListenerAdded(korvex::String* type) override;
  // The idle pass: when a listener was added since the last one, one StageVideoAvailabilityEvent. No view
  // offers stage video yet (a limit of none): "unavailable", for the reason that the view has no video
  // support, with an unknown render mode.
  void updateStageVideoAvailability();
  // The same for a "vSyncStateChangeAvailability" listener: when the stage's view has a display context,
  // one VsyncStateChangeAvailabilityEvent with whether that context lets scripts switch vsync.
  void updateVsyncAvailability();
};

class StageClass : public korvex::ClassClosure {
 public:
  explicit StageClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
  ~StageClass() override;

  // The player's orientation services, made on the first question.
  PlatformStageServices* orientationServices();
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  QZgc::RCMember<PlatformStageServices> orientationServices_;
};

}  // namespace coreplayer
