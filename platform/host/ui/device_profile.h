// The device the process plays: machine name, model, interface idiom, system version, screen size in
// points and scale, and the status bar. A table of profiles is selectable by name (the program's
// `--device NAME`); the default is a phone whose machine name is the kernel's (`uname -m`), as a simulator
// reports it. Selecting a profile also sets the settings readers' `host::DeviceInfo`, so that the
// descriptor's device rules see the same machine and model as `Device` and `Screen`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/ui/geometry.h"

namespace host::ui {

enum class UserInterfaceIdiom : int { phone = 0, pad = 1 };

struct DeviceProfile {
  std::string name;
  std::string machine;  // empty: the kernel's machine name
  std::string model;
  UserInterfaceIdiom idiom = UserInterfaceIdiom::phone;
  std::string systemVersion = "12.0";
  CGSize screenSize;  // points, portrait
  double scale = 2;
  double nativeScale = 2;
  bool statusBarVisible = true;
  double statusBarHeight = 20;
  // The system's own name (the system name a device reports); "iOS" unless a profile says otherwise.
  std::string systemName = "iOS";
  // The microphone's permission as the system reports it (0 not determined, 1 restricted, 2 denied, 3
  // authorised), and the user's answer when the application asks for it.
  int microphoneStatus = 0;
  bool microphoneRequestGranted = true;

  // The table; the first entry is the default.
  static const std::vector<DeviceProfile>& all();
  static const DeviceProfile* named(std::string_view name);
  // The profile in use: the default until one is selected. `machine` is filled in.
  static DeviceProfile current();
  // False, and nothing changes, for an unknown name.
  static bool select(std::string_view name);
  // A desktop's screen of the given size in pixels at scale 1, without a status bar: where a bare movie plays
  // at its own stage size.
  static DeviceProfile desktop(CGSize screen);
  // Any profile, for tests (an empty machine is filled in).
  static void setCurrent(DeviceProfile profile);
  // Back to the default.
  static void reset();
};

}  // namespace host::ui
