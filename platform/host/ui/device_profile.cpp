// The profile table and the one profile in use.
#include "platform/host/ui/device_profile.h"

#include <sys/utsname.h>

#include <mutex>
#include <optional>

#include "platform/host/settings/device_info.h"

namespace host::ui {
namespace {

std::mutex gMutex;
std::optional<DeviceProfile> gCurrent;

std::string kernelMachine() {
  utsname name{};
  return uname(&name) == 0 ? name.machine : "unknown";
}

DeviceProfile filledIn(DeviceProfile profile) {
  if (profile.machine.empty()) profile.machine = kernelMachine();
  return profile;
}

}  // namespace

const std::vector<DeviceProfile>& DeviceProfile::all() {
  // name, machine, model, idiom, systemVersion, points, scale, nativeScale, status bar shown, its height
  static const std::vector<DeviceProfile> table = {
      {"iphone", "", "iPhone", UserInterfaceIdiom::phone, "12.0", {375, 667}, 2, 2, true, 20},
      {"iphone-plus", "iPhone10,2", "iPhone", UserInterfaceIdiom::phone, "12.0", {414, 736}, 3, 3, true, 20},
      {"ipad", "iPad7,5", "iPad", UserInterfaceIdiom::pad, "12.0", {768, 1024}, 2, 2, true, 20},
      {"ipad3", "iPad3,4", "iPad", UserInterfaceIdiom::pad, "10.3.3", {768, 1024}, 2, 2, true, 20},
      {"iphone-os9", "iPhone7,2", "iPhone", UserInterfaceIdiom::phone, "9.3", {375, 667}, 2, 2, true, 20},
  };
  return table;
}

const DeviceProfile* DeviceProfile::named(std::string_view name) {
  for (const DeviceProfile& p : all()) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

DeviceProfile DeviceProfile::desktop(CGSize screen) {
  DeviceProfile profile;
  profile.name = "desktop";
  profile.model = "Desktop";
  profile.screenSize = screen;
  profile.scale = profile.nativeScale = 1;
  profile.statusBarVisible = false;
  profile.statusBarHeight = 0;
  return profile;
}

DeviceProfile DeviceProfile::current() {
  std::lock_guard<std::mutex> guard(gMutex);
  return filledIn(gCurrent ? *gCurrent : all().front());
}

bool DeviceProfile::select(std::string_view name) {
  const DeviceProfile* p = named(name);
  if (!p) return false;
  setCurrent(*p);
  return true;
}

void DeviceProfile::setCurrent(DeviceProfile profile) {
  profile = filledIn(std::move(profile));
  setDeviceInfo({profile.machine, profile.model});
  std::lock_guard<std::mutex> guard(gMutex);
  gCurrent = std::move(profile);
}

void DeviceProfile::reset() {
  setCurrent(all().front());
}

}  // namespace host::ui
