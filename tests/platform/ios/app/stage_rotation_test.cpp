// The root stage controller's orientation: the allowed orientations, the script world's rotation with its
// rotation context, the system's rotation driven from the device, the notched phones' full-screen memory
// and the deferred full-screen toggle, over the host view tree on the virtual clock.
#include <gtest/gtest.h>

#include "platform/host/clock.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/application.h"
#include "platform/host/ui/device.h"
#include "platform/host/ui/device_profile.h"
#include "platform/host/ui/notification_center.h"
#include "platform/host/ui/window.h"
#include "platform/ios/app/standalone_view.h"

namespace {

using host::ui::CGRect;
using ios::CTStandaloneViewController;
using ios::CTViewRotationContext;

host::ui::DeviceProfile profile(const char* machine, host::ui::UserInterfaceIdiom idiom) {
  host::ui::DeviceProfile p = host::ui::DeviceProfile::current();
  p.machine = machine;
  p.idiom = idiom;
  p.screenSize = {320, 480};
  p.statusBarVisible = true;
  p.systemVersion = "12.0";
  return p;
}

class StageRotation : public ::testing::Test {
 protected:
  void SetUp() override { use(profile("iPhone9,1", host::ui::UserInterfaceIdiom::phone)); }
  void TearDown() override {
    controller.reset();
    window.reset();
    host::ui::Device::currentDevice().setOrientation(host::ui::kDeviceOrientationPortrait);
    CTStandaloneViewController::setLastDeviceOrientation(0);
    CTStandaloneViewController::setNotchedPortraitFullScreenMemory(0);
    host::ui::DeviceProfile::reset();
  }

  void use(host::ui::DeviceProfile p) {
    host::ui::DeviceProfile::setCurrent(std::move(p));
    app = &host::ui::Application::install(std::make_unique<host::ui::Application>());
    window = std::make_shared<host::ui::Window>(CGRect::make(0, 0, 320, 480));
    window->makeKeyAndVisible();
    controller = std::make_shared<CTStandaloneViewController>();
    window->setRootViewController(controller);
  }

  // One turn of the run loop.
  void turn() {
    host::RunLoop& loop = host::RunLoop::current();
    loop.post([&loop] { loop.stop(); });
    loop.run();
  }

  // The stage's load notice and the unhiding on the next turn.
  void loadStage() {
    host::ui::NotificationCenter::defaultCenter().post(ios::kCTStageViewDidLoadNotification);
    turn();
    ASSERT_TRUE(controller->isStageLoaded());
  }

  host::ScopedVirtualClock clock;
  host::ui::Application* app = nullptr;
  std::shared_ptr<host::ui::Window> window;
  std::shared_ptr<CTStandaloneViewController> controller;
};

TEST_F(StageRotation, AllowedOrientationsFollowAspectRatioAutoOrientationAndDevice) {
  struct Case {
    bool pad;
    bool loaded;
    long aspect;
    bool autoOrients;
    long mask;
  } cases[] = {
      // A controller whose orientation is still 0 takes each aspect's default orientation.
      {false, false, 2, false, 8},
      {false, false, 1, false, 2},
      {false, false, 3, false, 2},
      {false, false, 2, true, 24},
      {false, false, 1, true, 6},
      {false, false, 3, true, 30},
      {false, false, 0, true, 0},
      // A pad before the stage has loaded allows both sides of its aspect whatever autoOrients says.
      {true, false, 2, false, 24},
      {true, false, 1, false, 6},
      {true, false, 3, false, 2},
      {true, false, 3, true, 30},
      {true, false, 0, false, 0},
      // Once loaded a pad is a phone; a loaded stage takes the status bar's orientation (portrait).
      {true, true, 2, false, 2},
      {true, true, 2, true, 24},
      {false, true, 1, false, 2},
  };
  for (const Case& c : cases) {
    use(profile(c.pad ? "iPad7,1" : "iPhone9,1",
                c.pad ? host::ui::UserInterfaceIdiom::pad : host::ui::UserInterfaceIdiom::phone));
    controller->setAspectRatio(c.aspect);
    controller->setAutoOrients(c.autoOrients);
    if (c.loaded) loadStage();
    EXPECT_EQ(controller->supportedInterfaceOrientations(), c.mask)
        << "pad " << c.pad << " loaded " << c.loaded << " aspect " << c.aspect << " auto " << c.autoOrients;
    EXPECT_EQ(controller->shouldAutorotate(), !c.loaded || c.autoOrients);
  }
}

TEST_F(StageRotation, AspectRatioDecidesEachOrientationOnceLoaded) {
  controller->setAutoOrients(true);
  loadStage();
  struct Case {
    long aspect;
    long orientation;
    bool allowed;
  } cases[] = {{1, 1, true},  {1, 2, true}, {1, 3, false}, {1, 4, false}, {2, 1, false},
               {2, 2, false}, {2, 3, true}, {2, 4, true},  {3, 3, true},  {0, 4, true}};
  for (const Case& c : cases) {
    controller->setAspectRatio(c.aspect);
    EXPECT_EQ(controller->shouldAutorotateAsPerAspectRatio(c.orientation), c.allowed)
        << c.aspect << " " << c.orientation;
    EXPECT_EQ(controller->shouldAutorotateToInterfaceOrientation(c.orientation), c.allowed);
  }
  // Without automatic orientation only the current orientation.
  controller->setAutoOrients(false);
  EXPECT_TRUE(controller->shouldAutorotateToInterfaceOrientation(1));
  EXPECT_FALSE(controller->shouldAutorotateToInterfaceOrientation(3));
}

TEST_F(StageRotation, ScriptRotationWaitsForTheStageAndTurnsOnTheNextTurns) {
  const CGRect bounds = controller->view()->bounds();
  controller->setOrientation(3);
  EXPECT_EQ(controller->pendingOrientation(), 3);
  EXPECT_FALSE(controller->isReorienting()) << "nothing turns before the stage has loaded";
  EXPECT_EQ(controller->context(), nullptr);

  int willRotate = 0;
  host::ui::NotificationCenter::defaultCenter().addObserver(
      this, "CTViewWillRotateNotification", [&](const host::ui::Notification&) { willRotate++; });
  // The hand-over: the load notice, then the unhiding on the next turn applies the pending orientation.
  host::ui::NotificationCenter::defaultCenter().post(ios::kCTStageViewDidLoadNotification);
  EXPECT_TRUE(controller->isStageLoadCodeReady());
  EXPECT_FALSE(controller->isStageLoaded());
  EXPECT_EQ(willRotate, 0);
  turn();
  EXPECT_TRUE(controller->isStageLoaded());
  EXPECT_FALSE(controller->view()->isHidden());
  EXPECT_TRUE(controller->isListeningForRotation());
  EXPECT_EQ(willRotate, 1);
  EXPECT_TRUE(controller->isReorienting());
  EXPECT_TRUE(controller->isuserInitiatedRotation());
  ASSERT_NE(controller->context(), nullptr);
  EXPECT_EQ(controller->context()->beforeOrientation(), 1);
  EXPECT_EQ(controller->context()->afterOrientation(), 3);
  EXPECT_EQ(controller->context()->rotationTime(), app->statusBarOrientationAnimationDuration());
  EXPECT_EQ(controller->view()->transform(), controller->context()->newTransform());
  // The animation's end: the orientation and the new bounds (a quarter turn swaps width and height).
  turn();
  EXPECT_EQ(controller->orientation(), 3);
  EXPECT_FALSE(controller->isReorienting());
  EXPECT_EQ(controller->view()->bounds().size.width, bounds.size.height);
  EXPECT_EQ(controller->view()->bounds().size.height, bounds.size.width);
  EXPECT_TRUE(app->isStatusBarHidden()) << "the status bar hides after a script rotation";
  host::ui::NotificationCenter::defaultCenter().removeObserver(this);

  // 0 or the current orientation only changes the pending one.
  for (long o : {0L, 3L}) {
    controller->setOrientation(o);
    EXPECT_EQ(controller->pendingOrientation(), o);
    EXPECT_FALSE(controller->isReorienting());
    EXPECT_EQ(controller->orientation(), 3);
  }
}

TEST_F(StageRotation, RotationContextTimesAndTurns) {
  host::ui::View view(CGRect::make(0, 0, 320, 480));
  const CGRect bar = CGRect::make(0, 0, 320, 20);
  struct Case {
    long before, after;
    int delta;
    double time;
    CGRect bounds;
    int degrees;  // the turn the transform takes, 0 for none
  } cases[] = {
      {1, 2, 180, 0.6, CGRect::make(0, 0, 320, 480), 180},
      {2, 1, -180, 0.6, CGRect::make(0, 0, 320, 480), -180},
      {1, 3, 90, 0.3, CGRect::make(0, 0, 480, 320), 90},
      {3, 1, -90, 0.3, CGRect::make(0, 0, 480, 320), -90},
      {1, 4, 270, 0.3, CGRect::make(0, 0, 480, 320), -90},
      {4, 1, -270, 0.3, CGRect::make(0, 0, 480, 320), 90},
      {1, 1, 0, 0, CGRect::make(0, 0, 320, 480), 0},
  };
  for (const Case& c : cases) {
    // From iOS 7 on the status bar frames are taken with no size.
    CTViewRotationContext context(view, c.before, c.after, CGRect{bar.origin, {}}, CGRect{bar.origin, {}});
    EXPECT_EQ(context.rotationDelta(), c.delta);
    EXPECT_DOUBLE_EQ(context.rotationTime(), c.time) << c.before << "->" << c.after;
    EXPECT_EQ(context.newBounds(), c.bounds) << c.before << "->" << c.after;
    EXPECT_EQ(context.newTransform(), host::ui::CGAffineTransform::identity().rotated(
                                          CTViewRotationContext::degreesToRadians(c.degrees)));
  }
  // With a status bar height the quarter turn grows the width by the bar and shifts the view.
  CTViewRotationContext quarter(view, 1, 3, bar, bar);
  const double barHeight =
      host::ui::CGAffineTransform::makeRotation(CTViewRotationContext::degreesToRadians(90))
          .apply(bar)
          .height();
  EXPECT_EQ(quarter.newBounds().size.width, 480 + 20);
  EXPECT_EQ(quarter.newBounds().size.height, 320 - barHeight);
  // Degrees times pi, then divided by 180, in doubles.
  for (int d : {90, 180, 270, -90, 33}) {
    EXPECT_EQ(CTViewRotationContext::degreesToRadians(d), double(d) * 3.141592653589793 / 180.0);
  }
}

TEST_F(StageRotation, TheDeviceTurnDrivesTheSystemRotation) {
  controller->setAspectRatio(3);
  controller->setAutoOrients(true);
  loadStage();
  host::ui::Device::currentDevice().setOrientation(host::ui::kDeviceOrientationLandscapeLeft);
  EXPECT_EQ(CTStandaloneViewController::deviceOrientation(), host::ui::kDeviceOrientationLandscapeLeft);
  ASSERT_TRUE(app->rotateInterfaceToDeviceOrientation());
  EXPECT_EQ(app->statusBarOrientation(), 3);
  EXPECT_EQ(window->bounds(), CGRect::make(0, 0, 480, 320));
  EXPECT_EQ(controller->view()->bounds(), window->bounds());
  EXPECT_TRUE(controller->isReorienting());
  EXPECT_EQ(controller->pendingOrientation(), 3);
  // A full-screen toggle during the rotation waits for its end.
  ASSERT_FALSE(app->isStatusBarHidden());
  controller->setFullScreen(true);
  EXPECT_FALSE(app->isStatusBarHidden());
  turn();
  EXPECT_EQ(controller->orientation(), 3);
  EXPECT_FALSE(controller->isReorienting());
  EXPECT_TRUE(app->isStatusBarHidden());
  EXPECT_TRUE(controller->isFullScreen());
  EXPECT_EQ(controller->preferredScreenEdgesDeferringSystemGestures(), 15);
  // The same orientation again turns nothing.
  EXPECT_FALSE(app->rotateInterfaceToDeviceOrientation());

  // Without automatic orientation a loaded stage stays.
  controller->setAutoOrients(false);
  host::ui::Device::currentDevice().setOrientation(host::ui::kDeviceOrientationPortrait);
  EXPECT_FALSE(app->rotateInterfaceToDeviceOrientation());
  EXPECT_EQ(app->statusBarOrientation(), 3);
  EXPECT_EQ(controller->orientation(), 3);
}

TEST_F(StageRotation, NotchedPhonesRememberThePortraitFullScreenState) {
  struct Case {
    const char* machine;
    long lastDevice;
    bool infoHidesStatusBar;
    int memory;
    bool restored;
  } cases[] = {
      // Portrait last: the memory takes the full-screen state and nothing is restored.
      {"iPhone11,2", 1, false, 1, false},
      {"iPhone10,3", 1, false, 1, false},
      // Another machine always restores and never remembers.
      {"iPhone9,1", 1, false, 0, true},
      // Not portrait last: the memory comes from Info.plist (absent key: 1) and restores when 1.
      {"iPhone11,8", 3, false, 1, true},
  };
  for (const Case& c : cases) {
    use(profile(c.machine, host::ui::UserInterfaceIdiom::phone));
    CTStandaloneViewController::setNotchedPortraitFullScreenMemory(0);
    CTStandaloneViewController::setLastDeviceOrientation(c.lastDevice);
    app->setStatusBarHidden(true);
    controller->willRotateToInterfaceOrientation(3, 0);
    EXPECT_EQ(CTStandaloneViewController::notchedPortraitFullScreenMemory(), c.memory) << c.machine;
    EXPECT_TRUE(controller->isReorienting());
    // The status bar shows meanwhile; a restoring rotation hides it again as it animates.
    app->setStatusBarHidden(false);
    controller->willAnimateRotationToInterfaceOrientation(3, 0.3);
    EXPECT_EQ(app->isStatusBarHidden(), c.restored) << c.machine;
    controller->didRotateFromInterfaceOrientation(1);
    EXPECT_EQ(controller->orientation(), 3);
    EXPECT_FALSE(controller->isReorienting());
  }
}

}  // namespace
