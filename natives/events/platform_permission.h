// The media classes' permission questions to the platform player's permission service (CorePlayer::
// devicePermissionStatus, requestDevicePermission): a device resource's status, and a request whose answer
// is the object's "permissionStatus" event. Where the platform has no service both answer that they did
// not ask, and the caller answers from the device's own settings.
#pragma once

#include <cstdint>
#include <memory>

#include "natives/events/event_dispatch.h"
#include "natives/events/event_dispatcher_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

// The status of `type` as the platform's constant string; null without a service.
inline korvex::String* platformPermissionStatus(korvex::ScriptObject* object, int32_t type) {
  PlayerAvmCore* core = playerCoreOf(object);
  CorePlayer* player = core ? core->player() : nullptr;
  const int32_t status = player ? player->devicePermissionStatus(type) : -1;
  return status >= 0 ? core->constantString(status) : nullptr;
}

// Asks for `type`; the answer reaches `object` once as its "permissionStatus" event while `wait` (the
// object's) holds the request: a request made while another waits takes its place. False without a
// service.
inline bool requestPlatformPermission(EventDispatcherObject* object, int32_t type,
                                      std::unique_ptr<DevicePermissionWait>& wait) {
  PlayerAvmCore* core = playerCoreOf(object);
  CorePlayer* player = core ? core->player() : nullptr;
  if (!player) return false;
  std::unique_ptr<DevicePermissionWait> made =
      player->requestDevicePermission(type, [object, core](int32_t status) {
        object->dispatchPermissionEvent(core->internConstantString("permissionStatus"), false, false,
                                        core->constantString(status));
      });
  if (!made) return false;
  wait = std::move(made);
  return true;
}

}  // namespace coreplayer
