// The composite of a cached surface through a bitmap-filled quad: under a cacheAsBitmapMatrix the surface
// keeps its upright picture and the quad turns with the node (a golden image), a fade or a clip composites
// through the quad without a redraw, and a missing source draws nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "golden_image.h"
#include "render/soft/edge.h"
#include "render/soft/filter_blur.h"
#include "render/soft/raster_context.h"
#include "render/soft/surface_canvas.h"
#include "render/soft/surface_composite.h"
#include "render/soft/surface_frame.h"
#include "render/soft/surface_layout.h"
#include "render/soft/surface_update.h"

namespace coreplayer {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;

class Version10 : public RasterPlayer {
 public:
  void flagContentError() override {}
  int32_t contentVersion() const override { return 10; }
};

// A cached node whose content is a 40 x 20 pixel rectangle (twips), red on the left half and blue on the
// right, drawn with solid fills through the raster it is given.
class PaintedNode : public SurfaceNode {
 public:
  explicit PaintedNode(RenderTarget* t, uint32_t kinds = CacheSettings::kCacheAsBitmap) : target(t) {
    list.settings.kinds = list.appliedSettings.kinds = kinds;
  }
  CachedNode* cacheParent() const override { return nullptr; }
  SurfaceDisplayList* cachedList() const override { return const_cast<SurfaceDisplayList*>(&list); }
  SurfaceNode* firstChild() const override { return nullptr; }
  SurfaceNode* nextSibling() const override { return nullptr; }
  MATRIX localMatrix() const override { return local; }
  int32_t characterKind() const override { return kSprite; }
  SRECT contentBounds(const MATRIX& m) const override {
    return m.transformRect(SRECT::unionWith(halves[0], halves[1]));
  }
  RenderTarget* targetList() const override { return target; }
  const MATRIX* cacheMatrix() const override { return withCacheMatrix ? &cache : nullptr; }
  void drawContent(RRaster& raster, const MATRIX& m, const ColorTransform&, RColor*) override {
    draws++;
    for (int i = 0; i < 2; i++) {
      fills[i].setSolid(nullptr, i == 0 ? 255 : 0, 0, i == 0 ? 0 : 255, 255);
      fills[i].freeCache();
      fills[i].build(&raster);
      MATRIX placed = m;
      SPOINT corners[4];
      for (int k = 0; k < 4; k++) corners[k] = placed.transformPoint(halves[i].corner(k));
      if (quadToEdges(corners, &fills[i], edges[i]) > 0)
        raster.addEdges(edges[i], &fills[i], clip ? reinterpret_cast<uintptr_t>(clip) : 0);
    }
  }

  RenderTarget* target;
  SurfaceDisplayList list;
  MATRIX local;
  MATRIX cache;
  bool withCacheMatrix = false;
  int draws = 0;
  // The two coloured parts (twips), and the clip record the content is drawn under.
  SRECT halves[2] = {{0, 400, 0, 400}, {400, 800, 0, 400}};
  RColor* clip = nullptr;
  RColor fills[2];
  REdge edges[2][4];
};

// One frame as the window runs it at pixel scale 4: layout, per-frame calculation, update and composite
// into a white stage canvas.
struct Stage {
  Stage(int32_t w, int32_t h) : canvas(w, h, kPixelArgb32) {
    parent.trackingEnabled = true;
    parent.raster.antialias = 4;
    window.pixelScale = 4;
    window.view = &view;
    raster.setPlayer(&player);
  }
  void frame(PaintedNode& n, const MATRIX& device, const ColorTransform& cx = ColorTransform::identity(),
             uint8_t clipLayers = 0) {
    n.local = device;
    SRECT bounds;
    layoutPass(n, MATRIX::identity(), &bounds, window);
    SurfaceRenderState state;
    state.matrix = device;
    state.colorTransform = cx;
    state.clipLayers = clipLayers;
    SurfaceRenderState calc = state;
    calcFrame(n.list, n, calc, true, window);
    raster.attach(&canvas, nullptr, 4);
    raster.bitmapQuality = 1;
    raster.beginPaint();
    raster.setBackground(kWhite, false, nullptr, 0);
    drawn = updateAndComposite(n, raster, state, window);
    if (!drawn && drawsWithoutSurface) {
      // As the node draw does: the node's own content, prepared by drawWithoutSurface.
      RColor* chain = nullptr;
      drawWithoutSurface(n, state, raster, chain);
      n.clip = chain;
      n.drawContent(raster, state.matrix, cx, nullptr);
      n.clip = nullptr;
    }
    raster.flush();
  }
  uint32_t at(int32_t x, int32_t y) const { return *canvas.pixel32(x, y); }
  PngImage image() const {
    PngImage out{canvas.width(), canvas.height(), {}};
    for (int32_t y = 0; y < canvas.height(); y++)
      for (int32_t x = 0; x < canvas.width(); x++) out.argb.push_back(at(x, y));
    return out;
  }

  MemoryCanvas canvas;
  RenderTarget parent;
  MemoryCanvasFactory view;
  SurfaceWindow window;
  Version10 player;
  RRaster raster;
  bool drawn = false;
  bool drawsWithoutSurface = false;
};

// Twips to render units at pixel scale 4, rotated by degrees, then moved by (x, y) pixels.
MATRIX deviceMatrix(float degrees, int32_t x, int32_t y) {
  MATRIX turn = MATRIX::rotationFloat(degrees), units = MATRIX::scaleFloat(0.2f, 0.2f), m;
  MATRIX::concat(turn, units, &m);
  m.tx = 4 * x;
  m.ty = 4 * y;
  return m;
}

// Regenerate with TARRO_UPDATE_GOLDEN=1 ./test_render_soft --gtest_filter='SurfaceQuad.Golden*'
TEST(SurfaceQuad, GoldenCacheMatrixSurfaceRotatedThirtyDegrees) {
  Stage st(56, 48);
  PaintedNode n(&st.parent);
  n.withCacheMatrix = true;
  st.frame(n, deviceMatrix(0, 14, 5));
  ASSERT_TRUE(st.drawn);
  EXPECT_EQ(n.draws, 1);
  EXPECT_EQ(n.list.surfaceWidth, 44) << "40 pixels and two on every side";
  EXPECT_EQ(st.at(20, 10), kRed) << "upright: copied pixel for pixel";
  EXPECT_EQ(st.at(44, 10), kBlue);

  st.frame(n, deviceMatrix(30, 14, 5));
  EXPECT_EQ(n.draws, 1) << "turning the node composites the surface it has, without a redraw";
  PngImage got = st.image();
  const std::string path = std::string(TARRO_TEST_DATA) + "/golden/surface_quad_rotated.png";
  expectMatchesGolden(path, got);
  // Known points: the middle of each half along the rotated long axis, and the stage corners.
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  auto point = [&](double x, double y) {
    return st.at(int32_t(14 + x * c - y * s), int32_t(5 + x * s + y * c));
  };
  EXPECT_EQ(point(10, 10), kRed);
  EXPECT_EQ(point(30, 10), kBlue);
  EXPECT_EQ(st.at(0, 47), kWhite);
  EXPECT_EQ(st.at(55, 0), kWhite);
}

TEST(SurfaceQuad, AnOpaqueBackgroundUnderACacheMatrixLeavesOutTheTwoPixelMargin) {
  Stage st(56, 48);
  PaintedNode n(&st.parent, CacheSettings::kCacheAsBitmap | CacheSettings::kOpaqueBackground);
  n.list.settings.background[0] = n.list.settings.background[2] = 0;  // green
  n.list.appliedSettings = n.list.settings;
  n.withCacheMatrix = true;
  st.frame(n, deviceMatrix(30, 14, 5));
  ASSERT_TRUE(st.drawn);
  // Points of the content's own space (pixels): inside it, and 1.5 pixels beyond its top and left edges,
  // where the surface holds only background.
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  auto point = [&](double x, double y) {
    return st.at(int32_t(std::lround(14 + x * c - y * s - 0.5)),
                 int32_t(std::lround(5 + x * s + y * c - 0.5)));
  };
  EXPECT_EQ(point(10, 10), kRed);
  EXPECT_EQ(point(20, -1.5), kWhite);
  EXPECT_EQ(point(-1.5, 10), kWhite);
}

TEST(SurfaceQuad, AFilteredSurfaceUnderACacheMatrixTurnsAboutTheContent) {
  Stage st(64, 56);
  PaintedNode n(&st.parent, CacheSettings::kCacheAsBitmap | CacheSettings::kFilters);
  auto blur = std::make_unique<BlurFilterCore>();
  blur->blurX = blur->blurY = 4;
  n.list.filters.append(std::move(blur));
  n.withCacheMatrix = true;
  st.frame(n, deviceMatrix(30, 18, 9));
  ASSERT_TRUE(st.drawn);
  ASSERT_NE(n.list.filterSurface(), nullptr);
  // The blur spreads both ends alike: the filter surface sits where its offset in the surface puts it.
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  auto green = [&](double x, double y) {
    return int(st.at(int32_t(18 + x * c - y * s), int32_t(9 + x * s + y * c)) >> 8 & 0xFF);
  };
  EXPECT_LT(green(-0.5, 10), 0xF0) << "spread past the left end";
  EXPECT_NEAR(green(-0.5, 10), green(40.5, 10), 24);
  EXPECT_EQ(green(-8, 10), 0xFF);
  EXPECT_EQ(green(48, 10), 0xFF);
  EXPECT_LT(green(20, 10), 0x10);
}

TEST(SurfaceQuad, AFadeOrAClipCompositesThroughTheQuadWithoutARedraw) {
  struct Case {
    const char* name;
    int16_t alphaMul;
    uint8_t clipLayers;
    uint32_t red;  // the red channel of a blue pixel over white
  };
  const Case cases[] = {
      {"half alpha", 128, 0, 0x7F},
      {"inside a clip", 256, 1, 0x00},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Stage st(56, 32);
    PaintedNode n(&st.parent);
    st.frame(n, deviceMatrix(0, 4, 4));
    ASSERT_EQ(st.at(34, 10), kBlue);
    ColorTransform cx;
    cx.alphaMul = k.alphaMul;
    cx.updateFlags();
    st.frame(n, deviceMatrix(0, 8, 4), cx, k.clipLayers);
    EXPECT_EQ(n.draws, 1) << "the surface is not redrawn";
    EXPECT_TRUE(st.drawn);
    const uint32_t p = st.at(38, 10);
    EXPECT_EQ(p & 0xFF, 0xFFu);
    EXPECT_NEAR(double(p >> 16 & 0xFF), double(k.red), 2.0);
    EXPECT_EQ(st.at(6, 10), kWhite) << "the old place is not drawn";
    EXPECT_EQ(st.at(9, 10) >> 16 & 0xFF, 0xFFu) << "the new place starts at 8";
  }
}

TEST(SurfaceQuad, ARotationSinceTheLayoutDrawsTheSurfaceAtItsDeviceRectangle) {
  // The surface holds the picture drawn at the layout; a node turned after it shows that picture where
  // the surface lies rather than drawing itself again.
  Stage st(56, 32);
  PaintedNode n(&st.parent);
  st.frame(n, deviceMatrix(0, 4, 4));
  SurfaceRenderState turned;
  turned.matrix = deviceMatrix(30, 4, 4);
  st.raster.beginPaint();
  st.raster.setBackground(kWhite, false, nullptr, 0);
  ASSERT_FALSE(canCopyDirectly(n.list, st.raster, turned, false, false));
  EXPECT_TRUE(updateAndComposite(n, st.raster, turned, st.window));
  st.raster.flush();
  EXPECT_EQ(n.draws, 1);
  EXPECT_EQ(st.at(10, 6), kRed);
  EXPECT_EQ(st.at(40, 20), kBlue);
  EXPECT_EQ(st.at(50, 20), kWhite);
}

TEST(SurfaceQuad, WithoutASourceNothingIsAdded) {
  SurfaceDisplayList l;
  l.surfaceWidth = l.surfaceHeight = 10;
  l.deviceBounds = {0, 40, 0, 40};
  MemoryCanvas main(10, 10, kPixelArgb32);
  RRaster r;
  r.attach(&main, nullptr, 4);
  SurfaceRenderState t;
  EXPECT_FALSE(compositeAsBitmapFill(l, r, false, t));
  EXPECT_FALSE(r.hasEdges);
}

// A 100 x 50 pixel scroll rectangle over 200 x 200 pixels of content (red above row 30, blue below), placed
// at (10, 10): through the surface and drawn without one (a scroll rectangle alone asks for no surface),
// scrolled by (0, 10) and then past the content's right edge, where the opaque background shows.
TEST(SurfaceQuad, ScrollRectShowsOnlyItsScrolledRectangle) {
  constexpr uint32_t kGreen = 0xFF00FF00u;
  const uint32_t scrollOnly = CacheSettings::kScrollRect, opaque = CacheSettings::kOpaqueBackground;
  const struct {
    const char* name;
    uint32_t kinds;
    bool throughSurface;
  } cases[] = {
      {"cached", CacheSettings::kCacheAsBitmap | scrollOnly, true},
      {"cached opaque", CacheSettings::kCacheAsBitmap | scrollOnly | opaque, true},
      {"without surface", scrollOnly, false},
      {"without surface opaque", scrollOnly | opaque, false},
  };
  const SPOINT scrolls[] = {{0, 0}, {0, 10}, {150, 10}};
  for (const auto& c : cases) {
    Stage st(130, 80);
    st.drawsWithoutSurface = true;
    PaintedNode n(&st.parent, c.kinds);
    n.halves[0] = {0, 4000, 0, 600};
    n.halves[1] = {0, 4000, 600, 4000};
    n.list.settings.scrollWidth = 2000, n.list.settings.scrollHeight = 1000;
    n.list.settings.background[0] = n.list.settings.background[2] = 0;
    for (const SPOINT& sc : scrolls) {
      n.list.settings.scrollX = sc.x * 20, n.list.settings.scrollY = sc.y * 20;
      st.frame(n, deviceMatrix(0, 10, 10));
      ASSERT_EQ(st.drawn, c.throughSurface) << c.name;
      int wrong = 0;
      for (int32_t y = 0; y < 80; y++) {
        for (int32_t x = 0; x < 130; x++) {
          uint32_t want = kWhite;
          if (x >= 10 && x < 110 && y >= 10 && y < 60) {
            const int32_t cx = x - 10 + sc.x, cy = y - 10 + sc.y;
            if (cx < 200 && cy < 200)
              want = cy < 30 ? kRed : kBlue;
            else if (c.kinds & opaque)
              want = kGreen;
          }
          if (st.at(x, y) != want && wrong++ < 3)
            ADD_FAILURE() << c.name << " scroll (" << sc.x << "," << sc.y << ") pixel (" << x << "," << y
                          << ") " << std::hex << st.at(x, y) << " want " << want;
        }
      }
      EXPECT_EQ(wrong, 0) << c.name << " scroll (" << sc.x << "," << sc.y << ")";
    }
  }
}

}  // namespace
}  // namespace coreplayer
