// The nodes' own drawing paths against recording rasters: when solid rectangles are filled directly and
// when the node is rasterised instead, the rectangles of masks and clip layers, the video hole, straight
// edges and the edge bounds of a mask.
#include <gtest/gtest.h>

#include <functional>

#include "player/movie/node/node_draw_paths.h"
#include "tests/player/movie/render_fixture.h"
#include "tests/player/movie/shape_records.h"

namespace coreplayer {
namespace {

using testing::RecordingRaster;
using testing::RenderNodeTest;

// A raster whose canvas takes direct fills, refusing them under blend levels as the software one does.
class FillingRaster : public RecordingRaster {
 public:
  struct Fill {
    SRECT pixels;
    uint32_t argb;
  };
  SRECT clipRect() const override { return clipArea; }
  bool directCanvasSize(int32_t* w, int32_t* h) const override {
    *w = *h = 4000;
    return true;
  }
  bool fillCanvasRectangle(const SRECT& pixels, uint32_t argb, const RenderState& state) override {
    if (!state.blend.empty()) return false;
    fills.push_back({pixels, argb});
    return true;
  }
  SRECT clipArea{0, 4000, 0, 4000};
  std::vector<Fill> fills;
};

// DefineShape data (after the bounds) of one solid fill (type byte and colour as given) over the edges of
// `records`.
std::vector<uint8_t> shapeData(std::vector<uint8_t> fill, const std::function<void(ShapeRecords&)>& records) {
  std::vector<uint8_t> b = {1};
  b.insert(b.end(), fill.begin(), fill.end());
  b.push_back(0);
  ShapeRecords r(1, 0);
  records(r);
  r.endInto(&b);
  return b;
}

class NodeDrawPathsTest : public RenderNodeTest {
 protected:
  NodeDrawPathsTest() {
    triangle =
        characters.define(shapes, 2, kShapeChar, 2, shapeData({0x00, 0xFF, 0, 0}, [](ShapeRecords& r) {
                            r.style(1, -1, -1, true, 0, 0).line(1000, 0).line(-500, 1000).line(-500, -1000);
                          }));
    triangle->bounds = triangle->renderBounds = {0, 1000, 0, 1000};
    clear = characters.define(
        shapes, 3, kShapeChar, 32, shapeData({0x00, 0, 0, 0, 0}, [](ShapeRecords& r) {
          r.style(1, -1, -1, true, 0, 0).line(1000, 0).line(0, 1000).line(-1000, 0).line(0, -1000);
        }));
    clear->bounds = clear->renderBounds = {0, 1000, 0, 1000};
  }
  // A drawn child of `parent` showing `def` at (x, y).
  SObject* child(SObject* parent, int32_t depth, CharacterDef* def, int32_t x = 0, int32_t y = 0) {
    SObject* n = put(parent, depth, def);
    n->setMatrix(MATRIX::translation(x, y));
    n->devBounds = {0, 100000, 0, 100000};
    return n;
  }
  void walk(SObject* root, RasterContext* r) {
    RenderState state;
    root->update(r, state, nullptr, nullptr, nullptr, 0);
  }
  // The clip a node was added to the recording raster under.
  ShapeColor* clipOf(SObject* n) {
    auto added = addedFor(n);
    return added.empty() ? nullptr : added[0]->clip;
  }

  // A square masked by a square at (0, 300), inside a group masked by a square at (groupMaskX, 0).
  SObject* maskedInMaskedGroup(SObject* root, int32_t groupMaskX) {
    SObject* groupMask = child(root, 1, square, groupMaskX, 0);
    SObject* group = child(root, 2, nullptr);
    group->setMask(groupMask);
    SObject* mask = child(group, 1, square, 0, 300);
    SObject* n = child(group, 2, square);
    n->setMask(mask);
    return n;
  }

  FillingRaster filling;
  CharacterDef* triangle = nullptr;
  CharacterDef* clear = nullptr;
};

TEST_F(NodeDrawPathsTest, SolidRectanglesAreFilledDirectlyUnlessTheNodeIsNoPlainRectangle) {
  struct Case {
    const char* name;
    std::function<SObject*(SObject* root)> setUp;  // answers the node drawn
    std::vector<FillingRaster::Fill> fills;        // empty: rasterised
    bool rasterised;
  };
  const Case cases[] = {
      {"plain",
       [this](SObject* r) { return child(r, 2, square); },
       {{{0, 1000, 0, 1000}, 0xFFFF0000u}},
       false},
      {"rotated",
       [this](SObject* r) {
         SObject* n = child(r, 2, square);
         n->setMatrix(MATRIX::rotation(30 * 65536));
         return n;
       },
       {},
       true},
      {"under half alpha: the premultiplied colour",
       [this](SObject* r) {
         SObject* n = child(r, 2, square);
         ColorTransform half;
         half.alphaMul = 128;
         half.updateFlags();
         n->setColorTransform(half);
         return n;
       },
       {{{0, 1000, 0, 1000}, 0x7F7F0000u}},
       false},
      {"under a blend level",
       [this](SObject* r) {
         SObject* group = child(r, 2, nullptr);
         group->setBlendMode(3);
         return child(group, 1, square);
       },
       {},
       true},
      {"under a rectangular mask: clamped to it",
       [this](SObject* r) {
         SObject* mask = child(r, 1, square, 500, 250);
         SObject* n = child(r, 2, square);
         n->setMask(mask);
         return n;
       },
       {{{500, 1000, 250, 1000}, 0xFFFF0000u}},
       false},
      {"under a triangular mask",
       [this](SObject* r) {
         SObject* mask = child(r, 1, triangle);
         SObject* n = child(r, 2, square);
         n->setMask(mask);
         return n;
       },
       {},
       true},
      {"outside a rectangular clip layer",
       [this](SObject* r) {
         child(r, 1, square, 3000, 0)->setClipDepth(2);
         return child(r, 2, square);
       },
       {},
       true},
      {"a triangle", [this](SObject* r) { return child(r, 2, triangle); }, {}, true},
      {"transparent black: skipped", [this](SObject* r) { return child(r, 2, clear); }, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    filling.fills.clear();
    filling.added.clear();
    SObject* root = put(nullptr, 0, nullptr);
    SObject* n = c.setUp(root);
    walk(root, &filling);
    ASSERT_EQ(filling.fills.size(), c.fills.size());
    for (size_t i = 0; i < c.fills.size(); i++) {
      EXPECT_EQ(filling.fills[i].pixels, c.fills[i].pixels);
      EXPECT_EQ(filling.fills[i].argb, c.fills[i].argb);
    }
    bool added = false;
    for (const auto& a : filling.added) added |= a.objects == n->builtObjects();
    EXPECT_EQ(added, c.rasterised);
  }
}

TEST_F(NodeDrawPathsTest, TheFastPathPlacesEveryRectangleBeforeFillingAny) {
  // The second rectangle lies outside the clip layer: nothing is filled, the node is rasterised whole.
  CharacterDef* two = characters.define(shapes, 4, kShapeChar, 2, [] {
    std::vector<uint8_t> b = {2, 0x00, 0xFF, 0, 0, 0x00, 0, 0, 0xFF, 0};
    ShapeRecords r(2, 0);
    r.style(1, -1, -1, true, 0, 0).line(500, 0).line(0, 500).line(-500, 0).line(0, -500);
    r.style(2, -1, -1, true, 3000, 0).line(500, 0).line(0, 500).line(-500, 0).line(0, -500);
    r.endInto(&b);
    return b;
  }());
  two->bounds = two->renderBounds = {0, 3500, 0, 500};
  SObject* root = put(nullptr, 0, nullptr);
  child(root, 1, square)->setClipDepth(2);
  SObject* n = child(root, 2, two);
  walk(root, &filling);
  EXPECT_TRUE(filling.fills.empty());
  EXPECT_EQ(filling.flushes, 0);
  ASSERT_EQ(filling.added.size(), 2u);  // the clip layer, then the node
  EXPECT_EQ(filling.added[1].objects, n->builtObjects());
}

TEST_F(NodeDrawPathsTest, RectangularClipsOfMasksAndClipLayers) {
  struct Case {
    const char* name;
    std::function<SObject*(SObject* root)> setUp;
    bool rectangular;
    SRECT rect;
  };
  auto maskOf = [this](SObject* r, std::initializer_list<SPOINT> squares) {
    SObject* mask = child(r, 1, nullptr);
    int32_t depth = 1;
    for (SPOINT at : squares) child(mask, depth++, square, at.x, at.y);
    SObject* n = child(r, 2, square);
    n->setMask(mask);
    return n;
  };
  const Case cases[] = {
      {"one square",
       [&](SObject* r) {
         return maskOf(r, {{200, 100}});
       },
       true,
       {200, 1200, 100, 1100}},
      {"a square inside another: the outer one",
       [&](SObject* r) {
         return maskOf(r, {{0, 0}, {0, 0}});
       },
       true,
       {0, 1000, 0, 1000}},
      {"two squares side by side",
       [&](SObject* r) {
         return maskOf(r, {{0, 0}, {2000, 0}});
       },
       false,
       {}},
      {"a clip layer among the earlier siblings",
       [this](SObject* r) {
         child(r, 1, square, 400, 0)->setClipDepth(3);
         return child(r, 2, square);
       },
       true,
       {400, 1400, 0, 1000}},
      {"masks of a node and of its group: their intersection",
       [this](SObject* r) { return maskedInMaskedGroup(r, 400); },
       true,
       {400, 1000, 300, 1000}},
      {"masks of a node and of its group that meet nowhere",
       [this](SObject* r) { return maskedInMaskedGroup(r, 3000); },
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    raster.added.clear();
    SObject* root = put(nullptr, 0, nullptr);
    SObject* n = c.setUp(root);
    walk(root, &raster);
    ShapeColor* clip = clipOf(n);
    ASSERT_NE(clip, nullptr);
    SRECT rect;
    EXPECT_EQ(n->rectangularClip(clip, &rect, true), c.rectangular);
    if (c.rectangular) {
      EXPECT_EQ(rect, c.rect);
    }
  }
}

TEST_F(NodeDrawPathsTest, RectangularClipNeedsTheSiblingSearchForClipLayersAndIsInDevicePixels) {
  SObject* root = put(nullptr, 0, nullptr);
  child(root, 1, square, 400, 200)->setClipDepth(3);
  SObject* n = child(root, 2, square);
  walk(root, &raster);
  ShapeColor* clip = clipOf(n);
  ASSERT_NE(clip, nullptr);
  SRECT rect;
  EXPECT_FALSE(n->rectangularClip(clip, &rect, false));
  raster.factor = 4;
  EXPECT_TRUE(n->rectangularClip(clip, &rect, true));
  EXPECT_EQ(rect, (SRECT{100, 350, 50, 300}));
  EXPECT_TRUE(n->rectangularClip(clip, nullptr, true));
}

struct FakeDecoder : NodeVideoDecoder {
  bool currentPicture(NodeVideoPicture* out) override {
    if (!picture) return false;
    *out = {this, 16, 16};
    return true;
  }
  bool hasPlatformOutput() const override { return true; }
  int32_t outputMode() const override { return 4; }
  int32_t outputKind() const override { return kind; }
  bool drawsToOverlay() const override { return true; }
  int32_t videoWidth() const override { return 320; }
  int32_t videoHeight() const override { return 240; }
  void placeOutput(const SRECT& pixels, const SRECT& crop) override {
    placements++;
    lastCrop = crop;
  }
  void release() override {}
  bool picture = false;
  int32_t kind = 1;
  int placements = 0;
  SRECT lastCrop;
};

TEST_F(NodeDrawPathsTest, AVideoShownByThePlatformLeavesAHoleOfFourStraightEdges) {
  CharacterDef* video = characters.define(shapes, 5, kVideoChar, 60, {0});
  video->bounds = video->renderBounds = {0, 300, 0, 200};
  SObject* root = put(nullptr, 0, nullptr);
  SObject* v = child(root, 1, video, 100, 50);
  FakeDecoder decoder;
  v->setVideoSource(&decoder);
  walk(root, &raster);

  ASSERT_TRUE(v->builtObjects() && v->builtObjects()->outline);
  NodeRenderObjects* hole = v->builtObjects()->outline;
  bool added = false;
  for (const auto& a : raster.added) added |= a.objects == hole;
  EXPECT_TRUE(added);
  ASSERT_TRUE(hole->colors && !hole->colors->next);
  EXPECT_EQ(hole->colors->kind, ShapeColor::kVideoHole);
  ASSERT_EQ(hole->edges.size(), 4u);
  // Corners (xmin, ymin), (xmax, ymin), (xmax, ymax), (xmin, ymax) in turn; the upward edge is turned round.
  const SPOINT starts[4] = {{100, 50}, {400, 50}, {400, 250}, {100, 50}};
  const SPOINT ends[4] = {{400, 50}, {400, 250}, {100, 250}, {100, 250}};
  const int8_t dirs[4] = {1, 1, 1, -1};
  for (int i = 0; i < 4; i++) {
    const NodeEdge& e = hole->edges[i];
    EXPECT_EQ(e.start.x, starts[i].x) << i;
    EXPECT_EQ(e.start.y, starts[i].y) << i;
    EXPECT_EQ(e.end.x, ends[i].x) << i;
    EXPECT_EQ(e.end.y, ends[i].y) << i;
    EXPECT_EQ(e.dir, dirs[i]) << i;
    EXPECT_EQ(e.kind, NodeEdge::kClipEdge) << i;
    EXPECT_EQ(e.fill0, hole->colors) << i;
  }
  EXPECT_EQ(decoder.placedRect, (SRECT{100, 400, 50, 250}));
  EXPECT_EQ(decoder.lastCrop, (SRECT{0, 320, 0, 240}));
  // The output is placed again only when its rectangle moves.
  walk(root, &raster);
  EXPECT_EQ(decoder.placements, 1);

  // No hole for an output that composites itself, nor while there is a picture to show.
  for (int variant = 0; variant < 2; variant++) {
    decoder.kind = variant == 0 ? NodeVideoDecoder::kPlatformComposited : 1;
    decoder.picture = variant == 1;
    v->releaseRenderObjects();
    walk(root, &raster);
    EXPECT_FALSE(v->builtObjects() && v->builtObjects()->outline) << variant;
  }
  v->setVideoSource(nullptr);
}

TEST_F(NodeDrawPathsTest, StraightEdgesDropHorizontalsUnlessGraphicsAreExtracted) {
  struct Extracting : testing::FakeWindow {
    bool extractingGraphics() const override { return true; }
  } extracting;
  struct Sink : StrokeSegmentSink {
    void addSegment(SPOINT, SPOINT) override { segments++; }
    int segments = 0;
  } sink;
  ShapeColor color;
  std::vector<NodeEdge> edges;
  SObject::addStraightEdge({0, 10}, {50, 10}, &color, NodeEdge::kOneFill, &edges, nullptr, &window);
  EXPECT_TRUE(edges.empty());
  SObject::addStraightEdge({0, 10}, {50, 10}, &color, NodeEdge::kOneFill, &edges, nullptr, &extracting);
  EXPECT_EQ(edges.size(), 1u);
  SObject::addStraightEdge({0, 30}, {50, 10}, &color, NodeEdge::kOneFill, &edges, &sink, &window);
  EXPECT_EQ(sink.segments, 1);
  ASSERT_EQ(edges.size(), 1u);
  SObject::addStraightEdge({0, 30}, {50, 10}, &color, NodeEdge::kOneFill, &edges, nullptr, nullptr);
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_EQ(edges[1].start.y, 10);
  EXPECT_EQ(edges[1].end.y, 30);
  EXPECT_EQ(edges[1].dir, -1);
  EXPECT_EQ(edges[1].kind, NodeEdge::kOneFill);
  EXPECT_EQ(edges[1].fill0, &color);
  EXPECT_EQ(edges[1].fill1, nullptr);
}

TEST_F(NodeDrawPathsTest, MaskEdgeBoundsUniteTheWholeSubtree) {
  SObject* root = put(nullptr, 0, nullptr);
  SObject* mask = child(root, 1, nullptr);
  child(mask, 1, square, 100, 0);
  child(mask, 2, triangle, 0, 2000);
  SObject* n = child(root, 2, square);
  n->setMask(mask);
  walk(root, &raster);
  SRECT bounds;
  mask->maskEdgeBounds(&bounds);
  EXPECT_EQ(bounds, (SRECT{0, 1100, 0, 3000}));
}

}  // namespace
}  // namespace coreplayer
