// Where a stage plane's picture goes and which part of its source it shows, as tables over a fake plane (its
// pre-step's flags and picture) and a fake view, with the movie rectangle read from a real player that
// loaded one movie for the suite (the cases then give its root movie the stage size they need); when an
// update reports a placement; and a video plane's colour description and frame pool.
#include "player/core/player/stage_plane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "media/codecs/video_codec_handle.h"
#include "player/core/player/video_plane.h"
#include "tests/player/core/playing_movie.h"

namespace coreplayer {
namespace {

using tarro::testing::PlayingMovie;
namespace tags = tarro::testing::movie_tags;

class FakeView : public PlaneView {
 public:
  PlaneViewGeometry geometryForPlanes() const override { return geometry; }
  PlaneViewGeometry geometry;
};

// A plane whose pre-step answers the flags it is given and, when it has one, its own picture rectangle.
class FakePlane : public StagePlane {
 public:
  using StagePlane::StagePlane;
  uint32_t flags = 0;
  SRECT picture;
  int changes = 0;

 protected:
  uint32_t preparePlacement(SRECT*, SRECT* source) override {
    if (!picture.isEmpty()) *source = picture;
    return flags;
  }
  void placementChanged() override { changes++; }
};

PlaneViewGeometry viewOf(SRECT visible, bool scaled, SPOINT origin = {}, bool fullScreen = false) {
  PlaneViewGeometry g;
  g.origin = origin;
  g.visible = g.bounds = visible;
  g.scaled = scaled;
  g.fullScreen = fullScreen;
  return g;
}

std::string show(const SRECT& r) {
  return "{" + std::to_string(r.xmin) + "," + std::to_string(r.xmax) + "," + std::to_string(r.ymin) + "," +
         std::to_string(r.ymax) + "}";
}

class StagePlaneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    movie = new PlayingMovie();
    ASSERT_TRUE(movie->start());
    coreplayer::SwfWriter w = tags::header(10, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 1);
    tags::showFrame(w);
    movie->load(tags::finish(w));
  }
  static void TearDownTestSuite() {
    delete movie;
    movie = nullptr;
  }
  // The player, its root movie's stage made width x height pixels.
  static CorePlayer* stageOf(int32_t width, int32_t height) {
    movie->root()->frameRect = SRECT{0, width * 20, 0, height * 20};
    return movie->p;
  }
  static PlayingMovie* movie;
};

PlayingMovie* StagePlaneTest::movie = nullptr;

TEST_F(StagePlaneTest, TheMovieRectangleIsTheRootMoviesFrameInStagePixels) {
  SRECT r;
  movie->root()->frameRect = SRECT{-40, 6400, 20, 3619};
  ASSERT_TRUE(movie->p->movieRect(&r));
  EXPECT_EQ(r, (SRECT{-2, 320, 1, 180}));
  // Before a root movie's header there is none.
  PlayingMovie empty;
  ASSERT_TRUE(empty.start());
  EXPECT_FALSE(empty.p->movieRect(&r));
}

struct PlacementCase {
  const char* rule;
  PlaneViewGeometry view;
  SRECT requested;
  int32_t stageWidth = 0, stageHeight = 0;  // 0: no movie rectangle
  bool fitToStage = true;
  uint32_t flags = 0;
  SRECT picture{0, 640, 0, 360};
  float zoom[2] = {1, 1};
  float pan[2] = {0, 0};
  bool placed = true;
  SRECT destination;
  SRECT source;
};

void expectPlacements(const std::vector<PlacementCase>& cases, PlayingMovie* movie) {
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.rule);
    CorePlayer* player = nullptr;
    if (c.stageWidth || c.stageHeight) {
      movie->root()->frameRect = SRECT{0, c.stageWidth * 20, 0, c.stageHeight * 20};
      player = movie->p;
    }
    FakeView view;
    view.geometry = c.view;
    FakePlane plane(player);
    plane.setPlacement(&view, 0);
    plane.flags = c.flags;
    plane.picture = c.picture;
    plane.setRequestedRect(c.requested);
    plane.setZoomPan(c.zoom[0], c.zoom[1], c.pan[0], c.pan[1]);
    const SRECT untouched{1, 2, 3, 4};
    SRECT destination = untouched, source = untouched;
    EXPECT_EQ(plane.computePlacement(&destination, &source, c.fitToStage), c.placed);
    if (c.placed) {
      EXPECT_EQ(destination, c.destination) << show(destination);
      EXPECT_EQ(source, c.source) << show(source);
    } else {
      EXPECT_EQ(destination, untouched) << "a failed placement leaves its outputs";
      EXPECT_EQ(source, untouched);
    }
  }
}

// The view is 200 x 150 at the origin; the source picture 640 x 360 unless a case says otherwise.
const SRECT kView{0, 200, 0, 150};

TEST_F(StagePlaneTest, ZoomIsClampedTo1To8AndPanToMinus1To1AndTheSourceEdgesTruncate) {
  const SRECT dest{0, 100, 0, 50};
  std::vector<PlacementCase> cases;
  auto add = [&](const char* rule, float zx, float zy, float px, float py, SRECT source) {
    PlacementCase c;
    c.rule = rule;
    c.view = viewOf(kView, false);
    c.requested = c.destination = dest;
    c.zoom[0] = zx;
    c.zoom[1] = zy;
    c.pan[0] = px;
    c.pan[1] = py;
    c.source = source;
    cases.push_back(c);
  };
  add("no zoom", 1, 1, 0, 0, {0, 640, 0, 360});
  add("zoom 0.5 counts as 1", 0.5f, 0.5f, 0, 0, {0, 640, 0, 360});
  add("zoom 20 counts as 8", 20, 20, 0, 0, {280, 360, 157, 202});
  add("zoom 2 about the centre", 2, 2, 0, 0, {160, 480, 90, 270});
  add("pan 2 counts as 1", 2, 2, 2, 2, {320, 640, 180, 360});
  add("pan -3 counts as -1", 2, 2, -3, -3, {0, 320, 0, 180});
  add("zoom 3 truncates", 3, 3, 0, 0, {213, 426, 120, 240});
  add("each axis has its own zoom and pan", 4, 1, 0.5f, 0, {360, 520, 0, 360});
  add("NaN zoom and pan count as none", NAN, NAN, NAN, NAN, {0, 640, 0, 360});
  expectPlacements(cases, movie);
}

TEST_F(StagePlaneTest, AScaledViewFitsTheStageKeepingItsAspectAndCentred) {
  const SRECT view43{0, 240, 0, 180}, view169{0, 320, 0, 180}, view169odd{0, 321, 0, 180};
  auto fitted = [](const char* rule, SRECT view, int32_t w, int32_t h, SRECT requested, SRECT destination) {
    PlacementCase c;
    c.rule = rule;
    c.view = viewOf(view, true);
    c.stageWidth = w;
    c.stageHeight = h;
    c.requested = requested;
    c.destination = destination;
    c.source = c.picture;
    return c;
  };
  std::vector<PlacementCase> cases = {
      // 240 x 9 / 16 = 135 rows, offset (180 - 135) / 2 = 22.5 halved toward zero.
      fitted("16:9 in 4:3: the full width and a centred band", view43, 320, 180, {0, 320, 0, 180},
             {0, 240, 22, 157}),
      fitted("a quarter of the stage maps into the band", view43, 320, 180, {160, 320, 90, 180},
             {120, 240, 89, 157}),
      fitted("4:3 in 16:9: the full height, centred across", view169, 200, 150, {0, 200, 0, 150},
             {40, 280, 0, 180}),
      fitted("an odd spare width halves toward zero", view169odd, 200, 150, {0, 200, 0, 150},
             {40, 280, 0, 180}),
      // Products of 10^8 and the fitted size need 64 bits.
      fitted("a large destination maps without overflow", view43, 320, 180, {0, 100000000, 0, 100000000},
             {0, 75000000, 22, 75000022}),
  };
  PlacementCase c = fitted("without fitToStage the size becomes the stage's", view43, 320, 180,
                           {160, 200, 90, 100}, {120, 440, 89, 269});
  c.fitToStage = false;
  cases.push_back(c);
  c = fitted("flag bit 4: the destination is in view coordinates", view43, 320, 180, {10, 50, 20, 60},
             {10, 50, 20, 60});
  c.flags = StagePlane::kInViewCoordinates;
  cases.push_back(c);
  c = fitted("in full screen nothing is fitted", view43, 320, 180, {10, 50, 20, 60}, {10, 50, 20, 60});
  c.view.fullScreen = true;
  cases.push_back(c);
  c = fitted("a view that does not scale the stage fits nothing", view43, 320, 180, {10, 50, 20, 60},
             {10, 50, 20, 60});
  c.view.scaled = false;
  cases.push_back(c);
  expectPlacements(cases, movie);
}

TEST_F(StagePlaneTest, APlacementFailsWithoutAViewASourceARoomOnScreenOrADivisor) {
  auto failing = [](const char* rule, SRECT requested) {
    PlacementCase c;
    c.rule = rule;
    c.view = viewOf(kView, false);
    c.requested = requested;
    c.placed = false;
    return c;
  };
  std::vector<PlacementCase> cases = {
      failing("right edge not beyond the viewport's left", {-50, 0, 0, 10}),
      failing("bottom edge not below 0", {0, 10, -10, 0}),
      failing("left edge beyond the viewport's right", {201, 210, 0, 10}),
      failing("top edge beyond the viewport's bottom", {0, 10, 151, 160}),
      failing("an empty requested rectangle", SRECT{}),
      failing("a coordinate at the empty-rectangle mark", {0, SRECT::kEmpty, 0, 10}),
  };
  PlacementCase c = failing("an empty source picture", {0, 10, 0, 10});
  c.picture = SRECT{0, 0, 0, 360};
  cases.push_back(c);
  c = failing("a movie of no width: a zero divisor", {0, 10, 0, 10});
  c.view.scaled = true;
  c.stageWidth = 0;
  c.stageHeight = 180;
  cases.push_back(c);
  c = failing("a mapped edge beyond the mark", {0, 200000000, 0, 10});
  c.view = viewOf({0, 240, 0, 180}, true);
  c.stageWidth = 320;
  c.stageHeight = 180;
  cases.push_back(c);
  // Touching the viewport's right edge is not outside it.
  c = failing("", {200, 210, 0, 10});
  c.rule = "a left edge on the viewport's right edge is still placed";
  c.placed = true;
  c.destination = {200, 210, 0, 10};
  c.source = c.picture;
  cases.push_back(c);
  expectPlacements(cases, movie);

  // Not placed, and placed in a view that is gone.
  FakeView view;
  view.geometry = viewOf(kView, false);
  FakePlane plane;
  plane.picture = SRECT{0, 64, 0, 32};
  plane.setRequestedRect({0, 10, 0, 10});
  SRECT d, s;
  EXPECT_FALSE(plane.computePlacement(&d, &s, true)) << "no view";
  plane.setPlacement(&view, -1);
  EXPECT_FALSE(plane.computePlacement(&d, &s, true)) << "not placed";
  plane.setPlacement(&view, 0);
  EXPECT_TRUE(plane.computePlacement(&d, &s, true));
  plane.setPlacement(nullptr, 0);
  EXPECT_FALSE(plane.computePlacement(&d, &s, true)) << "the view is gone";
}

TEST_F(StagePlaneTest, TheFlagsClipMirrorAndKeepTheViewOriginAndTheDestinationMovesByTheOrigin) {
  auto flagged = [](const char* rule, uint32_t flags, PlaneViewGeometry view, SRECT requested, SRECT picture,
                    SRECT destination, SRECT source) {
    PlacementCase c;
    c.rule = rule;
    c.flags = flags;
    c.view = view;
    c.requested = requested;
    c.picture = picture;
    c.destination = destination;
    c.source = source;
    return c;
  };
  const SRECT picture{0, 400, 0, 200};
  const PlaneViewGeometry plain = viewOf(kView, false);
  // Seen from (30, 40) with the visible part of the view from (10, 5).
  const PlaneViewGeometry offset = viewOf({10, 210, 5, 155}, true, {30, 40});
  const std::vector<PlacementCase> cases = {
      flagged("without bit 1 nothing is clipped", 0, plain, {-50, 150, 0, 100}, picture, {-50, 150, 0, 100},
              picture),
      flagged("bit 1: the left quarter cut moves the source's left edge", StagePlane::kClipToViewport, plain,
              {-50, 150, 0, 100}, picture, {0, 150, 0, 100}, {100, 400, 0, 200}),
      flagged("bit 1: right and bottom", StagePlane::kClipToViewport, plain, {100, 300, 100, 200}, picture,
              {100, 200, 100, 150}, {0, 200, 0, 100}),
      flagged("bit 1: top", StagePlane::kClipToViewport, plain, {0, 100, -20, 80}, picture, {0, 100, 0, 80},
              {0, 400, 40, 200}),
      // 100 x 10^8 overflows 32 bits.
      flagged("bit 1: a large source moves without overflow", StagePlane::kClipToViewport, plain,
              {-100, 100, 0, 10}, {0, 100000000, 0, 200}, {0, 100, 0, 10}, {50000000, 100000000, 0, 200}),
      flagged("bit 2 mirrors within the viewport", StagePlane::kFlipVertically, plain, {10, 50, 20, 60},
              picture, {10, 50, 90, 130}, picture),
      flagged("a scaled view moves the visible area to 0 and the origin back by it", 0, offset,
              {10, 50, 20, 60}, picture, {30, 70, 55, 95}, picture),
      flagged("bit 0 keeps the view's origin and visible area", StagePlane::kKeepViewOrigin, offset,
              {10, 50, 20, 60}, picture, {40, 80, 60, 100}, picture),
      flagged("an unscaled view takes its bounds with origin 0", 0, viewOf(kView, false, {30, 40}),
              {10, 50, 20, 60}, picture, {10, 50, 20, 60}, picture),
      flagged("a destination without width is not moved", 0, offset, {10, 10, 20, 60}, picture,
              {10, 10, 20, 60}, picture),
  };
  expectPlacements(cases, movie);
}

TEST_F(StagePlaneTest, AnUpdateReportsAChangedPlacementOnceAndAnUnchangedOneOnlyWhenForced) {
  FakeView view;
  view.geometry = viewOf(kView, false);
  FakePlane plane;
  plane.picture = SRECT{0, 64, 0, 32};
  plane.setPlacement(&view, 0);
  plane.setRequestedRect({10, 50, 20, 60});
  plane.updatePlacement(false, true);
  EXPECT_EQ(plane.changes, 1) << "the first update always reports";
  EXPECT_TRUE(plane.placed());
  EXPECT_EQ(plane.destination(), (SRECT{10, 50, 20, 60}));
  plane.updatePlacement(false, true);
  EXPECT_EQ(plane.changes, 1);
  plane.updatePlacement(true, true);
  EXPECT_EQ(plane.changes, 2) << "forced";
  // Moved wholly outside the viewport: false, reported once with empty rectangles.
  plane.setRequestedRect({300, 350, 20, 60});
  plane.updatePlacement(false, true);
  plane.updatePlacement(false, true);
  EXPECT_EQ(plane.changes, 3);
  EXPECT_FALSE(plane.placed());
  EXPECT_EQ(plane.destination(), SRECT{});
  EXPECT_EQ(plane.source(), SRECT{});
  // A new zoom changes the source; an invalidation reports even what did not change.
  plane.setRequestedRect({10, 50, 20, 60});
  plane.updatePlacement(false, true);
  plane.setZoomPan(2, 2, 0, 0);
  plane.updatePlacement(false, true);
  EXPECT_EQ(plane.changes, 5);
  EXPECT_EQ(plane.source(), (SRECT{16, 48, 8, 24}));
  plane.invalidatePlacement();
  plane.updatePlacement(false, true);
  plane.updatePlacement(false, true);
  EXPECT_EQ(plane.changes, 6);
}

// ---- the video plane

TEST(VideoPlaneColorTest, FrameKindsGiveColourSpacesAlternatelyLimitedAndFullRange) {
  const int32_t expected[] = {0, 16, 1, 17, 2, 18, 3, 19};
  for (int32_t kind = 0; kind < 8; kind++) {
    int32_t index = -5;
    EXPECT_TRUE(IVideoPlane::colorSpaceAt(&index, kind)) << kind;
    EXPECT_EQ(index, expected[kind]) << kind;
  }
  for (int32_t refused : {8, 9, -1}) {
    int32_t index = -5;
    EXPECT_FALSE(IVideoPlane::colorSpaceAt(&index, refused)) << refused;
    EXPECT_EQ(index, -5);
  }
}

TEST(VideoPlaneColorTest, TheFormatIndexGivesTheLayoutCodeAndRangeZeroIsLimited) {
  struct Case {
    int32_t formatIndex;
    float range;
    int32_t layout;
    bool limited;
  };
  const Case cases[] = {{0, 0, 0, true},  {1, 1, 1, false},   {2, 0, 2, true},   {3, 0.5f, 3, false},
                        {4, 0, -1, true}, {19, 1, -1, false}, {20, 0, -1, true}, {-1, 0, -1, true}};
  const float matrix[9] = {1.164f, 0, 1.596f, 1.164f, -0.392f, -0.813f, 1.164f, 2.017f, 0};
  for (const Case& c : cases) {
    IVideoPlane plane;
    plane.setColorInfo(matrix, c.formatIndex, c.range);
    int32_t layout = -9;
    bool limited = !c.limited;
    plane.colorInfo(&layout, &limited);
    EXPECT_EQ(layout, c.layout) << c.formatIndex;
    EXPECT_EQ(limited, c.limited) << c.range;
    EXPECT_EQ(std::vector<float>(plane.colorMatrix(), plane.colorMatrix() + 9),
              std::vector<float>(matrix, matrix + 9));
    plane.setColorInfo(nullptr, c.formatIndex, c.range);
    EXPECT_EQ(std::vector<float>(plane.colorMatrix(), plane.colorMatrix() + 9), std::vector<float>(9, 0.0f))
        << "no matrix clears the nine floats";
  }
}

TEST(VideoPlaneColorTest, ColourSpaceStartsUnsetAndSetsRangeLumaOffsetAndMatrix) {
  IVideoPlane plane;
  int32_t id = 7;
  bool full = false;
  ASSERT_TRUE(plane.getColorSpace(&id, &full));
  EXPECT_EQ(id, -1);
  EXPECT_TRUE(full);
  EXPECT_EQ(plane.lumaOffset(), 0.0f);
  // (id, full range): the id kept, the offset of the range, the matrix of the id's low four bits.
  const std::pair<int32_t, bool> cases[] = {{1, false}, {17, true}, {0, true}, {3, false}};
  for (const auto& [given, fullRange] : cases) {
    ASSERT_TRUE(plane.setColorSpace(given, fullRange));
    ASSERT_TRUE(plane.getColorSpace(&id, &full));
    EXPECT_EQ(id, given);
    EXPECT_EQ(full, fullRange) << given;
    EXPECT_EQ(plane.lumaOffset(), fullRange ? 0.0f : 16.0f) << given;
    float expected[9];
    vcodec::yuvColorMatrix(given & 15, fullRange, expected);
    EXPECT_EQ(std::vector<float>(plane.colorMatrix(), plane.colorMatrix() + 9),
              std::vector<float>(expected, expected + 9))
        << given;
  }
}

TEST(VideoPlaneSizeTest, TheVideoSizeIsTheSourceAndTheDisplaySizeIsStored) {
  IVideoPlane plane;
  EXPECT_EQ(plane.surfaceKind(), 3);
  EXPECT_TRUE(plane.isAvailable());
  EXPECT_FALSE(plane.setVideoSize(640, 360)) << "the base takes no video size";
  plane.setSourceSize(640, 360);
  EXPECT_EQ(plane.videoWidth(), 640);
  EXPECT_EQ(plane.videoHeight(), 360);
  EXPECT_EQ(plane.displayWidth(), 0);
  EXPECT_TRUE(plane.setDisplaySize(1280, 720));
  EXPECT_EQ(plane.displayWidth(), 1280);
  EXPECT_EQ(plane.displayHeight(), 720);
}

// A pool whose surface operations are logged, with the surfaces numbered as they are made.
class LoggedPool : public IVideoPlane {
 public:
  struct Numbered : PlaneSurface {
    int32_t number = 0;
  };
  std::vector<std::string> log;
  int32_t made = 0;

 protected:
  std::unique_ptr<PlaneSurface> makeSurface(int32_t width, int32_t height) override {
    auto s = std::make_unique<Numbered>();
    s->width = width;
    s->height = height;
    s->number = made++;
    log.push_back("make " + std::to_string(s->number) + " " + std::to_string(width) + "x" +
                  std::to_string(height));
    return s;
  }
  void reuseSurface(PlaneSurface& s, int32_t width, int32_t height) override {
    log.push_back("reuse " + std::to_string(static_cast<Numbered&>(s).number) + " " + std::to_string(width) +
                  "x" + std::to_string(height));
    IVideoPlane::reuseSurface(s, width, height);
  }
  void destroySurface(std::unique_ptr<PlaneSurface> s) override {
    log.push_back("destroy " + std::to_string(static_cast<Numbered&>(*s).number));
  }
};

int32_t numberOf(PlaneSurface* s) {
  return s ? static_cast<LoggedPool::Numbered*>(s)->number : -1;
}

TEST(VideoPlanePoolTest, AcquireTakesTheSlotAfterTheLastWrappingAndGrowsOnlyWhenEverySlotIsBusy) {
  LoggedPool pool;
  pool.resetSlots(16, 8);
  EXPECT_TRUE(pool.log.empty()) << "an empty pool has nothing to remake";
  // Every slot busy: each acquire grows the count by one.
  for (int32_t i = 0; i < 3; i++) EXPECT_EQ(numberOf(pool.acquireSlot()), i);
  EXPECT_EQ(pool.slotCount(), 3);
  EXPECT_EQ(pool.log, (std::vector<std::string>{"make 0 16x8", "make 1 16x8", "make 2 16x8"}));
  // With slots 0 and 1 idle, the next is the first idle one after the last handed out (2), wrapping to 0.
  pool.releaseSlot(0);
  pool.releaseSlot(1);
  EXPECT_EQ(numberOf(pool.acquireSlot()), 0);
  EXPECT_EQ(pool.log.back(), "reuse 0 16x8");
  EXPECT_EQ(numberOf(pool.acquireSlot()), 1);
  EXPECT_EQ(pool.slotCount(), 3);
  EXPECT_EQ(pool.lastSlot(), 1);
  EXPECT_EQ(numberOf(pool.slotAt(-1)), 2) << "the slot after the last handed out";
  // Up to 24 busy slots; the 25th is refused and changes nothing.
  while (pool.slotCount() < IVideoPlane::kPoolSlots) ASSERT_NE(pool.acquireSlot(), nullptr);
  EXPECT_EQ(pool.acquireSlot(), nullptr);
  EXPECT_EQ(pool.slotCount(), 24);
  EXPECT_EQ(pool.lastSlot(), 23);
  EXPECT_EQ(numberOf(pool.slotAt(-1)), 0) << "after the last slot comes the first";
  EXPECT_EQ(pool.slotAt(24), nullptr);
  EXPECT_EQ(pool.slotAt(-2), nullptr);
}

TEST(VideoPlanePoolTest, ReleasingIdleSlotsDestroysOnlyThoseAndAResetRemakesEverySlot) {
  LoggedPool pool;
  pool.resetSlots(16, 8);
  for (int32_t i = 0; i < 4; i++) pool.acquireSlot();
  pool.releaseSlot(1);
  pool.releaseSlot(3);
  pool.log.clear();
  pool.releaseIdleSlots();
  EXPECT_EQ(pool.log, (std::vector<std::string>{"destroy 1", "destroy 3"}));
  EXPECT_EQ(pool.slotAt(1), nullptr);
  EXPECT_EQ(numberOf(pool.slotAt(2)), 2);
  EXPECT_TRUE(pool.slotBusy(2));
  // A reset gives every slot of the count a surface of the new size: reused where one is, made where not.
  pool.log.clear();
  pool.resetSlots(32, 16);
  EXPECT_EQ(pool.log,
            (std::vector<std::string>{"reuse 0 32x16", "make 4 32x16", "reuse 2 32x16", "make 5 32x16"}));
  EXPECT_EQ(pool.slotAt(3)->width, 32);
  EXPECT_EQ(pool.frameWidth(), 32);
  EXPECT_EQ(pool.frameHeight(), 16);
  EXPECT_EQ(pool.lastSlot(), -1);
  EXPECT_EQ(pool.slotAt(-1), nullptr) << "nothing handed out since the reset";
  // The next acquire looks from the first slot again (0 is busy), at the new size.
  EXPECT_EQ(numberOf(pool.acquireSlot()), 4);
  EXPECT_EQ(pool.log.back(), "reuse 4 32x16");
}

}  // namespace
}  // namespace coreplayer
