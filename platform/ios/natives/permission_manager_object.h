// PermissionManagerObject: the native half of PermissionManager, the permission of one resource (4 the
// camera, 2 the microphone) as the platform permissions answer it. Its listener's notification sends
// "permissionStatus" with the status; a manager that goes while it waits leaves the list. Only native code
// makes one. Header-only: the platform library's tables size it in every executable.
#pragma once

#include <cstdint>

#include "natives/events/event_dispatcher_object.h"
#include "platform/ios/runtime/platform_permissions.h"
#include "player/core/avm/player_avm_core.h"
#include "vm/core/class_closure.h"

namespace coreplayer {

class PermissionManagerClass : public korvex::ClassClosure {
 public:
  explicit PermissionManagerClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

class PermissionManagerObject : public EventDispatcherObject, public ios::PermissionListener {
 public:
  PermissionManagerObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}

  void permissionNotified(int32_t, int32_t status) override {
    auto* core = static_cast<PlayerAvmCore*>(this->core());
    dispatchPermissionEvent(core->internConstantString("permissionStatus"), false, false,
                            core->constantString(status));
  }

  // 4 the camera, 2 the microphone.
  int32_t resourceType = 0;
};

}  // namespace coreplayer
