// The current device's answers from the device profile, and its orientation.
#include "platform/host/ui/device.h"

#include <atomic>

#include "platform/host/ui/notification_center.h"

namespace host::ui {
namespace {

std::atomic<long> gOrientation{kDeviceOrientationPortrait};

}  // namespace

Device& Device::currentDevice() {
  static Device device;
  return device;
}

std::string Device::systemVersion() const {
  return DeviceProfile::current().systemVersion;
}
std::string Device::model() const {
  return DeviceProfile::current().model;
}
std::string Device::machine() const {
  return DeviceProfile::current().machine;
}
UserInterfaceIdiom Device::userInterfaceIdiom() const {
  return DeviceProfile::current().idiom;
}

long Device::orientation() const {
  return gOrientation.load(std::memory_order_acquire);
}

void Device::setOrientation(long orientation) {
  if (gOrientation.exchange(orientation, std::memory_order_acq_rel) == orientation) return;
  NotificationCenter::defaultCenter().post("UIDeviceOrientationDidChangeNotification", this);
}

}  // namespace host::ui
