// The current device, from the device profile: system version, model, machine name, interface idiom and the
// device's physical orientation (portrait until a driver or test sets another; each change is posted as
// "UIDeviceOrientationDidChangeNotification" on the default notification centre), and its proximity sensor
// (uncovered until a driver or test covers it; a driver's first report turns monitoring on, and each change
// is posted as "UIDeviceProximityStateDidChangeNotification").
#pragma once

#include <string>

#include "platform/host/ui/device_profile.h"
#include "platform/host/ui/orientation.h"

namespace host::ui {

class Device {
 public:
  static Device& currentDevice();

  std::string systemVersion() const;
  std::string model() const;
  std::string machine() const;
  UserInterfaceIdiom userInterfaceIdiom() const;

  long orientation() const;
  void setOrientation(long orientation);

  bool isProximityMonitoringEnabled() const;
  void setProximityMonitoringEnabled(bool enabled);
  // Covered (true) or not; always false while monitoring is off.
  bool proximityState() const;
  // A sensor report: monitoring goes on, and a change is posted.
  void reportProximity(bool covered);
};

}  // namespace host::ui
