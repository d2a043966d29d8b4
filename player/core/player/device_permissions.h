// What the player asks of the platform's permission service for a device resource (the microphone, type 2,
// and the camera, type 4): its status as one of the player's constant strings "unknown", "granted",
// "onlyWhenInUse" and "denied" (by index), and a request whose answer comes back once, on the player's
// thread. A request that waits is a `DevicePermissionWait`: deleting it stops the wait, so its owner (the
// script object that asked) never hears an answer after it went.
#pragma once

#include <cstdint>

namespace coreplayer {

enum DevicePermissionType : int32_t { kMicrophonePermission = 2, kCameraPermission = 4 };

class DevicePermissionWait {
 public:
  virtual ~DevicePermissionWait() = default;
};

}  // namespace coreplayer
