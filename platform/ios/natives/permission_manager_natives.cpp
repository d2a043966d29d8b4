// The natives of vexil.permissions::PermissionManager: the resource it stands for, its status as the
// platform permissions answer it, and the request, whose answer comes back as a "permissionStatus" event.
#include "platform/ios/natives/permission_manager_object.h"
#include "platform/ios/runtime/platform_permissions.h"
#include "player/core/avm/player_avm_core.h"
#include "scripts_platform/scripts_platform_natives.h"

namespace scripts_platform::natives {

using coreplayer::PermissionManagerObject;

korvex::String* PermissionManager_get_resourceType(PermissionManagerObject* self) {
  auto* core = static_cast<coreplayer::PlayerAvmCore*>(self->core());
  switch (self->resourceType) {
    case ios::PlatformPermissions::kCamera:
      return core->internConstantString("camera");
    case ios::PlatformPermissions::kMicrophone:
      return core->internConstantString("microphone");
    default:
      return nullptr;
  }
}

korvex::String* PermissionManager_get_permissionStatus(PermissionManagerObject* self) {
  auto* core = static_cast<coreplayer::PlayerAvmCore*>(self->core());
  return core->constantString(ios::PlatformPermissions::instance().authorizationStatus(self->resourceType));
}

void PermissionManager_requestPermission(PermissionManagerObject* self) {
  ios::PlatformPermissions::instance().requestPermission(self->resourceType, self);
}

}  // namespace scripts_platform::natives
