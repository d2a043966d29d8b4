// The shell utilities: rotation notifications on the virtual clock, the names of orientations and console
// message ids, and the fatal error alert that ends the process.
#include "platform/ios/app/ct_utilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/notification_center.h"

namespace ios {
namespace {

TEST(CTUtilitiesRotation, AnotherOrientationPostsWillAtOnceAndDidAQuarterMillisecondLater) {
  host::ScopedVirtualClock clock;
  host::ui::NotificationCenter& center = host::ui::NotificationCenter::defaultCenter();
  std::vector<std::string> posted;
  int token = 0;
  for (const char* name : {CTUtilities::kWillRotateNotification, CTUtilities::kDidRotateNotification})
    center.addObserver(&token, name, [&](const host::ui::Notification& n) {
      EXPECT_EQ(n.object, CTUtilities::notificationSender());
      posted.push_back(n.name + "@" + std::to_string(host::monotonicNanos()) + ":" +
                       std::to_string(CTUtilities::orientation()));
    });
  const int64_t start = host::monotonicNanos();
  const int before = CTUtilities::orientation();
  const int next = before == 3 ? 4 : 3;
  CTUtilities::interfaceWillRotateToOrientation(next);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], std::string(CTUtilities::kWillRotateNotification) + "@" + std::to_string(start) + ":" +
                           std::to_string(before));
  host::RunLoop::current().runFor(1000000);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1], std::string(CTUtilities::kDidRotateNotification) + "@" +
                           std::to_string(start + 250000) + ":" + std::to_string(next));
  EXPECT_TRUE(CTUtilities::orientationIsLandscape());
  // The recorded orientation again: nothing is posted.
  CTUtilities::interfaceWillRotateToOrientation(next);
  host::RunLoop::current().runFor(1000000);
  EXPECT_EQ(posted.size(), 2u);
  CTUtilities::interfaceWillRotateToOrientation(1);
  host::RunLoop::current().runFor(1000000);
  EXPECT_EQ(posted.size(), 4u);
  EXPECT_FALSE(CTUtilities::orientationIsLandscape());
  center.removeObserver(&token);
}

TEST(CTUtilitiesNames, OrientationsAndConsoleMessageIds) {
  const struct {
    int id;
    const char* name;
  } ids[] = {{1, "IDS_CONSOLE_CASE"},
             {13, "IDS_CONSOLE_WARN_400"},
             {19, "IDS_CONSOLE_WARN_406"},
             {25, "IDS_CONSOLE_WARN_505"},
             {78, "IDS_CONSOLE_META_POLICY_DEFAULT"},
             {80, "IDS_CONSOLE_POLICY_FILE_SOCK_TIMEOUT"},
             {98, "IDS_CONSOLE_WARN_3D_SURFACE_TOO_BIG"},
             {101, "IDS_CONSOLE_USER_ACTION_REQUIRED"},
             {79, "IDS_<?>"},
             {0, "IDS_<?>"},
             {102, "IDS_<?>"}};
  for (const auto& c : ids) EXPECT_STREQ(CTUtilities::stringForLocalizedId(c.id), c.name) << c.id;
  EXPECT_STREQ(CTUtilities::stringForDeviceOrientation(0), "UIDeviceOrientationUnknown");
  EXPECT_STREQ(CTUtilities::stringForDeviceOrientation(6), "UIDeviceOrientationFaceDown");
  EXPECT_STREQ(CTUtilities::stringForDeviceOrientation(7), "UIDeviceOrientation<?>");
  EXPECT_STREQ(CTUtilities::stringForInterfaceOrientation(3), "UIInterfaceOrientationLandscapeRight");
  EXPECT_STREQ(CTUtilities::stringForInterfaceOrientation(0), "UIInterfaceOrientation<?>");
  EXPECT_STREQ(CTUtilities::stringForInterfaceOrientation(5), "UIInterfaceOrientation<?>");
}

TEST(CTUtilitiesErrorAlert, AFatalErrorEndsTheProcessWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        host::ScopedVirtualClock clock;
        errorWithTitle("Download", "The file could not be saved", true);
        host::RunLoop::current().runFor(1000000000);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  // Not fatal: the alert shows and the process goes on.
  host::ScopedVirtualClock clock;
  errorWithTitle("Download", "Try again", false);
  host::RunLoop::current().runFor(1000000000);
}

}  // namespace
}  // namespace ios
