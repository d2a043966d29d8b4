// ApplicationMain: the launch callbacks and notifications in the platform's order, the launch options, the
// key window made during the launch, then the caller's run function and its exit code; and the system-side
// calls of the application, each through the delegate before its notification.
#include "platform/host/ui/application_main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/ui/notification_center.h"
#include "platform/host/ui/window.h"

namespace host::ui {
namespace {

std::vector<std::string>* gLog = nullptr;

void note(std::string line) {
  gLog->push_back(std::move(line));
}

class ShellApplication : public Application {};

class RecordingDelegate : public ApplicationDelegate {
 public:
  bool didFinishLaunchingWithOptions(Application& app, const LaunchOptions& options) override {
    const PlistValue* payload = options.find(kLaunchOptionsRemoteNotificationKey);
    note(std::string("didFinishLaunchingWithOptions payload=") +
         (payload && payload->asString() ? *payload->asString() : "none"));
    ApplicationDelegate::didFinishLaunchingWithOptions(app, options);
    window = std::make_shared<Window>(CGRect::make(0, 0, 320, 480));
    window->makeKeyAndVisible();
    // The second launch step is queued for the next turn of the main loop.
    RunLoop::current().post([] { note("next turn"); });
    note("didFinishLaunchingWithOptions returns");
    return true;
  }
  void applicationDidFinishLaunching(Application&) override { note("applicationDidFinishLaunching"); }
  void applicationDidBecomeActive(Application&) override { note("applicationDidBecomeActive"); }
  void applicationWillResignActive(Application&) override { note("applicationWillResignActive"); }
  void applicationDidEnterBackground(Application&) override { note("applicationDidEnterBackground"); }
  void applicationWillEnterForeground(Application&) override { note("applicationWillEnterForeground"); }
  void applicationWillTerminate(Application&) override { note("applicationWillTerminate"); }
  void applicationDidReceiveMemoryWarning(Application&) override {
    note("applicationDidReceiveMemoryWarning");
  }
  bool openURL(Application&, const std::string& url, const std::string& source, const PlistValue&) override {
    note("openURL " + url + " from " + source);
    return true;
  }
  std::shared_ptr<Window> window;
};

class ApplicationMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog = &log;
    for (const char* name :
         {kApplicationDidFinishLaunchingNotification, kApplicationDidBecomeActiveNotification,
          kApplicationWillResignActiveNotification, kApplicationDidEnterBackgroundNotification,
          kApplicationWillEnterForegroundNotification, kApplicationWillTerminateNotification,
          kApplicationDidReceiveMemoryWarningNotification}) {
      NotificationCenter::defaultCenter().addObserver(this, name, [](const Notification& n) {
        EXPECT_EQ(n.object, Application::sharedApplication());
        note("posted " + n.name);
      });
    }
  }
  void TearDown() override {
    NotificationCenter::defaultCenter().removeObserver(this);
    Application::install(nullptr);
    gLog = nullptr;
  }
  std::vector<std::string> log;
};

TEST_F(ApplicationMainTest, LaunchesInThePlatformsOrderThenRunsTheCallersLoopAndAnswersItsCode) {
  Window* keyAtRun = nullptr;
  RecordingDelegate* delegate = nullptr;
  LaunchOptions options =
      PlistValue::dict({{kLaunchOptionsRemoteNotificationKey, PlistValue::string("payload")}});
  int code = ApplicationMain([] { return std::make_unique<ShellApplication>(); },
                             [&] {
                               auto d = std::make_unique<RecordingDelegate>();
                               delegate = d.get();
                               return d;
                             },
                             [&](RunLoop& loop) {
                               note("run");
                               keyAtRun = Application::sharedApplication()->keyWindow();
                               loop.post([&] { loop.stop(); });
                               loop.run();
                               return 7;
                             },
                             options);
  EXPECT_EQ(code, 7);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "didFinishLaunchingWithOptions payload=payload",
                     "applicationDidFinishLaunching",
                     "didFinishLaunchingWithOptions returns",
                     std::string("posted ") + kApplicationDidFinishLaunchingNotification,
                     "applicationDidBecomeActive",
                     std::string("posted ") + kApplicationDidBecomeActiveNotification,
                     "run",
                     "next turn",
                 }));
  Application* app = Application::sharedApplication();
  ASSERT_NE(dynamic_cast<ShellApplication*>(app), nullptr) << "the factory's application is the shared one";
  EXPECT_EQ(app->delegate(), delegate);
  EXPECT_EQ(app->applicationState(), ApplicationState::active);
  ASSERT_NE(keyAtRun, nullptr);
  EXPECT_EQ(keyAtRun, delegate->window.get());
  EXPECT_TRUE(delegate->window->isKeyWindow());
  EXPECT_FALSE(delegate->window->isHidden());
  EXPECT_EQ(delegate->window->nextResponder(), app);

  // A window that goes is no longer the key window.
  delegate->window.reset();
  EXPECT_EQ(app->keyWindow(), nullptr);
}

TEST_F(ApplicationMainTest, SystemCallsReachTheDelegateBeforeTheirNotifications) {
  // A plain application, and a run that drains the launch's posts and returns.
  ApplicationMain(
      nullptr, [] { return std::make_unique<RecordingDelegate>(); },
      [](RunLoop& loop) {
        loop.post([&] { loop.stop(); });
        loop.run();
        return 0;
      });
  Application& app = *Application::sharedApplication();
  log.clear();
  app.resignActive();
  EXPECT_EQ(app.applicationState(), ApplicationState::inactive);
  app.enterBackground();
  EXPECT_EQ(app.applicationState(), ApplicationState::background);
  app.enterForeground();
  app.becomeActive();
  app.receiveMemoryWarning();
  EXPECT_TRUE(app.openURL("tarro://x", "other"));
  app.terminate();
  auto posted = [](const char* name) { return std::string("posted ") + name; };
  EXPECT_EQ(log, (std::vector<std::string>{
                     "applicationWillResignActive",
                     posted(kApplicationWillResignActiveNotification),
                     "applicationDidEnterBackground",
                     posted(kApplicationDidEnterBackgroundNotification),
                     "applicationWillEnterForeground",
                     posted(kApplicationWillEnterForegroundNotification),
                     "applicationDidBecomeActive",
                     posted(kApplicationDidBecomeActiveNotification),
                     "applicationDidReceiveMemoryWarning",
                     posted(kApplicationDidReceiveMemoryWarningNotification),
                     "openURL tarro://x from other",
                     "applicationWillTerminate",
                     posted(kApplicationWillTerminateNotification),
                 }));
}

}  // namespace
}  // namespace host::ui
