// The root stage controller and the launch window's frame, over the host view tree.
#include "platform/ios/app/standalone_view.h"

#include <gtest/gtest.h>

#include "platform/host/clock.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/application.h"
#include "platform/host/ui/device_profile.h"
#include "platform/host/ui/notification_center.h"
#include "platform/host/ui/window.h"
#include "platform/ios/app/app_controller.h"

namespace {

class ProfileScope {
 public:
  explicit ProfileScope(host::ui::DeviceProfile profile) {
    host::ui::DeviceProfile::setCurrent(std::move(profile));
  }
  ~ProfileScope() { host::ui::DeviceProfile::reset(); }
};

host::ui::DeviceProfile phone(bool statusBar, const char* systemVersion) {
  host::ui::DeviceProfile p = host::ui::DeviceProfile::current();
  p.screenSize = {320, 480};
  p.statusBarVisible = statusBar;
  p.statusBarHeight = 20;
  p.systemVersion = systemVersion;
  return p;
}

}  // namespace

TEST(LaunchWindowFrame, StatusBarAndSystemVersion) {
  struct Case {
    bool statusBar;
    const char* version;
    host::ui::CGRect frame;
  } cases[] = {
      // The application frame (0, 20, 320, 460) grown by the bar's height, from the origin.
      {true, "12.0", host::ui::CGRect::make(0, 0, 320, 480)},
      {false, "12.0", host::ui::CGRect::make(0, 0, 320, 480)},
      // Before iOS 8 the screen's bounds.
      {true, "7.1", host::ui::CGRect::make(0, 0, 320, 480)},
  };
  for (const Case& c : cases) {
    ProfileScope profile(phone(c.statusBar, c.version));
    host::ui::Application::install(std::make_unique<host::ui::Application>());
    EXPECT_EQ(ios::launchWindowFrame(), c.frame) << c.version << c.statusBar;
  }
}

TEST(StandaloneViewController, ViewIsMadeOnceHiddenAndShownAfterTheStageLoaded) {
  host::ScopedVirtualClock clock;
  ProfileScope profile(phone(true, "12.0"));
  host::ui::Application& app = host::ui::Application::install(std::make_unique<host::ui::Application>());
  auto window = std::make_shared<host::ui::Window>(host::ui::CGRect::make(0, 0, 320, 480));
  window->makeKeyAndVisible();
  ASSERT_EQ(app.keyWindow(), window.get());
  auto controller = std::make_shared<ios::CTStandaloneViewController>();
  EXPECT_FALSE(controller->isLaunchScreenPresent());
  const std::shared_ptr<host::ui::View>& view = controller->view();
  ASSERT_NE(controller->standaloneView(), nullptr);
  EXPECT_EQ(view.get(), controller->standaloneView());
  EXPECT_EQ(view->bounds(), window->bounds());
  EXPECT_TRUE(view->isHidden());
  // The stage view fills it and follows its size.
  host::ui::View* stage = controller->standaloneView()->stageView();
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(stage->frame(), host::ui::CGRect::make(0, 0, 320, 480));
  EXPECT_EQ(stage->autoresizingMask(),
            host::ui::kAutoresizingFlexibleWidth | host::ui::kAutoresizingFlexibleHeight);
  EXPECT_TRUE(view->isMultipleTouchEnabled());
  // A second load keeps the cached view.
  controller->loadView();
  EXPECT_EQ(controller->view().get(), view.get());

  host::ui::NotificationCenter::defaultCenter().post(ios::kCTStageViewDidLoadNotification);
  EXPECT_TRUE(controller->isStageLoadCodeReady());
  EXPECT_TRUE(view->isHidden()) << "shown on the next turn of the run loop";
  host::RunLoop::current().runFor(host::kNanosPerMilli);
  EXPECT_FALSE(view->isHidden());
  EXPECT_TRUE(controller->isStageLoaded());
}
