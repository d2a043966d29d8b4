// The View between the real player and a platform client: the display context it makes, resizes and drops
// through the client (inside its telemetry spans), the stage canvas it hands to the window's main list, the
// canvases it asks for, the client it replaces, and the input gate in front of the player's pointer
// dispatch. Movies are played through the load road on the virtual clock; the client and its display
// context are fakes, since the platform's are tested with the shell.
#include "natives/events/view/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "legacy/object/script_object.h"
#include "natives/events/view/software_video_plane.h"
#include "natives/events/view/stage_video_planes.h"
#include "player/core/player/key_codes.h"
#include "player/core/player/mouse_dispatch.h"
#include "render/soft/surface_canvas.h"
#include "render/soft/window.h"
#include "tests/player/core/playing_movie.h"

namespace coreplayer {
namespace {

using tarro::testing::PlayingMovie;
namespace tags = tarro::testing::movie_tags;

// Telemetry that records the spans written and the depth at which a display context was made.
class SpanTelemetry : public ::Telemetry {
 public:
  using ::Telemetry::writeSpan;
  void writeSpan(const char* metric, uint64_t, bool force, bool) override {
    spans.emplace_back(metric);
    if (force) forced.emplace_back(metric);
  }
  void writeSpanString(const char* metric, uint64_t, const char* text, bool force, bool) override {
    spans.push_back(std::string(metric) + " " + (text ? text : ""));
    if (force) forced.emplace_back(metric);
  }
  void writeString(const char* metric, const char* text) override {
    spans.push_back(std::string(metric) + " " + (text ? text : ""));
  }
  std::vector<std::string> spans;
  std::vector<std::string> forced;  // the metrics of the spans written whatever their length
};

class NoTransport : public diag::TelemetryTransport {
 public:
  void setListener(diag::TelemetryTransportListener*) override {}
  bool connect() override { return false; }
  void close() override {}
  bool isConnected() const override { return false; }
  void send(const uint8_t*, uint32_t) override {}
  void flush() override {}
  uint32_t memoryFootprint() const override { return 0; }
  uint64_t takeSendTime() override { return 0; }
  void tick() override {}
};

// The real parts with telemetry switched on.
class SpanParts : public PlayerParts {
 public:
  diag::TelemetrySettings telemetrySettings(CorePlayer*, host::CTFileManager&) override {
    diag::TelemetrySettings s;
    s.host.assignCString("127.0.0.1");
    return s;
  }
  std::unique_ptr<diag::TelemetryTransport> telemetryTransport(CorePlayer*,
                                                               const diag::TelemetrySettings&) override {
    return std::make_unique<NoTransport>();
  }
  std::unique_ptr<::Telemetry> telemetry(CorePlayer*, diag::TelemetryTransport*) override {
    return std::make_unique<SpanTelemetry>();
  }
};

struct ClientLog {
  std::vector<std::string> calls;
  int presents = 0;
  int clientsDestroyed = 0;
};

// A presenter over a memory canvas of the size it is given; a new canvas on every configuration change.
class FakeDisplayContext : public DisplayContext {
 public:
  FakeDisplayContext(View* view, ClientLog& log, int32_t width, int32_t height)
      : DisplayContext(view), view_(view), log_(log) {
    makeCanvas(width, height);
  }
  bool targetFits(int32_t width, int32_t height) override {
    return canvas_->width() == width && canvas_->height() == height;
  }
  int32_t targetWidth() const override { return canvas_->width(); }
  int32_t targetHeight() const override { return canvas_->height(); }
  Canvas* stageSurface() override { return canvas_.get(); }
  bool configurationChanged(int32_t width, int32_t height) override {
    log_.calls.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
    windowCanvasDuringResize = view_->displayList()->window()->mainList().canvas;
    if (refuseResize) return false;
    makeCanvas(width, height);
    return true;
  }
  void present() override {
    log_.presents++;
    presentedTopLeft.push_back(*canvas_->pixel32(0, 0));
    frame("present");
  }
  bool openFrame() override {
    frame("open frame");
    return true;
  }
  void closeFrame() override { frame("close frame"); }
  bool paint(int32_t x, int32_t y, int32_t w, int32_t h) override {
    if (recordFrames)
      log_.calls.push_back("paint " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) +
                           "x" + std::to_string(h));
    return true;
  }
  int32_t planeCount() const override { return planes; }
  bool attachPlane(int32_t index, IVideoPlane*) override {
    frame("attach " + std::to_string(index));
    return index < planes;
  }
  void detachPlane(int32_t index) override { frame("detach " + std::to_string(index)); }
  // Frame steps are logged (with the kind the GPU lock is held with) only when asked.
  bool recordFrames = false;
  int32_t planes = 0;
  std::unique_ptr<Canvas> createCanvas(int32_t width, int32_t height, uint32_t format,
                                       int32_t flags) override {
    log_.calls.push_back("context canvas");
    return std::make_unique<MemoryCanvas>(width, height, format, false, flags, view_);
  }
  bool refuseResize = false;
  Canvas* windowCanvasDuringResize = nullptr;
  std::vector<uint32_t> presentedTopLeft;  // of each frame presented

 private:
  void makeCanvas(int32_t width, int32_t height) {
    canvas_ = std::make_unique<MemoryCanvas>(width, height, kPixelArgb32, false, 0x4900, view_);
  }
  void frame(const std::string& step) {
    if (recordFrames) log_.calls.push_back(step + " lock " + std::to_string(lock()->reason));
  }
  View* view_;
  ClientLog& log_;
  std::unique_ptr<MemoryCanvas> canvas_;
};

class FakeClient : public ViewClient {
 public:
  FakeClient(View* view, ClientLog& log, SpanTelemetry* telemetry)
      : ViewClient(view), log_(log), telemetry_(telemetry) {}
  ~FakeClient() override { log_.clientsDestroyed++; }
  void viewPixelSize(int32_t* word, SRECT* bounds) const override {
    *word = 0;
    *bounds = SRECT{0, width, 0, height};
  }
  bool windowConfiguration(SRECT* rect) const override {
    *rect = SRECT{0, width, 0, height};
    return false;
  }
  std::unique_ptr<DisplayContext> createDisplayContext(const DisplayRequest& r) override {
    const int32_t w = r.width, h = r.height;
    log_.calls.push_back((r.hardware ? "create hardware " : "create ") + std::to_string(w) + "x" +
                         std::to_string(h) + (r.mode != 0 ? " mode " + std::to_string(r.mode) : "") +
                         (telemetry_ && telemetry_->spanDepth == 1 ? " in span" : " outside a span"));
    if (refuseCreate || (r.hardware && refuseHardware)) return nullptr;
    auto made = std::make_unique<FakeDisplayContext>(view(), log_, w, h);
    context = made.get();
    return made;
  }
  std::unique_ptr<Canvas> createCanvas(int32_t w, int32_t h, uint32_t format, int32_t flags) override {
    log_.calls.push_back("client canvas");
    return std::make_unique<MemoryCanvas>(w, h, format, false, flags, view());
  }
  bool prefersHardware() const override { return preferHardware; }
  bool needsFirstPresent() const override { return firstPresent; }
  void recreateDisplay() override { log_.calls.push_back("recreate display"); }
  bool supportsStageVideo() const override { return stageVideo; }
  bool emulatesStageVideo() const override { return emulation; }
  void beginPaint() override {
    if (context && context->recordFrames) log_.calls.push_back("begin paint");
  }
  int32_t width = 200;
  int32_t height = 150;
  bool preferHardware = false;
  bool firstPresent = false;
  bool stageVideo = false;
  bool emulation = false;
  bool refuseCreate = false;
  bool refuseHardware = true;
  FakeDisplayContext* context = nullptr;

 private:
  ClientLog& log_;
  SpanTelemetry* telemetry_;
};

class ViewTest : public ::testing::Test, public PlayingMovie {
 protected:
  ViewTest() : PlayingMovie(kViewWidth, kViewHeight, &spanParts) {}
  void SetUp() override {
    ASSERT_TRUE(start());
    telemetry = dynamic_cast<SpanTelemetry*>(p->telemetryObject());
    ASSERT_NE(telemetry, nullptr);
    view = std::make_unique<View>(p, stage);
    auto c = std::make_unique<FakeClient>(view.get(), log, telemetry);
    client = c.get();
    view->setClient(std::move(c));
  }
  void TearDown() override {
    view.reset();
    stop();
  }
  Canvas* mainCanvas() { return stage->window()->mainList().canvas; }
  bool spanWritten(const std::string& metric) {
    for (const std::string& s : telemetry->spans)
      if (s == metric) return true;
    return false;
  }
  // A movie of `frames` frames on a white stage with a red 40 x 40 pixel square at the origin.
  std::vector<uint8_t> redSquareMovie(uint16_t frames = 10) {
    coreplayer::SwfWriter w = tags::header(10, kStageWidth, kStageHeight, 30, frames);
    w.beginTag(9, false);  // SetBackgroundColor
    for (int i = 0; i < 3; i++) w.writeByte(0xFF);
    w.endTag();
    tags::square(w, 1, 800, 0xFF0000);
    tags::place(w, 1, 1, 0, 0);
    for (uint16_t f = 0; f < frames; f++) tags::showFrame(w);
    return tags::finish(w);
  }

  SpanParts spanParts;
  SpanTelemetry* telemetry = nullptr;
  ClientLog log;
  std::unique_ptr<View> view;
  FakeClient* client = nullptr;
};

TEST_F(ViewTest, TheViewIsTheDisplayListsStageViewWithTheClientsPixelSize) {
  EXPECT_EQ(stage->view(), view.get());
  client->width = 320;
  client->height = 240;
  EXPECT_EQ(view->bounds(), (SRECT{0, 320, 0, 240}));
  view.reset();
  EXPECT_EQ(stage->view(), nullptr);
}

TEST_F(ViewTest, CreateDisplayMakesTheContextInsideItsSpanAndHandsItsCanvasToTheMainList) {
  ASSERT_TRUE(view->createDisplay(false));
  ASSERT_NE(client->context, nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"create 200x150 in span"}));
  EXPECT_TRUE(spanWritten(".rend.display.create"));
  EXPECT_EQ(mainCanvas(), client->context->stageSurface());
  // A second validation with an unchanged configuration keeps the context.
  ASSERT_TRUE(view->createDisplay(false));
  EXPECT_EQ(log.calls.size(), 1u);
}

TEST_F(ViewTest, AConfigurationChangeResizesTheContextAndTheWindowDrawsIntoItsNewCanvas) {
  load(redSquareMovie(40));
  runFor(100, 10);
  ASSERT_NE(client->context, nullptr);
  Canvas* before = mainCanvas();
  const int presents = log.presents;
  client->width = 120;
  client->height = 90;
  runFor(40, 10);
  EXPECT_EQ(log.calls.back(), "resize 120x90");
  EXPECT_TRUE(spanWritten(".rend.display.resize"));
  EXPECT_EQ(client->context->windowCanvasDuringResize, nullptr)
      << "the window let go of the old canvas first";
  Canvas* after = mainCanvas();
  EXPECT_NE(after, before);
  EXPECT_EQ(after, client->context->stageSurface());
  EXPECT_EQ(after->width(), 120);
  EXPECT_EQ(after->height(), 90);
  // The frames presented since show the stage drawn into the new canvas.
  ASSERT_GT(log.presents, presents);
  EXPECT_EQ(client->context->presentedTopLeft.back(), 0xFFFF0000u);
  EXPECT_EQ(*after->pixel32(100, 80), 0xFFFFFFFFu);
}

// The resize notice carries the view's new size into the capabilities that both script engines read.
TEST_F(ViewTest, AResizeNoticeUpdatesTheCapabilitiesScreenResolution) {
  load(redSquareMovie(4));
  runFor(40, 10);
  auto resolution = [&](const char* name) {
    auto child = [&](coreplayer::ScriptObject* o, const char* n) {
      coreplayer::PropertyEntry* e = o ? o->findOwn(p->internName(n), true) : nullptr;
      return e ? e->plainValue() : coreplayer::kUndefinedValue;
    };
    coreplayer::ScriptObject* system = coreplayer::atomObject(child(p->getGlobalObject(true), "System"));
    return coreplayer::atomDouble(child(coreplayer::atomObject(child(system, "capabilities")), name));
  };
  p->enter([&] { (void)p->getGlobalObject(true); });
  client->width = 120;
  client->height = 90;
  p->enter([&] { stage->resizeView(0); });
  p->enter([&] {
    EXPECT_EQ(resolution("screenResolutionX"), 120);
    EXPECT_EQ(resolution("screenResolutionY"), 90);
  });
}

TEST_F(ViewTest, AContextThatCannotFollowTheConfigurationIsDropped) {
  ASSERT_TRUE(view->createDisplay(false));
  client->context->refuseResize = true;
  client->width = 64;
  EXPECT_FALSE(view->createDisplay(false));
  EXPECT_EQ(view->displayContext(), nullptr);
  EXPECT_EQ(mainCanvas(), nullptr);
  // The next validation makes a new one.
  client->context = nullptr;
  EXPECT_TRUE(view->createDisplay(false));
  EXPECT_NE(client->context, nullptr);
  EXPECT_EQ(mainCanvas(), client->context->stageSurface());
}

TEST_F(ViewTest, NoDisplayWithoutAClientThatMakesOneOrWithoutASize) {
  client->refuseCreate = true;
  EXPECT_FALSE(view->createDisplay(false));
  client->refuseCreate = false;
  client->width = 0;
  EXPECT_FALSE(view->createDisplay(false));
  EXPECT_EQ(log.calls.size(), 1u) << "an empty configuration asks the client for nothing";
  view->setClient(nullptr);  // the default client
  EXPECT_FALSE(view->createDisplay(false));
  EXPECT_EQ(view->displayContext(), nullptr);
}

TEST_F(ViewTest, SetClientDestroysTheClientItReplaces) {
  view->setClient(std::make_unique<FakeClient>(view.get(), log, telemetry));
  EXPECT_EQ(log.clientsDestroyed, 1);
  view->setClient(nullptr);
  EXPECT_EQ(log.clientsDestroyed, 2);
  EXPECT_FALSE(view->client()->isFullScreen());
}

TEST_F(ViewTest, CanvasesComeFromTheContextOrForSoftwareFlagsFromTheClient) {
  EXPECT_EQ(view->createCanvas(10, 10, kPixelArgb32, 0x800), nullptr);
  EXPECT_TRUE(log.calls.empty()) << "without 0x100 the client is not asked";
  EXPECT_NE(view->createCanvas(10, 10, kPixelArgb32, 0x100), nullptr);
  ASSERT_TRUE(view->createDisplay(false));
  EXPECT_NE(view->createCanvas(10, 10, kPixelArgb32, 0), nullptr);
  EXPECT_EQ(log.calls,
            (std::vector<std::string>{"client canvas", "create 200x150 in span", "context canvas"}));
}

TEST_F(ViewTest, EachRedrawPresentsTheFrameRenderedIntoTheContextsCanvas) {
  load(redSquareMovie());
  runFor(400, 10);
  // The context was made at the first redraw, and that frame was drawn into its canvas before it was
  // presented: every present shows the red square.
  ASSERT_NE(client->context, nullptr);
  EXPECT_GT(log.presents, 5);
  for (uint32_t pixel : client->context->presentedTopLeft) EXPECT_EQ(pixel, 0xFFFF0000u);
  EXPECT_EQ(*mainCanvas()->pixel32(100, 100), 0xFFFFFFFFu);
}

// ---- the display's mode and its frames

// The render mode asks for a hardware display first (modes 2 and 3, mode 0 with the platform's preference),
// passes 2 and a preferred 0 on as 3, and reports the mode passed, also when the software attempt wins.
TEST_F(ViewTest, TheRenderModeChoosesTheAttemptsAndTheReportedModeIsTheOnePassedOn) {
  struct Case {
    uint32_t mode;
    bool preference, hardwareAllowed, hardwareMade;
    std::vector<std::string> calls;
    const char* reported;
  };
  const Case cases[] = {
      {2, false, true, false, {"create hardware 200x150 mode 3", "create 200x150 mode 3"}, "direct"},
      {2, false, true, true, {"create hardware 200x150 mode 3"}, "direct"},
      {3, false, false, false, {"create 200x150 mode 3"}, "direct"},
      {1, true, true, false, {"create 200x150 mode 1"}, "cpu"},
      {0, false, true, false, {"create 200x150"}, "auto"},
      {0, true, true, false, {"create hardware 200x150 mode 3", "create 200x150 mode 3"}, "direct"},
      {9, false, true, false, {"create 200x150 mode 9"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    view->dropDisplayContext();
    log.calls.clear();
    telemetry->spans.clear();
    view->setRenderMode(c.mode);
    view->hardwareAllowed = c.hardwareAllowed;
    client->preferHardware = c.preference;
    client->refuseHardware = !c.hardwareMade;
    ASSERT_TRUE(view->createDisplay(false));
    for (std::string& call : log.calls) call = call.substr(0, call.find(" in span"));
    EXPECT_EQ(log.calls, c.calls);
    EXPECT_TRUE(spanWritten(std::string(".rend.display.mode ") + c.reported));
  }
}

// A present: within a frame of the display and its GPU lock (kind 20) the stage videos are laid out; then
// the render pass, whose changed area goes out in one rectangle while the window draws into the canvas,
// and the flush within a frame and the lock (kind 4). A frame that changed nothing is flushed as it is.
TEST_F(ViewTest, APresentLaysOutTheStageVideosInAFrameThenPaintsWhatTheRenderPassChanged) {
  load(redSquareMovie(40));
  runFor(100, 10);
  ASSERT_NE(client->context, nullptr);
  FakeDisplayContext* context = client->context;
  context->recordFrames = true;
  client->stageVideo = true;
  context->planes = 1;
  // One plane with a video attached, placed at the next layout.
  ASSERT_TRUE(view->updateStageVideos());
  IVideoPlane shown;
  view->stageVideos()[0]->plane = &shown;
  view->stageVideos()[0]->viewport[2] = view->stageVideos()[0]->viewport[3] = 10;
  // The layout repaints the stage whole. Outside a hold the lock keeps the last holder's reason (the
  // previous frame's present, then the stage-video step's), so that the next holder can tell who used GL.
  log.calls.clear();
  p->enter([&] { stage->redraw(); });
  EXPECT_EQ(log.calls,
            (std::vector<std::string>{"open frame lock 4", "attach 0 lock 20", "close frame lock 20",
                                      "begin paint", "paint 0,0 200x150", "open frame lock 20",
                                      "present lock 4", "close frame lock 4"}));
  EXPECT_EQ(view->softwareVideoPlane(), nullptr) << "the display took the plane";
  // Two changes apart from each other go out as one rectangle, the union of what each painted alone.
  auto paints = [&](std::vector<SRECT> changes) {
    log.calls.clear();
    p->enter([&] {
      for (const SRECT& r : changes) stage->window()->invalidateRect(r);
      stage->redraw();
    });
    std::vector<SRECT> out;
    for (const std::string& call : log.calls) {
      int x, y, w, h;
      if (std::sscanf(call.c_str(), "paint %d,%d %dx%d", &x, &y, &w, &h) == 4)
        out.push_back({x, x + w, y, y + h});
    }
    return out;
  };
  const SRECT corner{0, 40, 0, 40}, far{200, 240, 160, 200};
  const std::vector<SRECT> first = paints({corner}), second = paints({far}), both = paints({corner, far});
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  ASSERT_NE(first[0], second[0]);
  EXPECT_EQ(both, (std::vector<SRECT>{SRECT::unionWith(first[0], second[0])}));
  EXPECT_EQ(log.calls.front(), "open frame lock 4");
  EXPECT_EQ(log.calls[1], "close frame lock 20");
  log.calls.clear();
  p->enter([&] { stage->redraw(); });
  EXPECT_EQ(log.calls,
            (std::vector<std::string>{"open frame lock 4", "close frame lock 20", "open frame lock 20",
                                      "present lock 4", "close frame lock 4"}));
  // A platform that presents its first frame itself is asked to make its display again instead.
  client->firstPresent = true;
  log.calls.clear();
  p->enter([&] { stage->redraw(); });
  EXPECT_EQ(log.calls,
            (std::vector<std::string>{"open frame lock 4", "close frame lock 20", "recreate display"}));
  client->firstPresent = false;
  // Without a canvas in the window, each rectangle is painted by itself.
  stage->window()->mainList().setCanvas(nullptr);
  log.calls.clear();
  const SRECT rects[2] = {{0, 10, 0, 10}, {50, 60, 50, 70}};
  view->paintDirty(rects, 2);
  EXPECT_EQ(log.calls,
            (std::vector<std::string>{"begin paint", "paint 0,0 10x10", "paint 50,50 10x20",
                                      "open frame lock 20", "present lock 4", "close frame lock 4"}));
  view->stageVideos()[0]->plane = nullptr;
}

// ---- stage video

// A video plane that keeps where the last layout put it.
class PlacedPlane : public IVideoPlane {
 public:
  void place(const SRECT& viewport, double, double, double, double) override { placed = viewport; }
  void setIndex(int32_t i) override { index = i; }
  SRECT placed;
  int32_t index = -1;
};

class StageVideoTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    ASSERT_TRUE(view->createDisplay(false));
    client->stageVideo = true;
  }
  // A layout of planes made to the current limit, each with one of `planes` attached in list order.
  void layOut(std::vector<PlacedPlane>& planes) {
    view->updateStageVideos();
    for (size_t i = 0; i < view->stageVideos().size() && i < planes.size(); i++)
      view->stageVideos()[i]->plane = &planes[i];
    view->markStageVideoLayout();
    p->enter([&] { view->layoutStageVideos(); });
  }
  void TearDown() override {
    for (const auto& plane : view->stageVideos()) plane->plane = nullptr;
    ViewTest::TearDown();
  }
};

TEST_F(StageVideoTest, TheLimitIsThePlatformsTheDisplaysPlaneCountOrOneWithEmulation) {
  struct Case {
    bool supported, emulation;
    int32_t planes, limit;
  };
  const Case cases[] = {{false, false, 2, 0},
                        {true, false, 2, 2},
                        {true, false, -1, 0},
                        {true, true, 2, 1},
                        {true, false, 0, 0}};
  for (const Case& c : cases) {
    client->stageVideo = c.supported;
    client->emulation = c.emulation;
    client->context->planes = c.planes;
    EXPECT_EQ(view->stageVideoLimit(), c.limit) << c.supported << c.emulation << c.planes;
  }
  // Without a display and without emulation, content before version 26 has none.
  view->dropDisplayContext();
  client->emulation = false;
  EXPECT_EQ(view->stageVideoLimit(), 0);
}

TEST_F(StageVideoTest, ALimitOfZeroRemovesEveryPlaneAndDetachesEveryIndex) {
  client->context->planes = 2;
  std::vector<PlacedPlane> planes(2);
  layOut(planes);
  EXPECT_EQ(view->attachedStageVideoCount(), 2);
  client->context->recordFrames = true;
  client->context->planes = 0;
  log.calls.clear();
  layOut(planes);
  EXPECT_TRUE(view->stageVideos().empty());
  EXPECT_EQ(view->attachedStageVideoCount(), 0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"detach 0 lock 0", "detach 1 lock 0"}));
  EXPECT_FALSE(view->stageVideoLayoutPending());
}

TEST_F(StageVideoTest, PlanesAreIndexedByDepthAndEqualDepthsKeepTheirListOrder) {
  client->context->planes = 3;
  std::vector<PlacedPlane> planes(3);
  view->updateStageVideos();
  const int32_t depths[] = {5, 1, 5};
  for (size_t i = 0; i < 3; i++) view->stageVideos()[i]->depth = depths[i];
  layOut(planes);
  EXPECT_EQ(planes[1].index, 0);
  EXPECT_EQ(planes[0].index, 1);
  EXPECT_EQ(planes[2].index, 2);
}

// A viewport in stage pixels lands where the stage matrix puts its twips; a viewport that reaches the
// empty-rectangle mark, a hidden one and a flat one are empty. (A stage needs a movie: before one the
// window's matrix is a placeholder that no plane follows.)
TEST_F(StageVideoTest, AViewportMapsThroughTheStageMatrixAndAnUnplaceableOneIsEmpty) {
  load(redSquareMovie());
  runFor(100, 10);
  client->context->planes = 1;
  const SRECT mapped = view->stageToViewMatrix().transformRect(SRECT{200, 1000, 400, 1200});
  ASSERT_FALSE(mapped.isEmpty());
  struct Case {
    double viewport[4];
    bool visible;
    SRECT expected;
  };
  const Case cases[] = {
      {{10, 20, 50, 60}, true, mapped},
      {{0, 0, 134217727, 10}, true, SRECT{}},
      {{10, 20, 50, 60}, false, SRECT{}},
      {{10, 20, 10, 60}, true, SRECT{}},
  };
  std::vector<PlacedPlane> planes(1);
  for (const Case& c : cases) {
    view->updateStageVideos();
    StageVideoPlane& plane = *view->stageVideos()[0];
    std::copy(std::begin(c.viewport), std::end(c.viewport), plane.viewport);
    plane.visible = c.visible;
    layOut(planes);
    EXPECT_EQ(planes[0].placed, c.expected) << c.viewport[0] << " " << c.viewport[2] << " " << c.visible;
  }
}

TEST_F(StageVideoTest, TheFirstPlaneTheDisplayDoesNotTakeIsTheSoftwarePlane) {
  client->context->planes = 1;
  std::vector<PlacedPlane> planes(1);
  layOut(planes);
  EXPECT_EQ(view->softwareVideoPlane(), nullptr);
  // With emulation no plane is offered: the first is drawn in software.
  client->emulation = true;
  layOut(planes);
  EXPECT_EQ(view->softwareVideoPlane(), &planes[0]);
  // No plane left: index 0 is detached and the software plane goes.
  client->stageVideo = false;
  layOut(planes);
  EXPECT_EQ(view->softwareVideoPlane(), nullptr);
}

// The stage shown scaled: a 16:9 movie in a 4:3 window. A record over the whole stage is placed on the band
// the stage is fitted to (where the window draws the stage, within a pixel), its source is the software
// plane's current frame, a zoom of 20 shows the source of zoom 8, and the plane keeps its frames.
TEST_F(StageVideoTest, AScaledStagesPlaneLandsOnTheFittedBandAndItsZoomIsClampedTo8) {
  client->width = 240;
  client->height = 180;
  client->emulation = true;
  coreplayer::SwfWriter w = tags::header(10, 6400, 3600, 30, 20);
  for (int f = 0; f < 20; f++) tags::showFrame(w);
  load(tags::finish(w));
  runFor(100, 10);
  // A grey 64 x 32 frame in the software plane's first slot.
  const std::vector<uint8_t> luma(64 * 32, 120), chroma(32 * 16, 128);
  YuvPlanes frame;
  frame.y = luma.data();
  frame.u = frame.v = chroma.data();
  frame.yStride = 64;
  frame.uvStride = 32;
  frame.width = 64;
  frame.height = 32;
  SoftwareVideoPlane software(true, p);
  ASSERT_TRUE(software.convertFrame(0, frame, 1.8556, 1));
  ASSERT_TRUE(software.selectSlot(0));

  ASSERT_TRUE(view->updateStageVideos());
  StageVideoPlane& record = *view->stageVideos()[0];
  record.plane = &software;
  record.viewport[2] = 320;
  record.viewport[3] = 180;
  view->markStageVideoLayout();
  runFor(20, 10);
  ASSERT_FALSE(view->stageVideoLayoutPending()) << "the play tick laid the planes out";
  // 240 x 9 / 16 = 135 rows, from (180 - 135) / 2 = 22.5 halved toward zero.
  EXPECT_EQ(record.deviceViewport, (SRECT{0, 240, 22, 157}));
  EXPECT_EQ(record.sourceRect, (SRECT{0, 64, 0, 32}));
  EXPECT_EQ(software.viewport(), record.deviceViewport);
  EXPECT_EQ(view->softwareVideoPlane(), &software);
  const SRECT stageShown = view->stageToViewMatrix().transformRect(SRECT{0, 6400, 0, 3600});
  EXPECT_NEAR(stageShown.ymin, record.deviceViewport.ymin, 1);
  EXPECT_NEAR(stageShown.ymax, record.deviceViewport.ymax, 1);
  EXPECT_EQ(stageShown.xmin, record.deviceViewport.xmin);
  EXPECT_EQ(stageShown.xmax, record.deviceViewport.xmax);

  record.zoomX = record.zoomY = 20;
  view->markStageVideoLayout();
  runFor(20, 10);
  EXPECT_EQ(record.sourceRect, (SRECT{28, 36, 14, 18})) << "zoom 8 about the frame's centre";
  EXPECT_EQ(record.deviceViewport, (SRECT{0, 240, 22, 157}));
  ASSERT_NE(software.slot(0), nullptr);
  EXPECT_EQ(software.slot(0)->pixels.size(), 64u * 32u);
  EXPECT_TRUE(software.slot(0)->dirty);
  EXPECT_EQ(software.currentSlot(), 0);
  EXPECT_TRUE(software.visible());

  // A stage that is not scaled ("noScale") is not fitted: the viewport stays in stage pixels.
  stage->setScaleMode(kScaleNoScale);
  record.zoomX = record.zoomY = 1;
  record.viewport[0] = 10;
  record.viewport[1] = 20;
  view->markStageVideoLayout();
  runFor(20, 10);
  EXPECT_EQ(record.deviceViewport, (SRECT{10, 320, 20, 180}));
  EXPECT_EQ(record.sourceRect, (SRECT{0, 64, 0, 32}));
  record.plane = nullptr;
}

// ---- the input gate

class PausedDebugger : public PlayerDebugger {
 public:
  bool isSuspended() const override { return true; }
};

TEST_F(ViewTest, InputReachesThePointerDispatchOnlyWhileThePlayerPlays) {
  load(redSquareMovie());
  runFor(100, 10);
  ASSERT_TRUE(p->playing);

  struct Case {
    const char* name;
    void (*set)(CorePlayer*, bool on);
  };
  const Case cases[] = {
      {"paused", [](CorePlayer* q, bool on) { q->paused = on; }},
      {"quitting", [](CorePlayer* q, bool on) { q->quitRequested = on; }},
      {"not yet playing", [](CorePlayer* q, bool on) { q->playing = !on; }},
      {"held by the debugger",
       [](CorePlayer* q, bool on) {
         if (on) {
           q->debugger = std::make_unique<PausedDebugger>();
         } else {
           q->debugger.reset();
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p->mouseButtonDown = false;
    c.set(p, true);
    view->handleMouseMove(30, 40, false);
    view->handleMouseDown(30, 40, 1);
    EXPECT_FALSE(p->mouseButtonDown);
    EXPECT_NE(p->pointerPosition.x, 30);
    c.set(p, false);
    view->handleMouseDown(30, 40, 1);
    EXPECT_TRUE(p->mouseButtonDown);
    EXPECT_EQ(p->pointerPosition.x, 30);
    EXPECT_EQ(p->pointerPosition.y, 40);
    view->handleMouseUp(30, 40, 1);
    EXPECT_FALSE(p->mouseButtonDown);
    p->pointerPosition = SPOINT{0, 0};
  }
}

TEST_F(ViewTest, AMoveToWhereThePointerIsIsDroppedUnlessTheButtonIsDown) {
  load(redSquareMovie());
  runFor(100, 10);
  view->handleMouseMove(12, 13, false);
  ASSERT_EQ(p->pointerDisplayList, stage);
  telemetry->spans.clear();
  view->handleMouseMove(12, 13, false);
  EXPECT_FALSE(spanWritten(".player.mouse.move"));
  view->handleMouseMove(12, 13, true);
  EXPECT_TRUE(spanWritten(".player.mouse.move"));
}

TEST_F(ViewTest, GesturesAreMeasuredWithTheirTypeAndDroppedBeforePlaying) {
  GestureEventData gesture;
  gesture.type = "gestureZoom";
  gesture.phase = 2;
  telemetry->spans.clear();
  EXPECT_FALSE(view->handleGesture(gesture));
  EXPECT_TRUE(spanWritten(".player.gesture gestureZoom"));
}

// Key-down, key-up and gesture spans go out whatever their length; touch and key-press spans only when they
// reach the session's threshold.
TEST_F(ViewTest, KeyDownUpAndGestureSpansAreForcedWhileTouchAndKeyPressAreNot) {
  load(redSquareMovie());
  runFor(100, 10);
  VexilKey key;
  key.key = 'a';
  TouchEventData touch;
  touch.stage = kTouchBegin;
  GestureEventData gesture;
  gesture.type = "gestureZoom";
  gesture.phase = 2;
  telemetry->spans.clear();
  telemetry->forced.clear();
  bool prevented = false, handled = false;
  view->handleKeyDown(key, &prevented);
  view->handleKeyPress(key, true, &handled);
  view->handleKeyUp(key);
  view->handleTouch(touch);
  view->handleGesture(gesture);
  for (const char* metric : {".player.key.down", ".player.key.press", ".player.key.up", ".player.touch"})
    EXPECT_TRUE(spanWritten(metric)) << metric;
  EXPECT_EQ(telemetry->forced,
            (std::vector<std::string>{".player.key.down", ".player.key.up", ".player.gesture"}));
}

}  // namespace
}  // namespace coreplayer
