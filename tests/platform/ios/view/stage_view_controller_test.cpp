// The stage view controller's panning for text inputs, on the virtual clock: where a rectangle puts the
// stage, the merging of requests made during an animation, the web view's suspension and the video view.
#include "platform/ios/view/stage_view_controller.h"

#include <gtest/gtest.h>

#include "platform/host/clock.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/ios/view/ct_stage_view.h"

namespace ios {
namespace {

using host::ui::CGRect;

constexpr int64_t kScrollTestMs = host::kNanosPerMilli;

class StageViewControllerTest : public ::testing::Test {
 protected:
  host::ScopedVirtualClock clock_{1000 * kScrollTestMs};
  CTStageViewController controller{CGRect::make(0, 0, 320, 480)};
  // The stage view's drawing would make the process's player; these tests only move the view.
  void SetUp() override { controller.stageView()->stopAnimation(); }

  double panned() { return controller.view()->transform().ty; }
  void finishAnimations() { host::RunLoop::current().runFor(300 * kScrollTestMs); }
  // The keyboard covers the bottom 216 points.
  void pan(double y, double height) {
    controller.scrollRectIntoView(CGRect::make(0, y, 100, height), CGRect::make(0, 0, 320, 264));
  }
};

TEST_F(StageViewControllerTest, OffsetCentresTheRectangleWithinTheKeyboardsHeight) {
  struct Case {
    const char* rule;
    double y, height, ty;
  } cases[] = {
      {"inside the visible band", 100, 30, 0},
      {"near the top", 250, 30, -(250 - (264 - 30) * 0.5)},
      {"at the very bottom, no further than the keyboard", 450, 30, -216},
      {"returns a panned stage to 0", 10, 30, 0},
  };
  for (const auto& c : cases) {
    pan(c.y, c.height);
    finishAnimations();
    EXPECT_EQ(panned(), c.ty) << c.rule;
    EXPECT_FALSE(controller.isTextFieldTransforming());
  }
  // Asking with the bounds for both rectangles (the keyboard gone) unpans.
  pan(450, 30);
  finishAnimations();
  controller.scrollRectIntoView(controller.view()->bounds(), controller.view()->bounds());
  finishAnimations();
  EXPECT_EQ(panned(), 0);
}

TEST_F(StageViewControllerTest, RequestsDuringAnAnimationMergeIntoTheLast) {
  pan(450, 30);
  EXPECT_EQ(panned(), -216) << "the transform is set when the animation starts";
  EXPECT_TRUE(controller.isTextFieldTransforming());
  pan(300, 30);
  pan(260, 30);
  EXPECT_EQ(panned(), -216);
  host::RunLoop::current().runFor(260 * kScrollTestMs);
  EXPECT_EQ(panned(), -(260 - (264 - 30) * 0.5)) << "only the last request, right after the first ends";
  EXPECT_TRUE(controller.isTextFieldTransforming());
  finishAnimations();
  EXPECT_FALSE(controller.isTextFieldTransforming());
}

TEST_F(StageViewControllerTest, WebViewScrollingSuspendsRequests) {
  controller.setStageWebViewScrolled(true);
  pan(450, 30);
  finishAnimations();
  EXPECT_EQ(panned(), 0);
  controller.setStageWebViewScrolled(false);
  pan(450, 30);
  EXPECT_EQ(panned(), -216);
  finishAnimations();
}

TEST_F(StageViewControllerTest, VideoViewFollowsTheStageView) {
  host::ui::View video;
  controller.setVideoView(&video);
  pan(450, 30);
  finishAnimations();
  EXPECT_EQ(video.transform(), controller.view()->transform());
  controller.setVideoView(nullptr);
}

}  // namespace
}  // namespace ios
