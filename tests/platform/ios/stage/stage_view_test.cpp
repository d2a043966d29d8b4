// The stage view: its frame clock drives the real player's play steps on the virtual clock (display link,
// slow timer, the interval form before system 10.0, the timer without a display link), the layer follows
// the frame and not the bounds, and view points map to stage pixels through the full-screen source
// rectangle only when the stage is full screen and the renderer does not scale it itself.
#include <gtest/gtest.h>

#include <memory>

#include "natives/events/view/view.h"
#include "platform/host/gfx/eagl_context.h"
#include "platform/host/gfx/frame_sink.h"
#include "platform/host/ui/notification_center.h"
#include "platform/ios/app/standalone_view.h"
#include "platform/ios/view/orientation_chaining.h"
#include "platform/ios/view/system_version.h"
#include "platform/ios/view/view_attachment.h"
#include "player/core/player/player_display_list.h"
#include "tests/platform/ios/stage/stage_fixture.h"

namespace ios::testing {
namespace {

using host::ui::CGSize;

// Play steps the timer glue ran: every step after the first counts one interval.
int64_t playSteps(const CTPlayer& player) {
  return player.timerGlue->lastTickTime() == 0 ? 0 : player.timerGlue->tickCount() + 1;
}

class StageClockTest : public StageViewTest {
 protected:
  // Playing, and no step has run yet: ticks before the movie played did none.
  void loadAndPlay() {
    StageViewTest::loadAndPlay();
    ASSERT_EQ(playSteps(*player), 0);
  }
};

TEST_F(StageClockTest, TheDisplayLinkGivesExactlySixHundredPlayStepsInTenSeconds) {
  makeView();
  int loadNotices = 0;
  host::ui::NotificationCenter::defaultCenter().addObserver(
      this, kCTStageViewDidLoadNotification, [&](const host::ui::Notification&) { loadNotices++; },
      static_cast<const host::ui::View*>(view.get()));
  ASSERT_TRUE(view->displayLinkRunning());
  EXPECT_FALSE(view->animationTimerRunning());
  EXPECT_EQ(view->displayLink()->preferredFramesPerSecond(), 60);
  loadAndPlay();
  const uint64_t ticksBefore = view->displayLink()->ticks();
  runFor(10000);
  EXPECT_EQ(view->displayLink()->ticks() - ticksBefore, 600u);
  EXPECT_EQ(playSteps(*player), 600);
  // The first step after attachment told the view, and the view the root view, once.
  EXPECT_TRUE(player->didLoadSent);
  EXPECT_EQ(loadNotices, 1);
  host::ui::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(StageClockTest, ATickWithoutAPlayerBindsTheHostsPlayer) {
  view = std::make_shared<RecordingStageView>(CGRect::make(0, 0, 320, 240), nullptr);
  window->addSubview(view);
  EXPECT_EQ(view->player(), nullptr);
  runFor(20);
  EXPECT_EQ(view->player(), player);
  EXPECT_EQ(player->getStageView(), static_cast<PlayerStageView*>(view.get()));
  EXPECT_EQ(player->runLoop, &host::RunLoop::current());
  EXPECT_NE(coreView(), nullptr);
  // Unloading destroys it through its host; the view then has none.
  view->unloadMovie();
  EXPECT_EQ(view->player(), nullptr);
  EXPECT_FALSE(coreplayer::PlatformGlobals::isLivePlayer(player));
}

TEST_F(StageClockTest, TheSlowClockIsTheQuarterSecondTimerAndASecondStartChangesNothing) {
  makeView();
  loadAndPlay();
  view->restartAnimation(true);
  EXPECT_FALSE(view->displayLinkRunning());
  EXPECT_TRUE(view->animationTimerRunning());
  runFor(1000);
  EXPECT_EQ(playSteps(*player), 4);
  // Neither a fast nor another slow start replaces the running clock.
  view->startAnimation(false);
  view->startAnimation(true);
  EXPECT_FALSE(view->displayLinkRunning());
  runFor(1000);
  EXPECT_EQ(playSteps(*player), 8);
  // Only a stop ends it; the fast clock then takes over.
  view->restartAnimation(false);
  EXPECT_TRUE(view->displayLinkRunning());
  EXPECT_FALSE(view->animationTimerRunning());
  runFor(1000);
  EXPECT_EQ(playSteps(*player), 68);
}

TEST_F(StageClockTest, TheSystemVersionChoosesTheClock) {
  struct Case {
    const char* version;
    bool displayLink;
    int preferredFps;  // 0: the frame interval form
  };
  const Case cases[] = {
      {"12.0", true, 60}, {"10.0", true, 60}, {"9.3", true, 0}, {"3.1", true, 0}, {"3.0", false, 0},
  };
  bool loaded = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    host::ui::DeviceProfile profile = host::ui::DeviceProfile::current();
    profile.systemVersion = c.version;
    host::ui::DeviceProfile::setCurrent(profile);
    // One stage view at a time drives the player.
    if (view) view->removeFromSuperview();
    view.reset();
    makeView();
    EXPECT_EQ(view->displayLinkRunning(), c.displayLink);
    EXPECT_EQ(view->animationTimerRunning(), !c.displayLink);
    if (c.displayLink) {
      EXPECT_EQ(view->displayLink()->preferredFramesPerSecond(), c.preferredFps);
    }
    if (!loaded) {
      loadAndPlay();
      loaded = true;
    }
    // Every form runs at 60 steps a second.
    const int64_t before = playSteps(*player);
    runFor(1000);
    EXPECT_EQ(playSteps(*player) - before, 60);
  }
}

TEST_F(StageViewTest, TheStandaloneViewHoldsAStageViewThatItLaysOut) {
  CTStandaloneView standalone(CGRect::make(0, 0, 320, 480), nullptr);
  auto* stageView = dynamic_cast<CTStageView*>(standalone.stageView());
  ASSERT_NE(stageView, nullptr);
  EXPECT_EQ(standalone.stageViewFace(), static_cast<PlayerStageView*>(stageView));
  EXPECT_FALSE(stageView->autoScalesContent());
  EXPECT_TRUE(stageView->displayLinkRunning());
  EXPECT_EQ(stageView->frame(), CGRect::make(0, 0, 320, 480));
}

TEST_F(StageViewTest, TheFrameResizesTheLayerAndTheBoundsDoNot) {
  makeView(CGRect::make(0, 0, 640, 480));
  view->setContentSize(CGSize{320, 240});
  EXPECT_EQ(view->eaglLayer().boundsWidth(), 320);
  EXPECT_EQ(view->eaglLayer().boundsHeight(), 240);
  EXPECT_EQ(view->eaglLayer().pixelWidth(), 640);  // the screen's scale
  EXPECT_EQ(view->layerTransform(), host::ui::CGAffineTransform::makeScale(2, 2));
  EXPECT_EQ(view->layerPosition(), (CGPoint{320, 240}));

  view->setBounds(CGRect::make(0, 0, 960, 720));
  EXPECT_EQ(view->layerTransform(), host::ui::CGAffineTransform::makeScale(2, 2));
  EXPECT_EQ(view->layerPosition(), (CGPoint{320, 240}));

  view->setFrame(CGRect::make(0, 0, 960, 720));
  EXPECT_EQ(view->layerTransform(), host::ui::CGAffineTransform::makeScale(3, 3));
  EXPECT_EQ(view->layerPosition(), (CGPoint{480, 360}));
  EXPECT_EQ(view->eaglLayer().boundsWidth(), 320);
  EXPECT_EQ(view->bounds(), CGRect::make(0, 0, 960, 720));

  // Without automatic scaling the layer keeps its transform.
  view->setAutoScalesContent(false);
  view->setFrame(CGRect::make(0, 0, 320, 240));
  EXPECT_EQ(view->layerTransform(), host::ui::CGAffineTransform::makeScale(3, 3));
  EXPECT_EQ(view->layerPosition(), (CGPoint{160, 120}));
}

// The stage view's underlays: the visible views below it in its superview whose layers hold a picture,
// bottom first, placed as fractions of the stage view's frame; the views above it do not show through.
TEST_F(StageViewTest, TheUnderlaysAreThePicturesOfTheVisibleViewsBelowTheStageView) {
  const uint8_t pixels[16] = {};
  const auto withPicture = [&](const CGRect& frame) {
    auto v = std::make_shared<host::ui::View>(frame);
    v->layer().setPictureSource([&](host::ui::Layer::Picture* out) {
      *out = {pixels, 2, 2, 8};
      return true;
    });
    return v;
  };
  const auto bottom = withPicture(CGRect::make(10, 20, 160, 120));
  const auto hidden = withPicture(CGRect::make(0, 0, 320, 240));
  hidden->setHidden(true);
  const auto plain = std::make_shared<host::ui::View>(CGRect::make(0, 0, 320, 240));
  const auto above = withPicture(CGRect::make(0, 0, 320, 240));
  window->addSubview(bottom);
  window->addSubview(hidden);
  window->addSubview(plain);
  makeView(CGRect::make(10, 0, 320, 240));
  window->addSubview(above);
  std::vector<StageUnderlay> shown;
  view->underlays(&shown);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].bgra, pixels);
  EXPECT_EQ(shown[0].width, 2);
  EXPECT_EQ(shown[0].bytesPerRow, 8);
  EXPECT_DOUBLE_EQ(shown[0].x, 0.0);
  EXPECT_DOUBLE_EQ(shown[0].y, 20.0 / 240);
  EXPECT_DOUBLE_EQ(shown[0].width01, 0.5);
  EXPECT_DOUBLE_EQ(shown[0].height01, 0.5);
  for (const auto& v : {bottom, hidden, plain, above}) v->removeFromSuperview();
}

// A view that lays out the stage view it holds, as the standalone view does: the stage is as large as the
// host. It counts its layouts.
class SizingHost : public host::ui::View, public StageHostView {
 public:
  using View::View;
  void updateLayout(bool) override {
    layouts++;
    if (stage) stage->setContentSize(bounds().size);
  }
  CTStageView* stage = nullptr;
  int layouts = 0;
};

// The root movie's frame size reaches the stage view once the movie's header is in (the load itself comes
// before it): a stage view on its own takes it, one that a host lays out stays as large as the host, whose
// layout follows every size the player gives.
class StageSizeTest : public StageViewTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StageSizeTest, TheMoviesSizeReachesTheStageViewOnceItsHeaderIsIn) {
  const bool hosted = GetParam();
  using namespace tarro::testing::movie_tags;
  coreplayer::SwfWriter w = header(10, 200 * 20, 150 * 20, 60, 30);  // 200 x 150 pixels
  square(w, 1, 400, 0xff0000);
  place(w, 1, 1, 0, 0);
  for (int f = 0; f < 30; f++) showFrame(w);
  services.movie = finish(w);
  std::shared_ptr<SizingHost> holder;
  if (hosted) {
    holder = std::make_shared<SizingHost>(CGRect::make(0, 0, 320, 240));
    window->addSubview(holder);
  }
  view = std::make_shared<RecordingStageView>(CGRect::make(0, 0, 320, 240), nullptr);
  if (holder) {
    holder->addSubview(view);
    holder->stage = view.get();
  } else {
    window->addSubview(view);
  }
  view->setContentSize(CGSize{320, 240});
  view->setPlayer(player);
  player->attachStageView(view.get());
  ASSERT_TRUE(view->loadMovieWithURLString("app:/Sized.swf"));
  const int layoutsAtLoad = holder ? holder->layouts : 0;
  coreplayer::ScriptPlayer* root = player->rootMovie();
  ASSERT_FALSE(root->frameHeaderRead) << "the header comes after the load";
  for (int i = 0; i < 100 && !(root->frameHeaderRead && player->playing); i++) runFor(1);
  ASSERT_TRUE(root->frameHeaderRead);
  runFor(50);
  EXPECT_EQ(view->contentSize(), hosted ? (CGSize{320, 240}) : (CGSize{200, 150}));
  EXPECT_EQ(view->eaglLayer().boundsWidth(), hosted ? 320 : 200);
  if (holder) EXPECT_GT(holder->layouts, layoutsAtLoad) << "the header's size was laid out again";
}

INSTANTIATE_TEST_SUITE_P(OnItsOwnOrHosted, StageSizeTest, ::testing::Bool());

// The root view controller: it keeps the full-screen state the responder chain answers.
class RootController : public host::ui::ViewController, public OrientationResponder {
 public:
  long orientation() const override { return 1; }
  long pendingOrientation() const override { return 0; }
  void setOrientation(long) override {}
  bool autoOrients() const override { return false; }
  void setAutoOrients(bool) override {}
  long aspectRatio() const override { return kAspectRatioAny; }
  void setAspectRatio(long) override {}
  bool isReorienting() const override { return false; }
  bool isFullScreen() const override { return fullScreen; }
  void setFullScreen(bool value) override { fullScreen = value; }
  bool fullScreen = true;
};

class PointMappingTest : public StageViewTest {
 protected:
  void SetUp() override {
    StageViewTest::SetUp();
    if (HasFatalFailure()) return;
    window = std::make_shared<host::ui::Window>(CGRect::make(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    root = std::make_shared<RootController>();
    window->setRootViewController(root);
    view = std::make_shared<RecordingStageView>(CGRect::make(0, 0, 768, 1024), nullptr);
    root->view()->addSubview(view);
    view->setContentSize(CGSize{768, 1024});
    view->setPlayer(player);
    player->attachStageView(view.get());
    stage = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
    ASSERT_NE(stage, nullptr);
    ASSERT_NE(coreView(), nullptr);
  }
  std::shared_ptr<RootController> root;
  coreplayer::PlayerDisplayList* stage = nullptr;
};

TEST_F(PointMappingTest, FullScreenPointsGoThroughTheSourceRectangle) {
  struct Case {
    const char* name;
    bool fullScreen;
    coreplayer::SRECT source;
    float factor;
    long statusBar;
    CGPoint expected;
  };
  const coreplayer::SRECT qvga{0, 320, 0, 240};
  const Case cases[] = {
      // W = 1536, H = 2048: fx = 4.8, fy = 8.53, m = 4.8.
      {"portrait", true, qvga, 1.0f, 1, {200, 100}},
      // Landscape swaps W and H: m = 6.4.
      {"landscape", true, qvga, 1.0f, 3, {150, 75}},
      {"renderer scales", true, qvga, 1.5f, 1, {960, 480}},
      {"empty source", true, coreplayer::SRECT{}, 1.0f, 1, {960, 480}},
      {"not full screen", false, qvga, 1.0f, 1, {960, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root->fullScreen = c.fullScreen;
    player->fullScreenSourceRect = c.source;
    stage->fullScreenScaleFactor = c.factor;
    host::ui::Application::sharedApplication()->setStatusBarOrientation(c.statusBar);
    EXPECT_EQ(view->convertPointToPlayerPoint({960, 480}), c.expected);
  }
}

TEST_F(PointMappingTest, AViewPointBecomesStagePixels) {
  root->fullScreen = false;
  // Screen scale 2, then the layer's scale factor: the content is half the bounds each way.
  view->setContentSize(CGSize{384, 512});
  EXPECT_EQ(view->scaledPoint({100, 30}), (CGPoint{100, 30}));
  root->fullScreen = true;
  player->fullScreenSourceRect = {0, 320, 0, 240};
  EXPECT_EQ(view->scaledPoint({480, 240}), (CGPoint{100, 50}));
  // Without a player nothing is mapped.
  view->setPlayer(nullptr);
  EXPECT_EQ(view->convertPointToPlayerPoint({960, 480}), (CGPoint{960, 480}));
}

TEST_F(PointMappingTest, TheFullScreenFrameLetterboxesTheRootView) {
  player->fullScreenSourceRect = {0, 320, 0, 240};
  view->updateFullScreenRect();
  // 768 / 320 = 2.4 < 1024 / 240: the height is 240 x 2.4 = 576, centred.
  EXPECT_EQ(root->view()->frame(), CGRect::make(0, 224, 768, 576));
  root->fullScreen = false;
  view->updateFullScreenRect();
  EXPECT_EQ(root->view()->frame(), CGRect::make(0, 0, 768, 1024));
}

// The whole view layer over the stage view: its window glue, the View's client and the software display
// context, which presents each play step's frame on the stage view's GL layer.
class ViewLayerTest : public StageViewTest {
 protected:
  void SetUp() override {
    std::string why;
    if (!host::gfx::eglAvailable(&why)) GTEST_SKIP() << "EGL cannot make contexts here: " << why;
    StageViewTest::SetUp();
    if (HasFatalFailure()) return;
    installViewAttachment();
  }
};

TEST_F(ViewLayerTest, EveryPlayStepIsPresentedOnTheStageViewsLayerAndATapReachesThePlayer) {
  makeView();
  auto frames = std::make_shared<host::gfx::CaptureFrameSink>();
  view->eaglLayer().setFrameSink(frames);
  ASSERT_NE(windowOf(*player), nullptr);
  loadAndPlay();
  view->setContentSize(view->bounds().size);
  runFor(1000);
  EXPECT_GE(frames->size(), 59u);
  const auto last = frames->last();
  EXPECT_EQ(last.width, view->eaglLayer().pixelWidth());
  EXPECT_EQ(last.height, view->eaglLayer().pixelHeight());
  // The square of the stage's first 20 pixels is red.
  EXPECT_EQ(last.pixel(4, 4) >> 8, 0xff0000u);

  auto finger = down(100, 50);
  began({finger});
  EXPECT_TRUE(player->mouseButtonDown);
  to(finger, TouchPhase::ended, 100, 50);
  ended({finger});
  EXPECT_FALSE(player->mouseButtonDown);
  EXPECT_EQ(player->pointerPosition.x, 200);
  EXPECT_EQ(player->pointerPosition.y, 100);
}

// The window glue lives only as long as the stage view it was made for: a stage view that goes takes the
// player's binding (its window and View) with it, and a detach with no view drops the binding too.
TEST_F(ViewLayerTest, TheBindingGoesWithTheStageView) {
  makeView();
  ASSERT_NE(windowOf(*player), nullptr);
  player->attachStageView(nullptr);
  EXPECT_EQ(player->stageViewBinding(), nullptr);
  EXPECT_EQ(player->getStageView(), nullptr);
  player->attachStageView(view.get());
  ASSERT_NE(windowOf(*player), nullptr);
  view->removeFromSuperview();
  view.reset();
  EXPECT_EQ(player->stageViewBinding(), nullptr);
  EXPECT_EQ(player->getStageView(), nullptr);
}

TEST(SystemVersionTest, VersionsCompareByTheirNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"12.0", "3.1", 1},   {"3.1", "3.1", 0},  {"3.0", "3.1", -1}, {"10.0", "9.3", 1},
      {"7.0", "7.0.1", -1}, {"3.01", "3.1", 0}, {"", "1", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
  }
  EXPECT_FLOAT_EQ(versionFloatValue("12.4.1"), 12.4f);
  EXPECT_FLOAT_EQ(versionFloatValue("9.3"), 9.3f);
  EXPECT_FLOAT_EQ(versionFloatValue("x"), 0.0f);
}

}  // namespace
}  // namespace ios::testing
