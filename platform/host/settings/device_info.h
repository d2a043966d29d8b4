// What the settings readers need to know of the device: its machine name ("iPad2,1"; here the processor
// architecture, as a simulator reports it) and its model ("iPhone", "iPad"). Tests and the main program may
// set other values before the settings are first read. The system version is what the audio session's
// option rules compare.
#pragma once

#include <string>

namespace host {

struct DeviceInfo {
  std::string machine;
  std::string model;
  std::string systemVersion = "12.0";  // the operating system's version, as the platform reports it
};

DeviceInfo deviceInfo();
void setDeviceInfo(DeviceInfo info);

}  // namespace host
