// The main screen's geometry from the device profile and the application's status bar.
#include "platform/host/ui/screen.h"

#include "platform/host/ui/application.h"
#include "platform/host/ui/device_profile.h"

namespace host::ui {

Screen& Screen::mainScreen() {
  static Screen screen;
  return screen;
}

CGRect Screen::bounds() const {
  CGSize s = DeviceProfile::current().screenSize;
  return CGRect::make(0, 0, s.width, s.height);
}

double Screen::scale() const {
  return DeviceProfile::current().scale;
}

double Screen::nativeScale() const {
  return DeviceProfile::current().nativeScale;
}

CGRect Screen::applicationFrame() const {
  DeviceProfile profile = DeviceProfile::current();
  Application* app = Application::sharedApplication();
  bool hidden = app ? app->isStatusBarHidden() : !profile.statusBarVisible;
  CGRect b = CGRect::make(0, 0, profile.screenSize.width, profile.screenSize.height);
  if (hidden) return b;
  return CGRect::make(0, profile.statusBarHeight, b.size.width, b.size.height - profile.statusBarHeight);
}

}  // namespace host::ui
