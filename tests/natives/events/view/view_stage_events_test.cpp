// The events the View raises for the platform on the display list's stage and focus: the orientation
// events are built only while the Stage listens. (Their delivery, and that of the soft-keyboard events,
// waits for the StageOrientationEvent and SoftKeyboardEvent classes to construct.)
#include <gtest/gtest.h>

#include "tests/natives/events/view/input_world.h"

namespace natives_testing {
namespace {

class ViewStageEventsTest : public InputWorld {};

TEST_F(ViewStageEventsTest, NoOrientationEventIsBuiltWhileTheStageDoesNotListen) {
  run([&] { countAllocations(); });
  EXPECT_FALSE(view->dispatchOrientationChanging("default", "rotatedLeft"));
  EXPECT_FALSE(view->dispatchOrientationChange("default", "rotatedLeft"));
  run([&] { EXPECT_EQ(constructed(platformClass(scripts_platform_ids::kClass_StageOrientationEvent)), 0); });
}

TEST_F(ViewStageEventsTest, SoftKeyboardEventsNeedAFocusObjectAndAKnownKind) {
  run([&] { countAllocations(); });
  EXPECT_FALSE(view->dispatchSoftKeyboardEvent(1, coreplayer::SRECT{}, true)) << "no focus";
  EXPECT_FALSE(view->dispatchSoftKeyboardDeactivate());
  run([&] { list->moveKeyboardFocus(c, coreplayer::kFocusByPointer, nullptr); });
  EXPECT_FALSE(view->dispatchSoftKeyboardEvent(3, coreplayer::SRECT{}, false)) << "no such kind";
  run([&] { EXPECT_EQ(constructed(platformClass(scripts_platform_ids::kClass_SoftKeyboardEvent)), 0); });
}

}  // namespace
}  // namespace natives_testing
