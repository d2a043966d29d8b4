// The platform player's answers to the media classes' permission questions: the process's platform
// permissions. A request waits as a listener there; deleting the wait takes it off the list.
#include <functional>
#include <memory>
#include <utility>

#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/platform_permissions.h"

namespace ios {

namespace {

class PermissionWait final : public coreplayer::DevicePermissionWait, public PermissionListener {
 public:
  explicit PermissionWait(std::function<void(int32_t)> answered) : answered_(std::move(answered)) {}
  // Once: the answer may delete the script object, and with it this wait.
  void permissionNotified(int32_t, int32_t status) override {
    std::function<void(int32_t)> answered = std::move(answered_);
    answered_ = nullptr;
    if (answered) answered(status);
  }

 private:
  std::function<void(int32_t)> answered_;
};

}  // namespace

int32_t CTPlayer::devicePermissionStatus(int32_t type) {
  return PlatformPermissions::instance().authorizationStatus(type);
}

std::unique_ptr<coreplayer::DevicePermissionWait> CTPlayer::requestDevicePermission(
    int32_t type, std::function<void(int32_t status)> answered) {
  auto wait = std::make_unique<PermissionWait>(std::move(answered));
  PlatformPermissions::instance().requestPermission(type, wait.get());
  return wait;
}

}  // namespace ios
