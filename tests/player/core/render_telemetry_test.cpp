// Render telemetry of the display list, through the player's display list and rasteriser: the spans the
// render walk writes for the nodes it drew (their metric, the node, its device bounds and its start on the
// telemetry clock), and the changed-this-frame mark the invalidation pass leaves on the nodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/core/display_list_fixture.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

constexpr const char* kObject = ".rend.update.object";
constexpr const char* kScale9 = ".rend.update.object.scale9";
constexpr const char* kClipBracket = ".rend.update.object.clipbracket";

// On a 100 x 60 pixel stage: a root holding red squares at (0, 0) and (60, 0), a sprite
// at (60, 0) with a scale-9 grid over its red square, and a clip bracket at (0, 60) (a red square clipping
// a blue one).
class RenderTelemetryTest : public DisplayListFixture {
 protected:
  RenderTelemetryTest() : DisplayListFixture(100, 60) {}
  void SetUp() override {
    world.parts.telemetryConfig.enabled = true;
    world.parts.telemetryConfig.host = "127.0.0.1";
    DisplayListFixture::SetUp();
    telemetry = static_cast<RecordingTelemetryConnection*>(p->telemetryObject());
    ASSERT_NE(telemetry, nullptr);
    CharacterDef* red =
        characters.define(p->rootMovie(), 1, kShapeChar, 2, coreplayer::testing::squareShape(40));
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

  RecordingTelemetryConnection* telemetry = nullptr;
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
