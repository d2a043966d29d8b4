// The current device, from the device profile: system version, model, machine name, interface idiom and the
// device's physical orientation (portrait until a driver or test sets another; each change is posted as
// "UIDeviceOrientationDidChangeNotification" on the default notification centre).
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
};

}  // namespace host::ui
