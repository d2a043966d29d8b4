// The stage video view on the host media player, on the virtual clock: the URL it plays (application files
// through the File class's path, other text as it stands), its place in the view tree, its layout from the
// placement, and what it reports into the player for a movie that plays to its end, a seek, a stop and a
// file that cannot play; nothing once its StageVideo is gone or the player refuses the entry.
#include "media/video/ios/stage_video_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/view.h"
#include "tests/media/video/ios/host_player_test.h"

namespace {

using coreplayer::SRECT;
using host_player_testing::Events;
using host_player_testing::kNanosPerMs;
using VexilVideo::CTStageVideoView;

// What the StageVideo and its player hold, as the test sets and reads it.
struct HostState {
  std::shared_ptr<host::ui::View> root = std::make_shared<host::ui::View>();
  std::shared_ptr<host::ui::View> stage = std::make_shared<host::ui::View>();
  std::string appRoot;
  bool alive = true;
  bool refuseEntry = false;
  bool visible = false;
  double scale = 1;
  int layoutRequests = 0;
  Events events;
};

// The StageVideo and its player as the plane sees them: every call recorded in the test's state.
class RecordingHost : public VexilVideo::StageVideoViewHost {
 public:
  explicit RecordingHost(HostState& state) : s(state) {}
  bool stageVideoAlive() override { return s.alive; }
  host::ui::View* stageView() override { return s.stage.get(); }
  double screenScale() override { return s.scale; }
  bool exchangeVisible(bool v) override {
    const bool old = s.visible;
    s.visible = v;
    return old;
  }
  void requestLayout() override { ++s.layoutRequests; }
  std::string applicationPath(const std::string& url) override {
    const std::string prefix = "app:/";
    return url.rfind(prefix, 0) == 0 ? s.appRoot + "/" + url.substr(prefix.size()) : std::string();
  }
  bool enterPlayer(const std::function<void()>& work) override {
    if (s.refuseEntry) return false;
    work();
    return true;
  }
  bool raiseStatus(const char* code, const char* level) override {
    s.events.push_back(std::string(code) + " " + level);
    return true;
  }
  bool platformVideoSize(int32_t w, int32_t h) override {
    s.events.push_back("videoSize " + std::to_string(w) + "x" + std::to_string(h));
    return true;
  }
  bool playbackEnded() override {
    s.events.push_back("ended");
    return true;
  }
  void dispatchRenderState(bool accelerated, const char* codec) override {
    s.events.push_back(std::string("renderState ") + (accelerated ? "accelerated " : "unavailable ") + codec);
  }

 private:
  HostState& s;
};

// A view that shows the stage unscaled, 1000 x 500 pixels.
class FlatView : public coreplayer::PlaneView {
 public:
  coreplayer::PlaneViewGeometry geometryForPlanes() const override {
    coreplayer::PlaneViewGeometry g;
    g.visible = g.bounds = SRECT{0, 1000, 0, 500};
    return g;
  }
};

class StageVideoView : public host_player_testing::HostPlayerTest {
 protected:
  void SetUp() override {
    host_.appRoot = dir_->file("");
    if (!host_.appRoot.empty() && host_.appRoot.back() == '/') host_.appRoot.pop_back();
    host_.root->addSubview(host_.stage);
    plane_ = CTStageVideoView::create(nullptr, std::make_unique<RecordingHost>(host_), files_, false);
    ASSERT_NE(plane_, nullptr);
  }

  bool saw(const std::string& s) const {
    return std::find(host_.events.begin(), host_.events.end(), s) != host_.events.end();
  }
  // Places the plane in a flat view: the requested rectangle in stage pixels, zoom and pan.
  void place(const SRECT& requested, double zoom, double panX) {
    plane_->setPlacement(&view_, 0);
    plane_->setRequestedRect(requested);
    plane_->setZoomPan(zoom, zoom, panX, 0);
    plane_->updatePlacement(true, true);
  }

  HostState host_;
  FlatView view_;
  std::unique_ptr<CTStageVideoView> plane_;
};

TEST_F(StageVideoView, UrlsThatNameNoPlayableFileAreNotFound) {
  // An application URL plays only a file that exists under the root; text that makes no URL plays nothing.
  for (const char* url :
       {"app:/missing.mp4", "  APP-STORAGE:/clip.mp4", "app:/", "", "clip with blank.mp4"}) {
    SCOPED_TRACE(url);
    host_.events.clear();
    plane_->play(url);
    EXPECT_EQ(host_.events, Events{"NetStream.Play.StreamNotFound error"});
    EXPECT_FALSE(plane_->playing());
  }
  plane_->play("app:/clip.mp4");
  EXPECT_TRUE(plane_->playing());
  ASSERT_TRUE(runUntil([&] { return saw("NetStream.Play.Start status"); }));
}

TEST_F(StageVideoView, TheVideoViewGoesBelowTheStageView) {
  plane_->attachToStage(nullptr);
  ASSERT_EQ(host_.root->subviews().size(), 2u);
  EXPECT_EQ(host_.root->subviews()[0].get(), plane_->videoView());
  EXPECT_EQ(host_.root->subviews()[1], host_.stage);
  // The plane goes, and its view with it.
  plane_.reset();
  EXPECT_EQ(host_.root->subviews().size(), 1u);
}

TEST_F(StageVideoView, TheLayoutMapsTheShownSourceOntoTheDestination) {
  plane_->attachToStage(nullptr);
  plane_->setVisible(true);
  EXPECT_FALSE(host_.stage->layer().isOpaque());
  ASSERT_TRUE(plane_->setVideoSize(640, 360));
  // Zoom 2 with pan 1 shows the right half of the middle: (320, 640, 90, 270) of the video, on the 320 x 180
  // destination at (100, 50) - one destination pixel per video pixel, so the whole video's view starts 320
  // and 90 pixels before the destination. The view's geometry is in points.
  // The stage view's place in its superview moves the video with it.
  const host::ui::CGRect stageFrame = host_.stage->frame();
  const struct {
    double scale;
    double stageX, stageY;
    host::ui::CGRect frame;
  } cases[] = {
      {1, 0, 0, host::ui::CGRect::make(-220, -40, 640, 360)},
      {2, 0, 0, host::ui::CGRect::make(-110, -20, 320, 180)},
      {2, 30, 40, host::ui::CGRect::make(-80, 20, 320, 180)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    SCOPED_TRACE(c.stageX);
    host_.scale = c.scale;
    host_.stage->setFrame(
        host::ui::CGRect::make(c.stageX, c.stageY, stageFrame.size.width, stageFrame.size.height));
    plane_->invalidatePlacement();
    place(SRECT{100, 420, 50, 230}, 2, 1);
    ASSERT_TRUE(plane_->placed());
    EXPECT_EQ(plane_->source(), (SRECT{320, 640, 90, 270}));
    const host::ui::CGRect f = plane_->videoView()->frame();
    EXPECT_DOUBLE_EQ(f.origin.x, c.frame.origin.x);
    EXPECT_DOUBLE_EQ(f.origin.y, c.frame.origin.y);
    EXPECT_DOUBLE_EQ(f.size.width, c.frame.size.width);
    EXPECT_DOUBLE_EQ(f.size.height, c.frame.size.height);
    EXPECT_FALSE(plane_->videoView()->isHidden());
  }
  host_.stage->setFrame(stageFrame);
  // A destination of no width hides the video and makes the stage opaque again.
  const int before = host_.layoutRequests;
  place(SRECT{100, 100, 50, 230}, 1, 0);
  EXPECT_TRUE(plane_->videoView()->isHidden());
  EXPECT_TRUE(host_.stage->layer().isOpaque());
  EXPECT_FALSE(host_.visible);
  EXPECT_EQ(host_.layoutRequests, before + 1);
}

TEST_F(StageVideoView, AMoviePlaysSeeksAndEndsWithItsReports) {
  plane_->attachToStage(nullptr);
  plane_->play(dir_->file("clip.mp4"));
  ASSERT_TRUE(runUntil([&] { return saw("ended"); }));
  // The size at the first ready status, then the start with its render state, the end last.
  const Events expected = {"videoSize 160x120", "renderState accelerated iOS,H264,,,StageVideo",
                           "NetStream.Play.Start status"};
  ASSERT_GE(host_.events.size(), expected.size());
  EXPECT_EQ(Events(host_.events.begin(), host_.events.begin() + 3), expected);
  EXPECT_EQ(host_.events.back(), "ended");
  EXPECT_TRUE(host_.visible);
  EXPECT_FALSE(plane_->videoView()->isHidden());
  EXPECT_NEAR(plane_->duration(), 1.0, 0.05);
  EXPECT_GT(plane_->bytesTotal(), 0);

  // A seek to the duration or beyond is refused; one within it is notified.
  const int64_t end = int64_t(plane_->duration() * 1000);
  const struct {
    int64_t ms;
    bool done;
    const char* event;
  } seeks[] = {{end, false, "NetStream.Seek.InvalidTime error"},
               {end + 5000, false, "NetStream.Seek.InvalidTime error"},
               {500, true, "NetStream.Seek.Notify status"}};
  for (const auto& s : seeks) {
    SCOPED_TRACE(s.ms);
    host_.events.clear();
    EXPECT_EQ(plane_->seek(s.ms), s.done);
    EXPECT_EQ(host_.events, Events{s.event});
  }

  // The stop reports the end once, hides the video and makes the stage opaque; a second stop does nothing.
  host_.events.clear();
  plane_->stop();
  EXPECT_EQ(host_.events, Events{"ended"});
  EXPECT_FALSE(plane_->playing());
  EXPECT_TRUE(plane_->videoView()->isHidden());
  EXPECT_TRUE(host_.stage->layer().isOpaque());
  EXPECT_FALSE(host_.visible);
  host_.events.clear();
  plane_->stop();
  EXPECT_TRUE(host_.events.empty());
}

TEST_F(StageVideoView, AFileThatCannotPlaySwitchesToUnavailable) {
  plane_->play(dir_->file("text.mp4"));
  ASSERT_TRUE(runUntil([&] { return saw("NetStream.Play.Failed error"); }));
  EXPECT_EQ(Events(host_.events.begin(), host_.events.begin() + 2),
            (Events{"renderState unavailable iOS,StageVideoView", "NetStream.Play.Failed error"}));
  EXPECT_FALSE(plane_->playing());
  EXPECT_TRUE(plane_->videoView()->isHidden());
}

TEST_F(StageVideoView, NothingIsReportedForAGoneStageVideoOrARefusedEntry) {
  for (const bool gone : {true, false}) {
    SCOPED_TRACE(gone);
    host_.alive = !gone;
    host_.refuseEntry = !gone;
    host_.events.clear();
    plane_->play("app:/missing.mp4");
    plane_->play(dir_->file("clip.mp4"));
    host::RunLoop::current().runFor(2000 * kNanosPerMs);
    EXPECT_TRUE(host_.events.empty());
    plane_->stop();
    EXPECT_TRUE(host_.events.empty());
  }
}

}  // namespace
