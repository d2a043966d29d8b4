// Render telemetry of the display list, through the player's display list and rasteriser: the spans the
// render walk writes for the nodes it drew (their metric, the node, its device bounds and its start on the
// telemetry clock), the spans of cached surfaces (redrawn, or only composited) and of filter runs, and the
// changed-this-frame mark the invalidation pass leaves on the nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/core/player/player_surfaces.h"
#include "render/soft/filter_colour_matrix.h"
#include "tests/player/core/display_list_fixture.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

constexpr const char* kObject = ".rend.update.object";
constexpr const char* kScale9 = ".rend.update.object.scale9";
constexpr const char* kClipBracket = ".rend.update.object.clipbracket";
constexpr const char* kSurface = ".rend.update.surface";
constexpr const char* kCachedSurface = ".rend.update.cached.surface";
constexpr const char* kFilter = ".rend.surface.filter";
constexpr const char* kBlurClass = "vexil.filters.BlurFilter";
constexpr const char* kColorMatrixClass = "vexil.filters.ColorMatrixFilter";

// On a 100 x 60 pixel stage: a root holding red squares at (0, 0) and (60, 0), a sprite
// at (60, 0) with a scale-9 grid over its red square, and a clip bracket at (0, 60) (a red square clipping
// a blue one).
class RenderTelemetryTest : public DisplayListFixture {
 protected:
  RenderTelemetryTest() : DisplayListFixture(100, 60) {}
  void SetUp() override {
    world.parts.telemetryConfig.host.assignCString("127.0.0.1");
    DisplayListFixture::SetUp();
    telemetry = static_cast<RecordingTelemetryConnection*>(p->telemetryObject());
    ASSERT_NE(telemetry, nullptr);
    red = characters.define(p->rootMovie(), 1, kShapeChar, 2, coreplayer::testing::squareShape(40));
    std::vector<uint8_t> blueBytes = coreplayer::testing::squareShape(40);
    blueBytes[2] = blueBytes[3] = 0, blueBytes[4] = 0xFF;
    CharacterDef* blue = characters.define(p->rootMovie(), 2, kShapeChar, 2, blueBytes);
    for (CharacterDef* d : {red, blue}) d->bounds = d->renderBounds = {0, 40, 0, 40};

    list->root = put(nullptr, nullptr, 0, 0);
    other = putAt(0, red, 0, 0);
    plain = putAt(1, red, 60, 0);
    sprite = putAt(2, nullptr, 60, 0);
    sprite->setScale9Grid({10, 30, 10, 30});
    corner = put(sprite, red, 0, 0);
    bracket = putAt(3, red, 0, 60);
    bracket->setClipDepth(4);
    clipped = putAt(4, blue, 0, 60);
  }

  // A child of the root at `depth`.
  SObject* putAt(int32_t depth, CharacterDef* def, int32_t x, int32_t y) {
    SObject* n = put(nullptr, def, x, y);
    n->depth = depth;
    list->root->linkChild(n);
    return n;
  }

  // The spans of one redraw, as (node, metric) in the order written.
  std::vector<std::pair<const void*, std::string>> redrawSpans() {
    telemetry->nodeSpans.clear();
    list->redraw();
    std::vector<std::pair<const void*, std::string>> out;
    for (const auto& s : telemetry->nodeSpans) out.emplace_back(s.node, s.metric);
    return out;
  }

  // Gives `node` a cached surface asking for `request` (the cache request bits), with `filters` in order.
  SurfaceDisplayList& cache(SObject* node, uint32_t request,
                            std::vector<std::unique_ptr<BitmapFilterCore>> filters = {}) {
    CachedSurface* made = list->createCachedSurface(node);
    node->setCachedSurface(made);
    made->release();
    made->requestFlags |= request;
    SurfaceDisplayList& l = PlayerCachedSurface::of(node)->list();
    for (auto& f : filters) {
      f->environment.factory = list->surfaceCanvases();
      l.filters.append(std::move(f));
    }
    p->cachedSurfacesUsed = true;
    return l;
  }
  // A red square at `depth` and x, holding a red square of its own, with a blur and, when asked, an identity
  // colour matrix after it.
  SObject* filteredSquare(int32_t depth, int32_t x, bool colourMatrix) {
    SObject* n = putAt(depth, red, x, 0);
    put(n, red, 0, 0);
    std::vector<std::unique_ptr<BitmapFilterCore>> filters;
    auto blur = std::make_unique<BlurFilterCore>();
    blur->blurX = blur->blurY = 4;
    filters.push_back(std::move(blur));
    if (colourMatrix) {
      auto matrix = std::make_unique<ColorMatrixFilterCore>();
      matrix->setFromScript({1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});
      filters.push_back(std::move(matrix));
    }
    cache(n, CachedSurface::kRequestFilters, std::move(filters));
    return n;
  }
  // The spans of one redraw over `node`, as (node, metric).
  std::vector<std::pair<const void*, std::string>> redrawSpansOf(const SObject* node) {
    std::vector<std::pair<const void*, std::string>> out;
    for (const auto& s : redrawSpans())
      if (s.first == node) out.push_back(s);
    return out;
  }
  // Every span written over `node` carries the device bounds of its surface.
  void expectSurfaceBounds(const SObject* node, const SurfaceDisplayList& l) {
    EXPECT_FALSE(l.deviceBounds.isEmpty());
    for (const auto& s : telemetry->nodeSpans) {
      if (s.node != node) continue;
      EXPECT_EQ(s.bounds.xmin, l.deviceBounds.xmin) << s.metric;
      EXPECT_EQ(s.bounds.xmax, l.deviceBounds.xmax) << s.metric;
      EXPECT_EQ(s.bounds.ymin, l.deviceBounds.ymin) << s.metric;
      EXPECT_EQ(s.bounds.ymax, l.deviceBounds.ymax) << s.metric;
    }
  }

  RecordingTelemetryConnection* telemetry = nullptr;
  CharacterDef* red = nullptr;
  SObject* other = nullptr;
  SObject* plain = nullptr;
  SObject* sprite = nullptr;
  SObject* corner = nullptr;
  SObject* bracket = nullptr;
  SObject* clipped = nullptr;
};

using Spans = std::vector<std::pair<const void*, std::string>>;

TEST_F(RenderTelemetryTest, EachDrawnNodeGetsASpanNamedByHowItWasDrawn) {
  telemetry->renderMetrics = true;
  // The first frame draws everything; a node's span follows its children's, a bracket's the nodes it clips.
  Spans first = redrawSpans();
  EXPECT_EQ(first, (Spans{{other, kObject},
                          {plain, kObject},
                          {corner, kObject},
                          {sprite, kObject},
                          {clipped, kObject},
                          {bracket, kClipBracket},
                          {list->root, kObject}}));
  for (const auto& s : telemetry->nodeSpans) {
    const SRECT& b = static_cast<const SObject*>(s.node)->devBounds;
    EXPECT_EQ(s.bounds.xmin, b.xmin) << s.metric;
    EXPECT_EQ(s.bounds.xmax, b.xmax) << s.metric;
    EXPECT_EQ(s.bounds.ymin, b.ymin) << s.metric;
    EXPECT_EQ(s.bounds.ymax, b.ymax) << s.metric;
  }
  EXPECT_FALSE(plain->devBounds.isEmpty());
  // Each span starts on the telemetry clock when its node's update began: the root's before all others.
  ASSERT_EQ(telemetry->nodeSpans.size(), 7u);
  for (int i = 0; i < 6; i++) EXPECT_GT(telemetry->nodeSpans[i].start, telemetry->nodeSpans[6].start) << i;

  // Only the plain square's area is redrawn. The corner square's own bounds miss it, but the sprite's grid
  // maps the square onto it: a scale-9 update. The square at (0, 0) is not drawn and writes nothing; the
  // bracket lies outside and writes nothing, nor do the nodes it clips.
  corner->devBounds = {100000, 100040, 0, 40};
  plain->setDirty(SObject::kChanged);
  Spans second = redrawSpans();
  EXPECT_EQ(second, (Spans{{plain, kObject}, {corner, kScale9}, {sprite, kObject}, {list->root, kObject}}));
}

TEST_F(RenderTelemetryTest, NoSpansUnlessTheTelemetryRecordsRenderMetrics) {
  const struct {
    const char* name;
    bool active, renderMetrics;
  } cases[] = {
      {"render metrics off", true, false},
      {"telemetry inactive", false, true},
  };
  for (const auto& c : cases) {
    telemetry->active = c.active;
    telemetry->renderMetrics = c.renderMetrics;
    list->root->setDirty(SObject::kChanged);
    EXPECT_TRUE(redrawSpans().empty()) << c.name;
    EXPECT_TRUE(plain->flags & SObject::kDrawn) << c.name << ": the frame was drawn";
  }
}

TEST_F(RenderTelemetryTest, ACachedSpriteReportsItsSurfaceRedrawOrItsCompositeAlone) {
  telemetry->renderMetrics = true;
  // A cached sprite showing a red square over the plain square, holding a red square of its own.
  SObject* cached = putAt(5, red, 60, 0);
  SObject* inner = put(cached, red, 0, 0);
  const SurfaceDisplayList& l = cache(cached, CachedSurface::kRequestCache);

  // The first frame draws the surface: the sprite's span is the surface update, the square inside it is
  // drawn as an object into the surface.
  Spans first = redrawSpans();
  EXPECT_NE(std::find(first.begin(), first.end(), Spans::value_type{inner, kObject}), first.end());
  Spans ofCached;
  for (const auto& s : first)
    if (s.first == cached) ofCached.push_back(s);
  EXPECT_EQ(ofCached, (Spans{{cached, kSurface}}));
  expectSurfaceBounds(cached, l);

  // The plain square beneath changes: the surface is only composited again, without a redraw.
  plain->setDirty(SObject::kChanged);
  EXPECT_EQ(redrawSpansOf(cached), (Spans{{cached, kCachedSurface}}));
  expectSurfaceBounds(cached, l);
  EXPECT_TRUE(redrawSpansOf(inner).empty()) << "nothing inside the surface was drawn";

  // Its own square changes: the surface is redrawn.
  inner->setDirty(SObject::kChanged);
  EXPECT_EQ(redrawSpansOf(cached), (Spans{{cached, kSurface}}));
}

TEST_F(RenderTelemetryTest, EachFilterRunIsASpanNamedByTheFilterClass) {
  telemetry->renderMetrics = true;
  using Names = std::vector<std::pair<std::string, std::string>>;
  // A lone filter runs over the dirty rectangles, a chain over the whole surface: one span per filter.
  const struct {
    const char* name;
    bool colourMatrix;
    Names spans;
  } cases[] = {
      {"a blur alone", false, {{kFilter, kBlurClass}}},
      {"a blur, then a colour matrix", true, {{kFilter, kBlurClass}, {kFilter, kColorMatrixClass}}},
  };
  // Each case's node lies over a square of its own: over the plain square, and over the other square.
  SObject* beneath[] = {plain, other};
  SObject* filtered[] = {filteredSquare(5, 60, cases[0].colourMatrix),
                         filteredSquare(6, 0, cases[1].colourMatrix)};
  list->redraw();
  for (int i = 0; i < 2; i++) {
    const auto& c = cases[i];
    SObject* n = filtered[i];
    telemetry->textSpans.clear();
    n->firstChild()->setDirty(SObject::kChanged);
    EXPECT_EQ(redrawSpansOf(n), (Spans{{n, kSurface}})) << c.name;
    EXPECT_EQ(telemetry->textSpans, c.spans) << c.name;

    // A frame that only composites the surface again runs no filter.
    telemetry->textSpans.clear();
    beneath[i]->setDirty(SObject::kChanged);
    EXPECT_EQ(redrawSpansOf(n), (Spans{{n, kCachedSurface}})) << c.name;
    EXPECT_TRUE(telemetry->textSpans.empty()) << c.name;
  }
}

TEST_F(RenderTelemetryTest, SurfaceAndFilterSpansFollowTheirOwnSwitches) {
  SObject* filtered = filteredSquare(5, 60, false);
  SObject* inner = filtered->firstChild();
  list->redraw();
  // Surface spans are render spans over a node, written with render metrics; a filter run is a scoped span,
  // written whenever the telemetry is active.
  const struct {
    const char* name;
    bool active, renderMetrics;
    bool surfaceSpans, filterSpans;
  } cases[] = {
      {"telemetry inactive", false, true, false, false},
      {"render metrics", true, true, true, true},
      {"active without render metrics", true, false, false, true},
  };
  for (const auto& c : cases) {
    telemetry->active = c.active;
    telemetry->renderMetrics = c.renderMetrics;
    telemetry->textSpans.clear();
    // A change inside the surface: it is redrawn and filtered again.
    inner->setDirty(SObject::kChanged);
    EXPECT_EQ(!redrawSpansOf(filtered).empty(), c.surfaceSpans) << c.name;
    EXPECT_EQ(!telemetry->textSpans.empty(), c.filterSpans) << c.name;
    EXPECT_TRUE(inner->flags & SObject::kDrawn) << c.name << ": the frame was drawn";
  }
}

TEST_F(RenderTelemetryTest, TheChangedThisFrameMarkFollowsTheNodesOwnChanges) {
  auto marked = [](const SObject* n) { return (n->flags & SObject::kChangedThisFrame) != 0; };
  // Inactive telemetry leaves the mark alone.
  telemetry->active = false;
  list->redraw();
  for (SObject* n : {list->root, other, plain, sprite, bracket}) EXPECT_FALSE(marked(n));

  telemetry->active = true;
  SObject* all[] = {list->root, other, plain, sprite, corner, bracket, clipped};
  for (SObject* n : all) n->setDirty(SObject::kChanged);
  list->redraw();
  for (SObject* n : all) EXPECT_TRUE(marked(n));

  // The next frame only the plain square changes: the nodes the pass meets without a change of their own
  // lose the mark (the root, whose only change lies below it, and its other children).
  plain->setDirty(SObject::kChanged);
  list->redraw();
  EXPECT_TRUE(marked(plain));
  for (SObject* n : {list->root, other, sprite, bracket, clipped}) EXPECT_FALSE(marked(n));
}

}  // namespace
}  // namespace tarro::testing
