// View sizing: the stage size scripts see and its "onResize" notice, the camera's rectangles and mode, the
// debugger's zoom, the full-screen source rectangle, and the display list the player makes by default.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/player/player_display_list.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/window.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

class View : public StageView {
 public:
  SRECT bounds() const override { return SRECT{0, width, 0, height}; }
  bool isFullScreen() const override { return fullScreen; }
  double pixelRatio() const override { return ratio; }
  void updateSurfaces() override { updates++; }
  void redrawNow() override { redraws++; }
  void setCamera(const SRECT& source, const SRECT& destination, int32_t shift, uint32_t mode) override {
    cameraSource = source;
    cameraDestination = destination;
    cameraMode = mode;
  }
  // One view pixel for each stage pixel.
  MATRIX stageToViewMatrix() const override { return MATRIX::scaleFloat(0.05f, 0.05f); }
  int32_t width = 550;
  int32_t height = 400;
  bool fullScreen = false;
  double ratio = 1.0;
  int updates = 0;
  int redraws = 0;
  SRECT cameraSource;
  SRECT cameraDestination;
  uint32_t cameraMode = 0xFFFF;
};

class ResizePlayer : public TestPlayer {
 public:
  using TestPlayer::TestPlayer;
  void broadcastLegacyEvent(const char* object, const char* event, int, SObject* const*,
                            DisplayListPart*) override {
    broadcasts.push_back(std::string(object) + "." + event);
  }
  std::vector<std::string> broadcasts;
};

class ViewSizingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p = CorePlayer::make<ResizePlayer>(world.globals.get(), world.gc.get());
    p->rootMovie()->frameRect = SRECT{0, 11000, 0, 8000};
    list = std::make_unique<PlayerDisplayList>(p);
    list->setView(&view);
  }
  void TearDown() override {
    list.reset();
    p->closeProtected();
  }
  TestPlayerWorld world;
  ResizePlayer* p = nullptr;
  View view;
  std::unique_ptr<PlayerDisplayList> list;
};

TEST_F(ViewSizingTest, NoScaleStageFollowsTheViewInStagePixels) {
  list->viewFlags = kScaleNoScale;
  view.width = 1536;
  view.height = 2048;
  view.ratio = 2.0;
  list->resizeView(2);
  EXPECT_EQ(list->stageWidth, 768);
  EXPECT_EQ(list->stageHeight, 1024);
  EXPECT_EQ(p->broadcasts, (std::vector<std::string>{"Stage.onResize"}));
  EXPECT_EQ(view.updates, 1);
  EXPECT_EQ(view.cameraSource, (SRECT{0, 11000, 0, 8000}));
  EXPECT_EQ(view.cameraDestination, (SRECT{0, 1536, 0, 2048}));
  EXPECT_EQ(view.cameraMode, uint32_t{kScaleNoScale});
  list->resizeView(1);  // the same size: no second notice
  EXPECT_EQ(p->broadcasts.size(), 1u);
  EXPECT_EQ(view.redraws, 1);
  view.width = 1538;  // 769 stage pixels
  list->onResize(0);
  EXPECT_EQ(list->stageWidth, 769);
  EXPECT_EQ(p->broadcasts.size(), 2u);
  p->clearing = true;  // clearing keeps the size but tells nobody
  view.width = 1600;
  list->onResize(0);
  EXPECT_EQ(list->stageWidth, 800);
  EXPECT_EQ(p->broadcasts.size(), 2u);
}

TEST_F(ViewSizingTest, OtherModesShowTheMoviesFrameSize) {
  list->viewFlags = kScaleShowAll | kAlignTop;
  view.width = 1024;
  view.height = 768;
  list->resizeView(0);
  EXPECT_EQ(list->stageWidth, 550);
  EXPECT_EQ(list->stageHeight, 400);
  EXPECT_TRUE(p->broadcasts.empty());
  EXPECT_EQ(view.cameraMode, uint32_t{kScaleShowAll | kAlignTop});
  EXPECT_EQ(view.updates + view.redraws, 0);
  // The window's stage matrix follows: 2048 render units for 11000 twips at pixel scale 2, top-aligned.
  // (In float form: the player keeps float matrices for version 8 content.)
  EXPECT_NEAR(list->window()->stageMatrix.getA(), 12202 / 65536.0, 1e-4);
  EXPECT_NEAR(list->window()->stageMatrix.getD(), 12202 / 65536.0, 1e-4);
  EXPECT_EQ(list->window()->stageMatrix.ty, 0);
  EXPECT_EQ(list->window()->pixelScale(), 2);
  // Without a view nothing changes.
  list->setView(nullptr);
  list->stageWidth = 0;
  list->resizeView(2);
  EXPECT_EQ(list->stageWidth, 0);
}

TEST_F(ViewSizingTest, ZoomByHalvesAroundThePointAndClearsOnceTheFrameIsCovered) {
  const SPOINT point{100, 100};  // view pixels: (2000, 2000) twips
  list->zoomBy(0x8000, &point);
  // 5500 x 4000 twips around (2000, 2000), moved inside the frame.
  EXPECT_EQ(list->zoomRect, (SRECT{0, 5500, 0, 4000}));
  EXPECT_EQ(view.cameraSource, list->zoomRect);
  list->zoomBy(0x8000, nullptr);  // the view still maps the whole frame here: around its middle
  EXPECT_EQ(list->zoomRect, (SRECT{2750, 8250, 2000, 6000}));
  list->zoomBy(0x20000, nullptr);
  EXPECT_TRUE(list->zoomRect.isEmpty());
  EXPECT_EQ(view.cameraSource, (SRECT{0, 11000, 0, 8000}));
  // Never more than 20 times: a tiny size is widened to the view's pixel count in twips.
  list->zoomTo(10, 10, SPOINT{5500, 4000});
  EXPECT_EQ(list->zoomRect, (SRECT{5225, 5775, 3800, 4200}));
  p->paused = true;
  list->zoomShowAll();
  EXPECT_FALSE(list->zoomRect.isEmpty());
  p->paused = false;
  list->viewFlags = kScaleNoScale;
  list->zoomShowAll();
  EXPECT_TRUE(list->zoomRect.isEmpty());
  EXPECT_EQ(list->scaleMode(), uint32_t{kScaleShowAll});
  list->zoom100();
  EXPECT_EQ(list->scaleMode(), uint32_t{kScaleNoScale});
  list->viewFlags = kZoom100Allowed;
  list->zoom100();
  EXPECT_EQ(list->zoomRect, (SRECT{0, 11000, 0, 8000}));
}

TEST_F(ViewSizingTest, TheFullScreenSourceRectangleIsCappedAndMappedWithoutAlignment) {
  p->setFullScreenSourceRect(SRECT{10, 4010, 0, 300});
  EXPECT_EQ(p->fullScreenSourceRect, (SRECT{10, 2890, 0, 300}));
  view.fullScreen = true;
  list->viewFlags = kScaleNoScale;
  list->resizeView(2);
  EXPECT_EQ(view.cameraDestination, (SRECT{10, 2890, 0, 300}));
  EXPECT_EQ(view.cameraMode, uint32_t{kNoAlignment | kScaleNoScale});
  // The stage keeps the view's own pixels while the source rectangle is shown.
  EXPECT_EQ(list->stageWidth, 550);
}

TEST_F(ViewSizingTest, ThePlayersDefaultDisplayListSizesItsView) {
  PlayerParts defaults;
  std::unique_ptr<DisplayListPart> part = defaults.mainDisplayList(p);
  auto* main = dynamic_cast<PlayerDisplayList*>(part.get());
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(main->hasView());
  main->resizeView(2);  // no view yet: nothing happens
  main->setView(&view);
  main->viewFlags = kScaleNoScale;
  main->resizeView(2);
  EXPECT_TRUE(main->hasView());
  EXPECT_EQ(main->stageWidth, 550);
  EXPECT_EQ(view.updates, 1);
}

}  // namespace
}  // namespace tarro::testing
