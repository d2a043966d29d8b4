// The stage's whole road on this platform: the real stage view attached to the platform player through the
// view layer's attachment (window glue, core View, view client), a movie loaded through the stage view, the
// display link on the virtual clock driving the play steps, and the software surface presenting each frame
// on the stage view's GL layer (llvmpipe).
#include <gtest/gtest.h>

#include "platform/host/gfx/eagl_context.h"
#include "platform/host/gfx/frame_sink.h"
#include "platform/ios/view/ct_window.h"
#include "platform/ios/view/software_canvas.h"
#include "platform/ios/view/software_display_context.h"
#include "platform/ios/view/stage_view_client.h"
#include "platform/ios/view/view_attachment.h"
#include "tests/platform/ios/stage/stage_fixture.h"

namespace ios::testing {
namespace {

class StageRoadTest : public StageViewTest {
 protected:
  void SetUp() override {
    std::string why;
    if (!host::gfx::eglAvailable(&why)) GTEST_SKIP() << "EGL cannot make contexts here: " << why;
    StageViewTest::SetUp();
    installViewAttachment();
  }
};

TEST_F(StageRoadTest, TheAttachedStageViewShowsTheMoviePlayedByItsDisplayLink) {
  RecordingStageView& stage = makeView();
  CTWindow* window = windowOf(*player);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(dynamic_cast<StageView*>(window->view()->client())->stageView(), &stage);
  auto frames = std::make_shared<host::gfx::CaptureFrameSink>();
  stage.glLayer()->setFrameSink(frames);
  loadAndPlay();
  runFor(100);

  auto* display = dynamic_cast<SoftwareDisplayContext*>(window->view()->displayContext());
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(stage.displayContext(), display);
  ASSERT_GE(frames->size(), 5u);
  // A 320 x 240 point stage on a scale-2 screen: 640 x 480 pixels, the movie's 20 x 20 pixel red square
  // at the top left scaled with it, on the movie's white.
  // The frames have the stage surface's size, the stage view's content size in pixels (scale 2); the
  // movie's 20 x 20 pixel red square at the top left is drawn at the view's scale on the movie's white.
  double width = 0, height = 0;
  stage.contentSize(&width, &height);
  const host::gfx::CaptureFrameSink::Captured last = frames->last();
  EXPECT_EQ(last.width, int32_t(width * 2));
  EXPECT_EQ(last.height, int32_t(height * 2));
  EXPECT_EQ(display->canvas()->width(), last.width);
  ASSERT_GE(last.width, 48);
  ASSERT_GE(last.height, 48);
  EXPECT_EQ(last.pixel(5, 5), 0xFF0000FFu);
  EXPECT_EQ(last.pixel(39, 39), 0xFF0000FFu);
  EXPECT_EQ(last.pixel(41, 41), 0xFFFFFFFFu);
  EXPECT_EQ(last.pixel(last.width - 1, last.height - 1), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace ios::testing
