// Cached surfaces through a frame: the layout of a surface and the layout pass's reuse of last frame's, the
// per-frame calculation (sizes, redraw decisions, scrolling, size warnings), the update's sub-pixel phase,
// the composite decision, the hit test through a surface, and the order in which a window runs the four
// steps.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "player/movie/geom3d/renderer3d.h"
#include "render/soft/filter_blur.h"
#include "render/soft/raster_context.h"
#include "render/soft/surface_composite.h"
#include "render/soft/surface_frame.h"
#include "render/soft/surface_layout.h"
#include "render/soft/surface_update.h"
#include "render/soft/window.h"
#include "tests/render/soft/srect_print.h"

namespace coreplayer {
namespace {

// A node with one cached list, drawn into `target`; content bounds are a fixed local rectangle.
class FakeNode : public SurfaceNode {
 public:
  explicit FakeNode(RenderTarget* t, uint32_t kinds = CacheSettings::kCacheAsBitmap) : target(t) {
    list.settings.kinds = list.appliedSettings.kinds = kinds;
  }
  CachedNode* cacheParent() const override { return nullptr; }
  SurfaceDisplayList* cachedList() const override { return const_cast<SurfaceDisplayList*>(&list); }
  bool hasRenderer3D() const override { return projected; }
  Renderer3D* renderer3D() const override { return renderer; }
  SurfaceNode* firstChild() const override { return nullptr; }
  SurfaceNode* nextSibling() const override { return nullptr; }
  MATRIX localMatrix() const override { return local; }
  int32_t characterKind() const override { return kind; }
  SRECT contentBounds(const MATRIX& m) const override {
    measured++;
    return m.transformRect(content);
  }
  bool contentMoved() const override { return moved; }
  bool boundsDirty() const override { return belowChanged; }
  bool hasMask() const override { return masked; }
  RenderTarget* targetList() const override { return target; }
  void drawContent(RRaster&, const MATRIX& m, const ColorTransform&, RColor*) override {
    draws.push_back(m);
    if (trace) trace->push_back("update");
  }
  SurfaceNode* maskNode() const override { return mask; }
  bool isMaskNode() const override { return isMask; }
  bool subtreeInPaint() const override { return inPaint; }
  SurfaceRenderState frameState() const override { return {}; }
  void drawMaskedContent(RRaster&, const MATRIX& m, const ColorTransform&, RColor*) override {
    maskedDraws.push_back(m);
  }

  RenderTarget* target;
  SurfaceDisplayList list;
  Renderer3D* renderer = nullptr;
  MATRIX local;
  SRECT content{0, 2000, 0, 1000};
  bool projected = false, moved = false, belowChanged = false, masked = false;
  FakeNode* mask = nullptr;
  bool isMask = false, inPaint = false;
  std::vector<MATRIX> maskedDraws;
  int32_t kind = kSprite;
  mutable int32_t measured = 0;  // content measurements: the layout pass's full path
  std::vector<MATRIX> draws;
  std::vector<std::string>* trace = nullptr;
};

struct Frame {
  Frame() {
    parent.trackingEnabled = true;
    window.pixelScale = 4;
    window.view = &view;
    window.warn = [this](int32_t id, int32_t w, int32_t h) { warnings.push_back({id, w, h}); };
  }
  // The per-frame calculation at a device translation (render units).
  bool calc(FakeNode& n, int32_t tx, int32_t ty = 0) {
    SurfaceRenderState r;
    r.matrix = MATRIX::translation(tx, ty);
    return calcFrame(n.list, n, r, true, window);
  }
  RenderTarget parent;
  MemoryCanvasFactory view;
  SurfaceWindow window;
  std::vector<std::vector<int32_t>> warnings;
};

TEST(SurfaceLayout, BoundsSnapScrollClipAndRotatedBackgrounds) {
  SurfaceWindow w;
  w.pixelScale = 4;
  SurfaceDisplayList l;
  SRECT b{1, 402, 2, 37};
  ASSERT_TRUE(layoutSurface(l, MATRIX::translation(100, 0), &b, false, w));
  EXPECT_EQ(l.surfaceBounds, (SRECT{-100, 304, 0, 40}))
      << "moved to the node and snapped out to whole pixels";
  EXPECT_EQ(l.surfaceMatrix.tx, 100);
  EXPECT_EQ(l.filteredBounds, l.surfaceBounds);
  w.contentVersion = 8;
  b = {1, 402, 2, 37};
  layoutSurface(l, MATRIX::translation(0, 0), &b, false, w);
  EXPECT_EQ(l.surfaceBounds, (SRECT{0, 407, 0, 43})) << "version 8 adds s - 1";
  w.contentVersion = 10;
  b = {1, 402, 2, 37};
  layoutSurface(l, MATRIX::translation(0, 0), &b, true, w);
  EXPECT_EQ(l.surfaceBounds, (SRECT{-7, 410, -6, 45})) << "a cache matrix grows by two pixels instead";

  // A 100 x 50 pixel scroll rectangle: the clip in twips, the bounds are the scroll rectangle's.
  l.settings.kinds = CacheSettings::kCacheAsBitmap | CacheSettings::kScrollRect;
  l.settings.scrollWidth = 2000, l.settings.scrollHeight = 1000;
  MATRIX twipsToUnits = MATRIX::scaleFloat(0.2f, 0.2f);
  b = {0, 90000, 0, 90000};
  layoutSurface(l, twipsToUnits, &b, false, w);
  EXPECT_EQ(l.clipRect, (SRECT{0, 2000, 0, 1000}));
  EXPECT_EQ(b, (SRECT{0, 400, 0, 200}));

  // A rotated opaque background lays out from local bounds: the surface covers the rotated box.
  l.settings.kinds = CacheSettings::kCacheAsBitmap | CacheSettings::kOpaqueBackground;
  MATRIX rotated = MATRIX::rotationFloat(90);
  b = {0, 100, 0, 40};
  layoutSurface(l, rotated, &b, false, w);
  EXPECT_EQ(l.clipRect, (SRECT{0, 100, 0, 40}));
  EXPECT_EQ(l.surfaceBounds.width(), 40);
  EXPECT_EQ(l.surfaceBounds.height(), 100);
}

// A tracking sprite whose node only moved keeps last frame's layout: its bounds are the laid-out ones moved
// with it, the same as a full layout gives; any reason to measure again takes the full path.
TEST(SurfaceLayout, AMovedTrackingSpriteReusesItsLayout) {
  Frame f;
  auto laidOut = [&](FakeNode& n, const MATRIX& parent) {
    SRECT b;
    layoutPass(n, parent, &b, f.window);
    return b;
  };
  auto tracking = [&](FakeNode& n) {
    n.content = {0, 400, 0, 200};  // whole pixels at pixel scale 4
    laidOut(n, MATRIX::translation(40, 8));
    f.calc(n, 40, 8);
    n.measured = 0;
  };
  FakeNode n(&f.parent);
  tracking(n);
  ASSERT_TRUE(n.list.trackingEnabled);
  const SRECT reused = laidOut(n, MATRIX::translation(120, 20));
  EXPECT_EQ(n.measured, 0) << "the shortcut measures nothing";
  FakeNode fresh(&f.parent);
  fresh.content = n.content;
  EXPECT_EQ(reused, laidOut(fresh, MATRIX::translation(120, 20))) << "the full layout's bounds";
  EXPECT_EQ(reused, (SRECT{120, 520, 20, 220}));

  struct Case {
    const char* name;
    void (*change)(FakeNode&, SurfaceWindow&);
  };
  const Case cases[] = {
      {"not tracking", [](FakeNode& c, SurfaceWindow&) { c.list.trackingEnabled = false; }},
      {"redraw flag", [](FakeNode& c, SurfaceWindow&) { c.list.redraw = true; }},
      {"refilter", [](FakeNode& c, SurfaceWindow&) { c.list.surfaceFlags |= SurfaceDisplayList::kRefilter; }},
      {"redraw all",
       [](FakeNode& c, SurfaceWindow&) { c.list.surfaceFlags |= SurfaceDisplayList::kRedrawAll; }},
      {"changed below", [](FakeNode& c, SurfaceWindow&) { c.belowChanged = true; }},
      {"masked", [](FakeNode& c, SurfaceWindow&) { c.masked = true; }},
      {"a shape", [](FakeNode& c, SurfaceWindow&) { c.kind = SurfaceNode::kShape; }},
      {"3D content", [](FakeNode&, SurfaceWindow& w) { w.has3DContent = true; }},
  };
  for (const Case& c : cases) {
    FakeNode node(&f.parent);
    tracking(node);
    SurfaceWindow before = f.window;
    c.change(node, f.window);
    laidOut(node, MATRIX::translation(120, 20));
    f.window = before;
    EXPECT_EQ(node.measured, 1) << c.name;
  }

  // Turned since the layout: measured again, and the surface follows the new matrix.
  FakeNode turned(&f.parent);
  tracking(turned);
  MATRIX rotated = MATRIX::rotationFloat(30);
  rotated.tx = 120;
  laidOut(turned, rotated);
  EXPECT_EQ(turned.measured, 1);
  EXPECT_TRUE(turned.list.surfaceMatrix.isNonRectilinear());

  // A node whose content below changed is measured again: its new size reaches the bounds and the surface.
  FakeNode grown(&f.parent);
  tracking(grown);
  grown.content = {0, 800, 0, 200};
  grown.belowChanged = true;
  EXPECT_EQ(laidOut(grown, MATRIX::translation(120, 20)), (SRECT{120, 920, 20, 220}));
  EXPECT_EQ(grown.list.surfaceBounds, (SRECT{0, 800, 0, 200}));
}

TEST(SurfaceFrame, SizesAndWholePixelMoves) {
  Frame f;
  FakeNode n(&f.parent);
  n.list.surfaceBounds = n.list.filteredBounds = {0, 402, 0, 40};  // 100.5 pixels at pixel scale 4
  EXPECT_TRUE(f.calc(n, 0)) << "a node that starts tracking draws its surface";
  EXPECT_EQ(n.list.surfaceWidth, 101);
  EXPECT_EQ(n.list.surfaceHeight, 10);
  EXPECT_TRUE(n.list.trackingEnabled);
  EXPECT_EQ(n.list.stageRect, (SRECT{0, 404, 0, 40}));
  EXPECT_EQ(n.list.pixelFormat, uint32_t{kPixelArgb32});

  n.moved = true;
  n.list.dirty.clear();
  EXPECT_FALSE(f.calc(n, 4)) << "one whole pixel: composited again, not redrawn";
  EXPECT_EQ(n.list.layoutRect, (SRECT{4, 408, 0, 40}));
  EXPECT_TRUE(n.list.dirty.isEmpty());
  EXPECT_FALSE(f.parent.dirty.isEmpty()) << "old and new places are invalid in the parent";

  n.list.surfaceBounds = n.list.filteredBounds = {12, 414, 0, 40};  // the layout moved 3 pixels more
  EXPECT_TRUE(f.calc(n, 8));
  EXPECT_FALSE(n.list.dirty.isEmpty());

  // Only alpha changes: composited with the fade, the surface is not redrawn.
  n.list.dirty.clear();
  SurfaceRenderState r;
  r.matrix = MATRIX::translation(8, 0);
  r.colorTransform.alphaMul = 128;
  r.colorTransform.updateFlags();
  EXPECT_FALSE(calcFrame(n.list, n, r, true, f.window));
  EXPECT_EQ(n.list.compositeColorTransform.alphaMul, 128);
  EXPECT_TRUE(n.list.dirty.isEmpty());
}

TEST(SurfaceFrame, AScrollMovesPixelsAndInvalidatesOnlyTheUncoveredStrip) {
  Frame f;
  FakeNode n(&f.parent, CacheSettings::kCacheAsBitmap | CacheSettings::kScrollRect);
  n.list.settings.scrollY = n.list.appliedSettings.scrollY = 400;  // 20 pixels
  n.list.surfaceBounds = n.list.filteredBounds = {0, 400, 0, 200};
  SurfaceRenderState r;
  r.matrix = MATRIX::scaleFloat(0.2f, 0.2f);  // twips to render units at pixel scale 4
  ASSERT_TRUE(calcFrame(n.list, n, r, true, f.window));
  n.list.dirty.clear();

  n.list.settings.scrollY = 200;  // the content moves down by 10 pixels
  r.matrix = MATRIX::scaleFloat(0.2f, 0.2f);
  EXPECT_FALSE(calcFrame(n.list, n, r, true, f.window));
  EXPECT_EQ(n.list.scrollDx, 0);
  EXPECT_EQ(n.list.scrollDy, 10);
  ASSERT_EQ(n.list.dirty.count, 1);
  EXPECT_EQ(n.list.dirty.rects[0], (SRECT{0, 400, 0, 40})) << "the top strip, 10 pixels high";
}

TEST(SurfaceFrame, RefusedSizesWarnOnceUntilTheNodeTracksAgain) {
  Frame f;
  FakeNode n(&f.parent);
  n.projected = true;
  auto size = [&](int32_t pixels) { n.list.surfaceBounds = n.list.filteredBounds = {0, pixels * 4, 0, 40}; };
  size(9000);
  EXPECT_TRUE(f.calc(n, 0));
  EXPECT_FALSE(n.list.trackingEnabled);
  f.calc(n, 0);
  ASSERT_EQ(f.warnings.size(), 1u);
  EXPECT_EQ(f.warnings[0], (std::vector<int32_t>{98, 9000, 10}));
  size(100);
  f.calc(n, 0);
  EXPECT_TRUE(n.list.trackingEnabled);
  size(9000);
  f.calc(n, 0);
  EXPECT_EQ(f.warnings.size(), 2u) << "warned again after tracking in between";

  // A flat node warns only about its filter surface.
  Frame g;
  FakeNode flat(&g.parent, CacheSettings::kCacheAsBitmap | CacheSettings::kFilters);
  flat.list.filters.append(std::make_unique<BlurFilterCore>());
  flat.list.surfaceBounds = {0, 400, 0, 40};
  flat.list.filteredBounds = {0, 9000 * 4, 0, 40};
  g.calc(flat, 0);
  g.calc(flat, 0);
  ASSERT_EQ(g.warnings.size(), 1u);
  EXPECT_EQ(g.warnings[0][0], 99);
}

TEST(SurfaceUpdate, APurgedSurfaceKeepsItsSubPixelPhase) {
  Frame f;
  MemoryCanvas main(200, 100, kPixelArgb32);
  f.parent.setCanvas(&main);
  BitmapCache cache{2};
  FakeNode n(&f.parent);
  n.list.memoryRecords = &cache;
  n.list.surfaceBounds = n.list.filteredBounds = {0, 40, 0, 40};
  RRaster parent;
  parent.attach(&main, nullptr, 4);
  auto frame = [&](int32_t tx) {
    SurfaceRenderState r;
    r.matrix = MATRIX::translation(tx, 0);
    SurfaceRenderState device = r;
    calcFrame(n.list, n, r, true, f.window);
    return updateSurface(n, parent, device, f.window);
  };
  EXPECT_TRUE(frame(43));
  ASSERT_EQ(n.draws.size(), 1u);
  EXPECT_EQ(n.draws[0].tx & 3, 3);
  EXPECT_EQ(cache.items(CanvasCacheItem::kCachedCanvas), 1u);

  cache.newest()->purge();
  EXPECT_EQ(n.list.surface(), nullptr);
  EXPECT_TRUE(frame(41)) << "re-created and redrawn whole";
  ASSERT_EQ(n.draws.size(), 2u);
  EXPECT_EQ(n.draws[1].tx & 3, 3) << "the old phase, not the new translation's";
  EXPECT_FALSE(frame(41)) << "nothing left to redraw";
}

// A mask without a surface clips the content's draw; one drawn through its own surface is brought up to
// date first. A mask whose subtree already takes part in the paint is not used: neither clip nor update.
TEST(SurfaceUpdate, MasksByKindAndAMaskAlreadyInPaint) {
  struct Case {
    const char* name;
    bool maskCached, inPaint;
    size_t maskUpdates, maskedDraws, plainDraws;
  } cases[] = {{"vector mask", false, false, 0, 1, 0},
               {"vector mask in paint", false, true, 0, 0, 1},
               {"bitmap mask", true, false, 1, 0, 1},
               {"bitmap mask in paint", true, true, 0, 0, 1}};
  for (const Case& c : cases) {
    Frame f;
    MemoryCanvas main(200, 100, kPixelArgb32);
    f.parent.setCanvas(&main);
    RRaster parent;
    parent.attach(&main, nullptr, 4);
    FakeNode n(&f.parent), v(&f.parent, c.maskCached ? uint32_t{CacheSettings::kCacheAsBitmap} : 0u);
    n.list.surfaceBounds = n.list.filteredBounds = {0, 40, 0, 40};
    v.list.surfaceBounds = v.list.filteredBounds = {0, 40, 0, 40};
    n.mask = &v;
    v.isMask = true;
    v.inPaint = c.inPaint;
    SurfaceRenderState r;
    if (c.maskCached) calcFrame(v.list, v, r, true, f.window);
    calcFrame(n.list, n, r, true, f.window);
    EXPECT_TRUE(updateSurface(n, parent, SurfaceRenderState{}, f.window)) << c.name;
    EXPECT_EQ(v.draws.size(), c.maskUpdates) << c.name;
    EXPECT_EQ(n.maskedDraws.size(), c.maskedDraws) << c.name;
    EXPECT_EQ(n.draws.size(), c.plainDraws) << c.name;
  }
}

// The node's surface is multiplied by the mask image's alpha where the mask lies over it, cleared where it
// does not, and left alone outside the redrawn rectangle.
TEST(SurfaceUpdate, MaskAlphaMultipliesTheRedrawnRectangleOnly) {
  MemoryCanvasFactory view;
  RenderTarget target;
  SurfaceDisplayList node, mask;
  for (SurfaceDisplayList* l : {&node, &mask}) l->settings.kinds = CacheSettings::kCacheAsBitmap;
  node.surfaceWidth = node.surfaceHeight = node.filterWidth = node.filterHeight = 4;
  mask.surfaceWidth = mask.surfaceHeight = mask.filterWidth = mask.filterHeight = 2;
  ASSERT_TRUE(node.allocateSurfaces(target, &view, false, 6, false, true, false, 0x4101, 0x2101));
  ASSERT_TRUE(mask.allocateSurfaces(target, &view, false, 6, false, true, false, 0x4101, 0x2101));
  for (int32_t y = 0; y < 4; y++)
    for (int32_t x = 0; x < 4; x++) *node.surface()->pixel32(x, y) = 0xFF804020u;
  // Placed at pixel (1, 1) of the node's surface (pixel scale 2): opaque, half, none, half; each channel
  // becomes (channel x alpha) >> 8.
  mask.filterOriginX = mask.filterOriginY = 2;
  *mask.surface()->pixel32(0, 0) = 0xFF000000u;
  *mask.surface()->pixel32(1, 0) = 0x80000000u;
  *mask.surface()->pixel32(0, 1) = 0u;
  *mask.surface()->pixel32(1, 1) = 0x80000000u;
  applyMaskAlpha(node, mask, true, {0, 3, 0, 4}, 2);
  struct Case {
    int32_t x, y;
    uint32_t want;
  } cases[] = {{1, 1, 0xFF804020u}, {2, 1, 0x7F402010u}, {1, 2, 0u},          {2, 2, 0x7F402010u},
               {0, 0, 0u},          {0, 3, 0u},          {3, 1, 0xFF804020u}, {3, 3, 0xFF804020u}};
  for (const Case& c : cases) EXPECT_EQ(*node.surface()->pixel32(c.x, c.y), c.want) << c.x << ", " << c.y;
}

TEST(SurfaceUpdate, PendingScrollMovesRowsAndColumns) {
  MemoryCanvas c(4, 4, kPixelArgb32);
  for (int32_t y = 0; y < 4; y++)
    for (int32_t x = 0; x < 4; x++) *c.pixel32(x, y) = uint32_t(y * 4 + x);
  moveCanvasPixels(c, 4, 4, 1, 2);
  EXPECT_EQ(*c.pixel32(1, 2), 0u);
  EXPECT_EQ(*c.pixel32(3, 3), 6u);
  EXPECT_EQ(*c.pixel32(0, 0), 0u) << "uncovered pixels keep their values";
  EXPECT_EQ(*c.pixel32(3, 0), 3u);
  moveCanvasPixels(c, 4, 4, 0, -5);  // more than the surface: nothing moves
  EXPECT_EQ(*c.pixel32(3, 3), 6u);
}

TEST(SurfaceComposite, OnlyATranslationCopiesDirectly) {
  SurfaceDisplayList l;
  l.surfaceMatrix = MATRIX::scaleFloat(0.2f, 0.2f);
  l.filterWidth = 10, l.filterHeight = 5;
  l.deviceBounds = {0, 40, 0, 20};
  MemoryCanvas main(20, 20, kPixelArgb32);
  RRaster r;
  r.attach(&main, nullptr, 4);
  struct Case {
    const char* name;
    MATRIX m;
    uint8_t clipLayers;
    int16_t alpha;
    bool direct;
  };
  MATRIX moved = MATRIX::scaleFloat(0.2f, 0.2f);
  moved.tx = 37;
  MATRIX rotated, turn = MATRIX::rotationFloat(30), laidOut = l.surfaceMatrix;
  MATRIX::concat(laidOut, turn, &rotated);
  const Case cases[] = {
      {"translated", moved, 0, 256, true},
      {"rotated", rotated, 0, 256, false},
      {"scaled", MATRIX::scaleFloat(0.3f, 0.2f), 0, 256, false},
      {"inside a clip", moved, 1, 256, false},
      {"colour transformed", moved, 0, 128, false},
  };
  for (const Case& c : cases) {
    SurfaceRenderState t;
    t.matrix = c.m;
    t.clipLayers = c.clipLayers;
    t.colorTransform.alphaMul = c.alpha;
    t.colorTransform.updateFlags();
    EXPECT_EQ(canCopyDirectly(l, r, t, false, false), c.direct) << c.name;
  }
  SurfaceRenderState t;
  t.matrix = moved;
  EXPECT_FALSE(canCopyDirectly(l, r, t, true, false)) << "a clip chain";
  l.deviceBounds = {0, 44, 0, 20};
  EXPECT_FALSE(canCopyDirectly(l, r, t, false, false)) << "the device rectangle is not the filter size";
}

TEST(SurfaceComposite, DirtyRectanglesReachTheParentAndStoredRectanglesFollowAMove) {
  RenderTarget parent;
  parent.trackingEnabled = true;
  FakeNode n(&parent);
  SurfaceDisplayList& l = n.list;
  l.trackingEnabled = true;
  l.compositeMatrix = MATRIX::translation(100, 50);
  l.visibleBounds = {100, 130, 50, 200};
  l.dirty.append({0, 40, 0, 10});
  propagateDirtyRects(l, parent);
  ASSERT_EQ(parent.dirty.count, 1);
  EXPECT_EQ(parent.dirty.rects[0], (SRECT{100, 130, 50, 60})) << "moved to the node, clipped to what shows";

  l.layoutRect = {100, 140, 50, 60};
  l.surfaceOriginX = 100;
  offsetCachedRects(n, &parent, 8, -4);
  EXPECT_EQ(l.layoutRect, (SRECT{108, 148, 46, 56}));
  EXPECT_EQ(l.surfaceOriginX, 108);
  EXPECT_EQ(l.deviceBounds, SRECT::empty()) << "an empty rectangle stays empty";
  // A projected node's outline moves with its rectangles.
  Renderer3D projected(nullptr);
  projected.vertexCount = 1;
  projected.polygon[0][0] = 100;
  n.renderer = &projected;
  offsetCachedRects(n, &parent, 8, -4);
  EXPECT_EQ(projected.polygon[0][0], 108.0f);
  EXPECT_EQ(projected.polygon[0][1], -4.0f);
  n.renderer = nullptr;
  RenderTarget other;
  offsetCachedRects(n, &other, 8, 0);
  EXPECT_EQ(l.surfaceOriginX, 116) << "a node drawn into another list is skipped";
}

// A node with a 100 x 50 pixel scroll rectangle, laid out and calculated under `device` (twips to render
// units at pixel scale 4).
void scrolledNode(Frame& f, FakeNode& n, const MATRIX& device, int32_t scrollX = 0) {
  CacheSettings& cs = n.list.settings;
  cs.scrollWidth = 2000, cs.scrollHeight = 1000;
  cs.scrollX = scrollX;
  n.list.appliedSettings = cs;
  n.local = device;
  SRECT b;
  layoutPass(n, MATRIX::identity(device.isFloat()), &b, f.window);
  SurfaceRenderState r;
  r.matrix = device;
  calcFrame(n.list, n, r, true, f.window);
}

bool inside(const SRECT& r, SPOINT p) {
  return p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

// A turned scroll rectangle: its surface is the bounding box, and a point in the box is hit only inside the
// rectangle's outline.
TEST(SurfaceHitTest, ATurnedScrollRectangleIsHitInsideItsOutlineOnly) {
  Frame f;
  FakeNode n(&f.parent, CacheSettings::kCacheAsBitmap | CacheSettings::kScrollRect);
  MATRIX turn = MATRIX::rotationFloat(30), toUnits = MATRIX::scaleFloat(0.2f, 0.2f), device;
  MATRIX::concat(turn, toUnits, &device);
  device.tx = 800, device.ty = 300;
  scrolledNode(f, n, device);
  ASSERT_TRUE(n.list.trackingEnabled);

  struct Case {
    const char* name;
    SPOINT local;  // twips of the node
    bool hit;
    bool inSurface;  // inside the surface's layout rectangle, so the outline decides
  };
  const Case cases[] = {
      {"centre", {1000, 500}, true, true},
      {"top left corner", {20, 20}, true, true},
      {"top right corner", {1980, 20}, true, true},
      {"bottom right corner", {1980, 980}, true, true},
      {"bottom left corner", {20, 980}, true, true},
      {"left of the left edge", {-20, 500}, false, true},
      {"right of the right edge", {2020, 500}, false, true},
      {"above the top edge", {1000, -20}, false, true},
      {"below the bottom edge", {1000, 1020}, false, true},
      {"beyond the top left corner", {-20, -20}, false, false},
      {"beyond the bottom right corner", {2020, 1020}, false, false},
  };
  for (const Case& c : cases) {
    const SPOINT at = device.transformPoint(c.local);
    if (c.inSurface) {
      EXPECT_TRUE(inside(n.list.layoutRect, at)) << c.name;
    }
    MATRIX m = device;
    SPOINT p = at;
    EXPECT_EQ(hitTestThroughCache(n.list, n, &m, &p, false), c.hit) << c.name;
  }
}

// The point moves into the surface with the matrix the content is drawn with there, scroll included; the
// layout rectangle bounds every hit unless the caller skips it.
TEST(SurfaceHitTest, ThePointMovesIntoTheSurfaceWithTheContentsMatrix) {
  Frame f;
  FakeNode n(&f.parent, CacheSettings::kCacheAsBitmap | CacheSettings::kScrollRect);
  MATRIX device = MATRIX::scaleFloat(0.2f, 0.2f);
  device.tx = 800, device.ty = 300;
  scrolledNode(f, n, device, 400);  // the content shows from 20 pixels to its right
  ASSERT_TRUE(n.list.trackingEnabled);
  const SPOINT content{1000, 500};  // twips of the content, shown at (600, 500) of the node
  const SPOINT at = device.transformPoint({600, 500});
  MATRIX m = device;
  SPOINT p = at;
  ASSERT_TRUE(hitTestThroughCache(n.list, n, &m, &p, false));
  EXPECT_EQ(p.x, at.x - n.list.surfaceOriginX);
  EXPECT_EQ(p.y, at.y - n.list.surfaceOriginY);
  const SPOINT drawn = m.transformPoint(content);
  EXPECT_EQ(drawn.x, p.x) << "the content lies under the point in the surface";
  EXPECT_EQ(drawn.y, p.y);

  m = device, p = device.transformPoint({2100, 500});
  EXPECT_FALSE(hitTestThroughCache(n.list, n, &m, &p, false)) << "right of the scroll rectangle";
  m = device, p = device.transformPoint({2100, 500});
  EXPECT_FALSE(hitTestThroughCache(n.list, n, &m, &p, true)) << "and outside its outline";

  FakeNode plain(&f.parent);
  plain.content = {0, 400, 0, 200};
  SRECT b;
  layoutPass(plain, MATRIX::translation(40, 8), &b, f.window);
  f.calc(plain, 40, 8);
  m = MATRIX::translation(40, 8), p = {445, 100};
  EXPECT_FALSE(hitTestThroughCache(plain.list, plain, &m, &p, false)) << "outside the layout rectangle";
  m = MATRIX::translation(40, 8), p = {445, 100};
  EXPECT_TRUE(hitTestThroughCache(plain.list, plain, &m, &p, true)) << "skipped";
  m = MATRIX::translation(40, 8), p = {440, 208};
  EXPECT_TRUE(hitTestThroughCache(plain.list, plain, &m, &p, false)) << "the layout's edges count";
}

// The window runs the layout pass, then the render calculation, then the update pass, which updates each
// cached surface before compositing it.
class OrderHost : public WindowHost, public RasterPlayer {
 public:
  int32_t contentVersion() const override { return 10; }
  void flagContentError() override {}
  bool hasCachedSurfaces() const override { return true; }
  void layoutPass(WindowNode*, const MATRIX&) override;
  std::vector<std::string> trace;
  FakeNode* node = nullptr;
  SurfaceWindow window;
};

class OrderRoot : public WindowNode {
 public:
  WindowNode* parent() const override { return nullptr; }
  WindowNode* firstChild() const override { return nullptr; }
  WindowNode* nextSibling() const override { return nullptr; }
  bool isVisible() const override { return true; }
  SRECT globalBounds() const override { return {}; }
  SRECT deviceBounds() const override { return {}; }
  void calcRender(const MATRIX&) override {
    host->trace.push_back("calculation");
    SurfaceRenderState r;
    r.matrix = device;
    calcFrame(host->node->list, *host->node, r, true, host->window);
  }
  void draw(RRaster* raster, const MATRIX&, const ColorTransform&) override {
    SurfaceRenderState r;
    r.matrix = device;
    updateAndComposite(*host->node, *raster, r, host->window);
  }
  OrderHost* host = nullptr;
  MATRIX device = MATRIX::translation(8, 8);
};

void OrderHost::layoutPass(WindowNode*, const MATRIX&) {
  trace.push_back("layout");
  SRECT b;
  coreplayer::layoutPass(*node, MATRIX::translation(8, 8), &b, window);
}

// Surfaces that record their locks: the update locks a dirty rectangle to redraw it, the composite locks
// the surface again to copy it into the parent.
class TracedCanvas : public MemoryCanvas {
 public:
  TracedCanvas(int32_t w, int32_t h, uint32_t format, std::vector<std::string>* t)
      : MemoryCanvas(w, h, format), trace(t) {}
  bool onLock() override {
    trace->push_back("lock");
    return MemoryCanvas::onLock();
  }
  std::vector<std::string>* trace;
};

class TracedFactory : public CanvasFactory {
 public:
  std::unique_ptr<Canvas> createCanvas(int32_t w, int32_t h, uint32_t format, int32_t) override {
    return std::make_unique<TracedCanvas>(w, h, format, trace);
  }
  std::vector<std::string>* trace = nullptr;
};

TEST(SurfaceOrder, LayoutThenCalculationThenUpdateThenComposite) {
  OrderHost host;
  MemoryCanvas canvas(40, 40, kPixelArgb32);
  Window window(&host);
  window.mainList().raster.antialias = 2;
  window.mainList().setCanvas(&canvas);
  FakeNode node(&window.mainList(), CacheSettings::kCacheAsBitmap | CacheSettings::kOpaqueBackground);
  node.list.settings.background[0] = node.list.settings.background[1] = 0;  // blue, green: red stays
  node.list.appliedSettings = node.list.settings;
  node.content = {0, 20, 0, 20};
  node.trace = &host.trace;
  TracedFactory view;
  view.trace = &host.trace;
  host.window.pixelScale = 2;
  host.window.view = &view;
  host.node = &node;
  OrderRoot root;
  root.host = &host;
  window.setRoot(&root);
  window.bindPlayer(&host);
  window.requestRenderCalc();
  window.render();
  EXPECT_EQ(host.trace, (std::vector<std::string>{"layout", "calculation", "lock", "update", "lock"}));
  EXPECT_EQ(node.list.surfaceWidth, 10);
  EXPECT_EQ(*canvas.pixel32(4, 4), 0xFFFF0000u) << "the surface copied to its place in the parent";
  EXPECT_EQ(*canvas.pixel32(3, 3), 0xFFFFFFFFu);
  EXPECT_EQ(*canvas.pixel32(14, 14), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace coreplayer
