// The device description, defaulting to the kernel's machine name and a phone model.
#include "platform/host/settings/device_info.h"

#include <sys/utsname.h>

#include <mutex>

namespace host {
namespace {

std::mutex gMutex;
bool gSet = false;
DeviceInfo gInfo;

}  // namespace

DeviceInfo deviceInfo() {
  std::lock_guard<std::mutex> guard(gMutex);
  if (!gSet) {
    utsname name{};
    gInfo.machine = uname(&name) == 0 ? name.machine : "unknown";
    gInfo.model = "iPhone";
    gSet = true;
  }
  return gInfo;
}

void setDeviceInfo(DeviceInfo info) {
  std::lock_guard<std::mutex> guard(gMutex);
  gInfo = std::move(info);
  gSet = true;
}

}  // namespace host
