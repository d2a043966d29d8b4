#include "platform/ios/runtime/platform_permissions.h"

#include <algorithm>
#include <utility>

#include "platform/host/capture/capture_device.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/threads/serial_queue.h"
#include "platform/host/ui/device_profile.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/application_runtime.h"
#include "player/core/player/core_player.h"

namespace ios {

namespace {

// Content of API versions below this one was never asked: everything is granted.
constexpr int32_t kPermissionAskingApiVersion = 21;
constexpr int32_t kPlatformAuthorised = 3;
constexpr int32_t kPlatformNotDetermined = 0;
constexpr int32_t kPlatformDenied = 2;

}  // namespace

int32_t PlatformPermissions::Platform::captureStatus(bool audio) {
  // The microphone's permission is the device's; the camera's is the capture layer's (denied unless a test
  // camera was granted).
  if (audio) return host::ui::DeviceProfile::current().microphoneStatus;
  switch (host::cameraPermission()) {
    case host::CameraPermission::kGranted:
    case host::CameraPermission::kOnlyWhenInUse:
      return kPlatformAuthorised;
    case host::CameraPermission::kUnknown:
      return kPlatformNotDetermined;
    case host::CameraPermission::kDenied:
      break;
  }
  return kPlatformDenied;
}

bool PlatformPermissions::Platform::requestCaptureAccess(bool audio, std::function<void(bool)> done) {
  done(audio ? host::ui::DeviceProfile::current().microphoneRequestGranted
             : host::cameraPermission() == host::CameraPermission::kGranted);
  return true;
}

void PlatformPermissions::Platform::answerKept(bool audio, bool granted) {
  if (!audio) return;
  host::ui::DeviceProfile profile = host::ui::DeviceProfile::current();
  profile.microphoneStatus = granted ? kPlatformAuthorised : kPlatformDenied;
  host::ui::DeviceProfile::setCurrent(profile);
}

PlatformPermissions::PlatformPermissions(coreplayer::CorePlayer* player, int32_t apiVersion,
                                         host::RunLoop& mainLoop, std::unique_ptr<Platform> platform)
    : player_(player),
      apiVersion_(apiVersion),
      mainLoop_(mainLoop),
      platform_(std::move(platform)),
      queue_(std::make_unique<host::SerialQueue>("permissions")),
      self_(std::make_shared<PlatformPermissions*>(this)) {}

PlatformPermissions::~PlatformPermissions() {
  // The requests still queued run (and post their answers) before the queue goes; the answers find nobody.
  queue_.reset();
  *self_ = nullptr;
}

PlatformPermissions& PlatformPermissions::instance() {
  static PlatformPermissions* made = [] {
    auto* permissions = new PlatformPermissions(nullptr, 0, host::RunLoop::current());
    permissions->followsRuntime_ = true;
    return permissions;
  }();
  return *made;
}

coreplayer::CorePlayer* PlatformPermissions::player() const {
  if (!followsRuntime_) return player_;
  TARRORuntime* runtime = liveApplicationRuntime();
  return runtime ? runtime->player() : nullptr;
}

int32_t PlatformPermissions::apiVersion() const {
  if (!followsRuntime_) return apiVersion_;
  TARRORuntime* runtime = liveApplicationRuntime();
  return runtime ? runtime->apiVersion : 0;
}

void PlatformPermissions::addListener(PermissionListener* listener, int32_t type) {
  listener->waitingType = type;
  listener->waitingIn = this;
  listeners_.push_back(listener);
}

void PlatformPermissions::removeListener(PermissionListener* listener) {
  listener->waitingIn = nullptr;
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void PlatformPermissions::notifyListeners(int32_t type, int32_t status) {
  // The waiting ones are taken off before any is told: a notification may ask again.
  std::vector<PermissionListener*> waiting;
  for (PermissionListener* listener : listeners_)
    if (listener->waitingType == type) {
      waiting.push_back(listener);
      listener->waitingIn = nullptr;
    }
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                  [type](const PermissionListener* l) { return l->waitingType == type; }),
                   listeners_.end());
  for (PermissionListener* listener : waiting) listener->permissionNotified(type, status);
}

int32_t PlatformPermissions::captureStatusFor(int32_t platformStatus) {
  if (platformStatus == kPlatformAuthorised) return kGranted;
  return platformStatus == kPlatformNotDetermined ? kUnknown : kDenied;
}

int32_t PlatformPermissions::locationStatusFor(int32_t platformStatus) {
  switch (platformStatus) {
    case 0:
      return kUnknown;
    case 3:
      return kGranted;
    case 4:
      return kOnlyWhenInUse;
    default:
      return kDenied;
  }
}

int32_t PlatformPermissions::authorizationStatus(int32_t type) const {
  if (apiVersion() < kPermissionAskingApiVersion) return kGranted;
  switch (type) {
    case kLocation:
      return locationStatusFor(platform_->locationStatus());
    case kMicrophone:
      return captureStatusFor(platform_->captureStatus(true));
    case kCamera:
    case kCameraAgain:
      return captureStatusFor(platform_->captureStatus(false));
    case kFiles:
      return kGranted;
    case kPhotoLibrary:
      return captureStatusFor(platform_->photoLibraryStatus());
    default:
      return kUnknown;
  }
}

void PlatformPermissions::requestPermission(int32_t type, PermissionListener* listener) {
  const int32_t status = authorizationStatus(type);
  if (status != kUnknown) {
    listener->permissionNotified(type, status);
    return;
  }
  const bool inFlight = std::any_of(listeners_.begin(), listeners_.end(),
                                    [type](const PermissionListener* l) { return l->waitingType == type; });
  addListener(listener, type);
  if (inFlight) return;
  const bool audio = type == kMicrophone;
  if (!audio && type != kCamera && type != kCameraAgain) return;
  // The answer hops from the platform's thread to the main loop; the object may be gone by then.
  std::shared_ptr<PlatformPermissions*> self = self_;
  host::RunLoop* loop = &mainLoop_;
  Platform* platform = platform_.get();
  queue_->async([platform, audio, type, self, loop] {
    platform->requestCaptureAccess(audio, [type, self, loop](bool granted) {
      loop->post([type, self, granted] {
        if (PlatformPermissions* permissions = *self) permissions->answered(type, granted);
      });
    });
  });
}

void PlatformPermissions::answered(int32_t type, bool granted) {
  const int32_t status = granted ? kGranted : kDenied;
  platform_->answerKept(type == kMicrophone, granted);
  coreplayer::CorePlayer* target = player();
  if (followsRuntime_ && !target) return;  // the runtime went: nobody to tell
  if (!target) {
    notifyListeners(type, status);
    return;
  }
  target->enter([&] { notifyListeners(type, status); });
}

}  // namespace ios
