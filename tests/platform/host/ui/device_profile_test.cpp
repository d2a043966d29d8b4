// Device profiles: the default, selection by name (which the settings readers' device info follows), and
// what Device, Screen and the status bar answer from the profile in use.
#include "platform/host/ui/device_profile.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "platform/host/settings/device_info.h"
#include "platform/host/ui/application.h"
#include "platform/host/ui/device.h"
#include "platform/host/ui/notification_center.h"
#include "platform/host/ui/screen.h"

namespace host::ui {
namespace {

class DeviceProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { DeviceProfile::reset(); }
  void TearDown() override { DeviceProfile::reset(); }
};

TEST_F(DeviceProfileTest, TheDefaultIsAPhoneWithTheKernelsMachineName) {
  utsname name{};
  ASSERT_EQ(uname(&name), 0);
  DeviceProfile p = DeviceProfile::current();
  EXPECT_EQ(p.name, DeviceProfile::all().front().name);
  EXPECT_EQ(p.machine, name.machine);
  EXPECT_EQ(p.idiom, UserInterfaceIdiom::phone);
  EXPECT_EQ(p.systemVersion, "12.0");
  EXPECT_TRUE(p.statusBarVisible);
  EXPECT_EQ(p.statusBarHeight, 20);
  EXPECT_EQ(Device::currentDevice().machine(), name.machine);
  EXPECT_EQ(deviceInfo().machine, name.machine);
}

TEST_F(DeviceProfileTest, SelectionByNameDrivesDeviceScreenAndTheSettingsDeviceInfo) {
  struct Case {
    const char* name;
    const char* machinePrefix;
    UserInterfaceIdiom idiom;
    CGSize points;
    double scale;
    const char* systemVersion;
  };
  const Case cases[] = {
      {"iphone", "", UserInterfaceIdiom::phone, {375, 667}, 2, "12.0"},
      {"iphone-plus", "iPhone", UserInterfaceIdiom::phone, {414, 736}, 3, "12.0"},
      {"ipad", "iPad", UserInterfaceIdiom::pad, {768, 1024}, 2, "12.0"},
      {"ipad3", "iPad3", UserInterfaceIdiom::pad, {768, 1024}, 2, "10.3.3"},
      {"iphone-os9", "iPhone", UserInterfaceIdiom::phone, {375, 667}, 2, "9.3"},
  };
  ASSERT_EQ(DeviceProfile::all().size(), std::size(cases));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(DeviceProfile::select(k.name));
    Device& d = Device::currentDevice();
    EXPECT_EQ(d.machine().rfind(k.machinePrefix, 0), 0u) << d.machine();
    EXPECT_EQ(d.userInterfaceIdiom(), k.idiom);
    EXPECT_EQ(d.systemVersion(), k.systemVersion);
    EXPECT_EQ(Screen::mainScreen().bounds(), (CGRect{{0, 0}, k.points}));
    EXPECT_EQ(Screen::mainScreen().scale(), k.scale);
    EXPECT_EQ(deviceInfo().machine, d.machine());
    EXPECT_EQ(deviceInfo().model, d.model());
  }
  // An unknown name changes nothing.
  EXPECT_FALSE(DeviceProfile::select("toaster"));
  EXPECT_EQ(DeviceProfile::current().name, "iphone-os9");
}

TEST_F(DeviceProfileTest, TheApplicationFrameLeavesOutTheStatusBarWhileItShows) {
  ASSERT_TRUE(DeviceProfile::select("ipad"));
  // Before any application exists the profile decides.
  Application::install(nullptr);
  Application* app = Application::sharedApplication();
  EXPECT_FALSE(app->isStatusBarHidden());
  EXPECT_EQ(Screen::mainScreen().applicationFrame(), CGRect::make(0, 20, 768, 1004));
  EXPECT_EQ(app->statusBarFrame(), CGRect::make(0, 0, 768, 20));
  app->setStatusBarHidden(true);
  EXPECT_EQ(Screen::mainScreen().applicationFrame(), CGRect::make(0, 0, 768, 1024));
  EXPECT_EQ(app->statusBarFrame(), CGRect());

  DeviceProfile hidden = *DeviceProfile::named("iphone");
  hidden.statusBarVisible = false;
  DeviceProfile::setCurrent(hidden);
  Application::install(nullptr);
  EXPECT_TRUE(Application::sharedApplication()->isStatusBarHidden());
}

TEST_F(DeviceProfileTest, AnOrientationChangeIsPostedOnceAndARepeatIsNot) {
  Device& device = Device::currentDevice();
  device.setOrientation(kDeviceOrientationPortrait);
  int posts = 0;
  NotificationCenter::defaultCenter().addObserver(this, "UIDeviceOrientationDidChangeNotification",
                                                  [&](const Notification& n) {
                                                    EXPECT_EQ(n.object, &device);
                                                    ++posts;
                                                  });
  device.setOrientation(kDeviceOrientationLandscapeLeft);
  device.setOrientation(kDeviceOrientationLandscapeLeft);
  EXPECT_EQ(device.orientation(), kDeviceOrientationLandscapeLeft);
  EXPECT_EQ(posts, 1);
  NotificationCenter::defaultCenter().removeObserver(this);
  device.setOrientation(kDeviceOrientationPortrait);
}

}  // namespace
}  // namespace host::ui
