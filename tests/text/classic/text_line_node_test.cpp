// The text-line node over a scripted line (a stand-in for the text engine's line, which plays back a
// walk): the glyph walk's modes, batches and rotations, the node's bounds and the memory it counts.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

#include "tests/player/core/playing_movie.h"
#include "text/classic/device/text_line_node.h"
#include "text/classic/player_text_fields.h"
#include "text/engine/fontengine/face/font_face.h"

namespace textclassic {
namespace {

using coreplayer::SRECT;

// A line whose walk is a list of steps against the walker.
class ScriptedLine final : public TextLineSource {
 public:
  SRECT inkBounds() const override { return ink; }
  SRECT logicalBounds() const override { return logical; }
  bool renderingModeFlag() const override { return false; }
  bool unifiedGlyphDrawing() const override { return false; }
  int32_t deviceGlyphCount() const override { return deviceGlyphs; }
  int32_t embeddedGlyphCount() const override { return embeddedGlyphs; }
  int32_t rotation() const override { return lineRotation; }
  void walk(TextLineWalker& w) override {
    for (auto& step : steps) step(w);
  }
  // A glyph of `face` at pen offset (x, y) with the glyph's rotation code.
  void glyph(const TextLineFace* face, uint32_t id, int32_t x, int32_t y, int32_t rotation = 0,
             uint32_t color = 0xFF000000) {
    if (face->deviceFont)
      deviceGlyphs++;
    else
      embeddedGlyphs++;
    steps.push_back([=](TextLineWalker& w) {
      const uint32_t style[2] = {0, 0};
      w.glyph(*face, id, 24 * 2048, color, style, x, y, rotation);
    });
  }
  SRECT ink{0, 2000, -400, 100};
  SRECT logical{0, 2100, -480, 120};
  int32_t deviceGlyphs = 0, embeddedGlyphs = 0, lineRotation = 0;
  std::vector<std::function<void(TextLineWalker&)>> steps;
};

struct Drawn {
  TextLineFace face;
  int32_t rotation;
  bool allocated;
  std::vector<TextLineBatch::Entry> entries;
};

std::vector<Drawn> walk(ScriptedLine& line, int32_t mode, int32_t x = 0, int32_t y = 0) {
  std::vector<Drawn> out;
  walkLineGlyphs(line, mode, x, y, [&](const TextLineBatch& b) {
    out.push_back({b.face, b.drawnRotation(), b.allocated, {b.entries, b.entries + b.count}});
  });
  return out;
}

// Faces told apart by address (empty records: the walk never reads them, and the direct path's drawing finds
// no engine font in them).
fontengine::FontFace kDeviceFace{}, kEmbeddedFace{};
const TextLineFace device{reinterpret_cast<fontengine::FontFace*>(&kDeviceFace), true, false};
const TextLineFace embedded{reinterpret_cast<fontengine::FontFace*>(&kEmbeddedFace), false, false};

TEST(TextLineWalkTest, ModesTakeDeviceEmbeddedOrAllGlyphsInBatchesOfOneKey) {
  ScriptedLine line;
  line.glyph(&device, 1, 0, 0);
  line.glyph(&device, 2, 100, 0);
  line.glyph(&embedded, 3, 200, 0);
  line.glyph(&device, 4, 300, 0, 0, 0xFFFF0000);  // another colour: another batch
  std::vector<Drawn> d = walk(line, kWalkDeviceGlyphs);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].entries.size(), 2u);
  EXPECT_EQ(d[1].entries[0].glyphId, 4u);
  std::vector<Drawn> e = walk(line, kWalkEmbeddedGlyphs, 1000, 50);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].entries[0].glyphId, 3u);
  EXPECT_EQ(e[0].entries[0].x, 1200);  // the pen plus the offset
  EXPECT_EQ(e[0].entries[0].y, 50);
  std::vector<Drawn> all = walk(line, kWalkAllGlyphs);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].entries.size() + all[1].entries.size() + all[2].entries.size(), 4u);
  // Nothing to walk: nothing drawn.
  ScriptedLine empty;
  EXPECT_TRUE(walk(empty, kWalkAllGlyphs).empty());
  EXPECT_FALSE(d[0].allocated);
}

TEST(TextLineWalkTest, AWalkOfMoreThanFiftyGlyphsBatchesFromAnAllocatedBuffer) {
  ScriptedLine line;
  for (uint32_t i = 0; i < 51; i++) line.glyph(&embedded, i, int32_t(i) * 100, 0);
  std::vector<Drawn> d = walk(line, kWalkEmbeddedGlyphs);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(d[0].allocated);
  ASSERT_EQ(d[0].entries.size(), 51u);
  EXPECT_EQ(d[0].entries[50].x, 5000);
  // Fifty fit in the walk itself.
  ScriptedLine fifty;
  for (uint32_t i = 0; i < 50; i++) fifty.glyph(&embedded, i, 0, 0);
  d = walk(fifty, kWalkEmbeddedGlyphs);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_FALSE(d[0].allocated);
  EXPECT_EQ(d[0].entries.size(), 50u);
}

TEST(TextLineWalkTest, RunsTurnTheirOffsetsAndRotationAndGiveThemBack) {
  ScriptedLine line;
  line.lineRotation = 3;
  // A glyph of rotation 1 in a walk of rotation 3 is drawn unrotated.
  line.glyph(&embedded, 1, 10, 20, 1);
  line.steps.push_back([](TextLineWalker& w) { w.runStart(100, 0, 1, 0, 0); });
  line.glyph(&embedded, 2, 10, 20, 1);
  line.steps.push_back([](TextLineWalker& w) { w.runEnd(); });
  line.glyph(&embedded, 3, 10, 20, 1);
  std::vector<Drawn> d = walk(line, kWalkEmbeddedGlyphs);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].rotation, 0);
  // Rotation 3 turns (10, 20) into (20, -10).
  EXPECT_EQ(d[0].entries[0].x, 20);
  EXPECT_EQ(d[0].entries[0].y, -10);
  // Inside the run the pen moved by (100, 0) turned by 3, i.e. (0, -100), and the walk turned to 0.
  EXPECT_EQ(d[1].rotation, 1);
  EXPECT_EQ(d[1].entries[0].x, 10);
  EXPECT_EQ(d[1].entries[0].y, -100 + 20);
  // After the run the pen and the rotation came back.
  EXPECT_EQ(d[2].rotation, 0);
  EXPECT_EQ(d[2].entries[0].x, 20);
  EXPECT_EQ(d[2].entries[0].y, -10);
  int32_t x, y;
  for (auto [r, wx, wy] : {std::tuple{0, 3, 4}, {1, -4, 3}, {2, -3, -4}, {3, 4, -3}}) {
    rotateOffset(r, 3, 4, &x, &y);
    EXPECT_EQ(x, wx) << r;
    EXPECT_EQ(y, wy) << r;
  }
}

TEST(TextLineNodeTest, BoundsAreTheLinesInkAndMemoryCountsTheCanvasAndExtras) {
  tarro::testing::PlayingMovie movie;
  installClassicText(movie.ownParts);
  ASSERT_TRUE(movie.start());
  ScriptedLine line;
  TextLineNode* node = TextLineNode::create(movie.p->gc, &line);
  SRECT b;
  node->getCharacterBounds(false, &b);
  EXPECT_EQ(b, line.ink);
  node->getBounds(coreplayer::MATRIX::translation(100, 10), &b);
  EXPECT_EQ(b, (SRECT{100, 2100, -390, 110}));
  EXPECT_EQ(node->logicalBounds(), line.logical);
  EXPECT_TRUE(node->flags & coreplayer::SObject::kVisible);
  const size_t bare = node->memoryUsed();
  EXPECT_GE(bare, sizeof(TextLineNode));
  node->canvasWidth = 30;
  node->canvasHeight = 7;
  node->drawerBytes = 16;
  node->fillNodeBytes = 24;
  node->edgeStoreBytes = 256;
  EXPECT_EQ(node->memoryUsed(), bare + 30 * 7 * 4 + 16 + 24 + 256);
}

}  // namespace
}  // namespace textclassic

#include "tests/player/core/display_list_fixture.h"

namespace textclassic {
namespace {

// While telemetry records, the walk reports a drawn line node with the text metric and its device bounds.
class TextLineTelemetryTest : public tarro::testing::DisplayListFixture {
 protected:
  TextLineTelemetryTest() : DisplayListFixture(100, 60) {}
  void SetUp() override {
    world.parts.telemetryConfig.host.assignCString("127.0.0.1");
    DisplayListFixture::SetUp();
    telemetry = static_cast<tarro::testing::RecordingTelemetryConnection*>(p->telemetryObject());
    ASSERT_NE(telemetry, nullptr);
  }
  tarro::testing::RecordingTelemetryConnection* telemetry = nullptr;
};

TEST_F(TextLineTelemetryTest, ADrawnLineReportsOneTextSpanWithItsDeviceBounds) {
  list->root = put(nullptr, nullptr, 0, 0);
  ScriptedLine line;
  line.glyph(&embedded, 1, 0, 0);
  TextLineNode* node = TextLineNode::create(world.gc.get(), &line);
  nodes[used++] = node;
  node->setMatrix(coreplayer::MATRIX::translation(20, 40));
  list->root->linkChild(node);
  node->setDirty(coreplayer::SObject::kChanged);
  telemetry->renderMetrics = true;
  telemetry->nodeSpans.clear();
  list->redraw();
  size_t spans = 0;
  for (const auto& s : telemetry->nodeSpans) {
    if (s.node != node) continue;
    spans++;
    EXPECT_EQ(s.metric, ".rend.update.object.text");
    EXPECT_EQ(s.bounds.xmin, node->devBounds.xmin);
    EXPECT_EQ(s.bounds.ymax, node->devBounds.ymax);
  }
  EXPECT_EQ(spans, 1u);
  EXPECT_FALSE(node->devBounds.isEmpty());
  // The direct path walked the line's one embedded-font batch.
  EXPECT_EQ(node->directBatches, 1u);
  list->root->unlinkChild(node);
}

}  // namespace
}  // namespace textclassic
