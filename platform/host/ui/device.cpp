// The current device's answers from the device profile, and its orientation.
#include "platform/host/ui/device.h"

#include <atomic>

#include "platform/host/ui/notification_center.h"

namespace host::ui {
namespace {

std::atomic<long> gOrientation{kDeviceOrientationPortrait};
std::atomic<bool> gProximityMonitoring{false};
std::atomic<bool> gProximityCovered{false};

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

bool Device::isProximityMonitoringEnabled() const {
  return gProximityMonitoring.load(std::memory_order_acquire);
}

void Device::setProximityMonitoringEnabled(bool enabled) {
  gProximityMonitoring.store(enabled, std::memory_order_release);
}

bool Device::proximityState() const {
  return isProximityMonitoringEnabled() && gProximityCovered.load(std::memory_order_acquire);
}

void Device::reportProximity(bool covered) {
  setProximityMonitoringEnabled(true);
  if (gProximityCovered.exchange(covered, std::memory_order_acq_rel) == covered) return;
  NotificationCenter::defaultCenter().post("UIDeviceProximityStateDidChangeNotification", this);
}

}  // namespace host::ui
