// The glyph atlas: the packer's split rule and placement order on their own, then the atlas over the software
// driver with hand-made 8-bit glyph images: what it ignores, one batched draw per page, the pixels a glyph
// draws, the merge of small pages after a layout change, and a page whose texture got no storage.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/gl/vector/glyph_atlas.h"
#include "tests/render/gl/renderer/renderer_test_world.h"
#include "text/classic/advanced/glyph_cache.h"
#include "text/classic/advanced/glyph_raster.h"

namespace coreplayer {
namespace {

using namespace host::gfx;
using textclassic::advanced::GlyphImage;
using Free = GlyphRectPacker::FreeRect;

bool sameFree(const std::vector<Free>& got, const std::vector<Free>& want) {
  if (got.size() != want.size()) return false;
  for (size_t i = 0; i < got.size(); i++)
    if (got[i].x != want[i].x || got[i].y != want[i].y || got[i].w != want[i].w || got[i].h != want[i].h)
      return false;
  return true;
}

std::string describe(const std::vector<Free>& v) {
  std::string s;
  for (const Free& f : v)
    s += "(" + std::to_string(f.x) + "," + std::to_string(f.y) + "," + std::to_string(f.w) + "," +
         std::to_string(f.h) + ") ";
  return s;
}

TEST(GlyphRectPacker, TheSplitRuleKeepsTheLargerRemainderAndLosesStripsUnderEight) {
  struct Case {
    const char* what;
    Free rect;
    int32_t w, h;
    Free after;
    std::vector<Free> freed;
  };
  const Case cases[] = {
      {"right remainder larger: the right strip goes",
       {0, 0, 300, 512, 0},
       10,
       500,
       {0, 0, 10, 512, 0},
       {{10, 0, 290, 512, 0}}},
      {"full page width with a bottom remainder of 8 or more: the bottom strip instead",
       {0, 0, 512, 512, 0},
       10,
       500,
       {0, 0, 512, 500, 0},
       {{0, 500, 512, 12, 0}}},
      {"full page width, bottom remainder under 8: the right strip",
       {0, 0, 512, 100, 0},
       10,
       95,
       {0, 0, 10, 100, 0},
       {{10, 0, 502, 100, 0}}},
      {"bottom remainder larger", {0, 0, 100, 300, 0}, 90, 20, {0, 0, 100, 20, 0}, {{0, 20, 100, 280, 0}}},
      {"a right strip of 7 is lost", {16, 16, 50, 20, 0}, 43, 20, {16, 16, 43, 20, 0}, {}},
      {"a bottom strip of 7 is lost", {0, 0, 20, 50, 0}, 20, 43, {0, 0, 20, 43, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GlyphRectPacker p;
    p.reset(512, 512);
    const std::vector<Free> whole = p.freeRects();
    Free r = c.rect;
    p.split(&r, c.w, c.h);
    EXPECT_TRUE(r.x == c.after.x && r.y == c.after.y && r.w == c.after.w && r.h == c.after.h)
        << r.x << "," << r.y << "," << r.w << "," << r.h;
    std::vector<Free> want = whole;
    want.insert(want.end(), c.freed.begin(), c.freed.end());
    EXPECT_TRUE(sameFree(p.freeRects(), want)) << describe(p.freeRects());
  }
}

TEST(GlyphRectPacker, AllocationTakesTheSmallestFittingRectangleAndGrowsTheUsedArea) {
  GlyphRectPacker p;
  GlyphPageRect a, b, c;
  ASSERT_TRUE(p.allocate(250, 250, &a));
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 0);
  // Cut twice: first the bottom strip (the remainders are equal), then the right one.
  EXPECT_TRUE(sameFree(p.freeRects(), {{0, 250, 512, 262, 0}, {250, 0, 262, 250, 0}}))
      << describe(p.freeRects());
  ASSERT_TRUE(p.allocate(250, 250, &b));
  EXPECT_EQ(b.x, 250) << "the smaller of the two that fit";
  EXPECT_EQ(b.y, 0);
  EXPECT_EQ(p.usedRight(), 500);
  EXPECT_EQ(p.usedBottom(), 250);
  // Remainders under 8 are lost: 508 wide leaves no right strip in a fresh page.
  GlyphRectPacker q;
  ASSERT_TRUE(q.allocate(508, 100, &c));
  EXPECT_TRUE(sameFree(q.freeRects(), {{0, 100, 512, 412, 0}})) << describe(q.freeRects());
  EXPECT_EQ(q.usedRight(), 508);
  EXPECT_FALSE(q.allocate(513, 1, &c));
  EXPECT_FALSE(q.allocate(1, 413, &c));
}

TEST(GlyphRectPacker, AfterKeepingInsideTheUsedAreaOnlyHolesTakeGlyphs) {
  GlyphRectPacker p;
  GlyphPageRect r;
  ASSERT_TRUE(p.allocate(100, 200, &r));  // used 100 x 200: its remainders reach the page edges
  ASSERT_TRUE(p.allocate(40, 20, &r));    // at (100, 0)
  ASSERT_TRUE(p.allocate(200, 30, &r));   // at (140, 0): the used area is now 340 wide, 200 high
  EXPECT_EQ(r.x, 140);
  EXPECT_EQ(p.usedRight(), 340);
  EXPECT_EQ(p.usedBottom(), 200);
  p.keepInsideUsedArea();
  for (const Free& f : p.freeRects()) {
    EXPECT_LT(f.x + f.w, p.usedRight());
    EXPECT_LT(f.y + f.h, p.usedBottom());
  }
  GlyphPageRect big;
  EXPECT_FALSE(p.allocate(200, 1, &big));
}

// One hand-made glyph image, owned by the test (it keeps one reference of its own).
struct TestGlyph {
  TestGlyph(uint16_t w, uint16_t h, uint8_t coverage = 0xFF)
      : image(textclassic::advanced::allocateGlyphImage(0, w, h, 0)) {
    std::fill(image->pixels, image->pixels + size_t(w) * h, coverage);
    image->refCount = 1;
  }
  ~TestGlyph() { textclassic::advanced::releaseGlyphImage(image); }
  TestGlyph(const TestGlyph&) = delete;
  TestGlyph& operator=(const TestGlyph&) = delete;
  GlyphImage* image;
};

constexpr uint32_t kBlack = 0x000000FF, kRed = 0xFF0000FF, kGreen = 0x00FF00FF;

class GlyphAtlasDraw : public testing::StagePassWorld {
 protected:
  GlyphAtlas& atlas() { return renderer->glyphAtlas(); }
  // The glyph at (x, y), at its own size or drawn `size` pixels square.
  static void add(GlyphAtlas& a, const TestGlyph& g, int32_t x, int32_t y, uint32_t argb, int32_t size = 0) {
    const int32_t dest[4] = {x, y, x + (size ? size : g.image->width), y + (size ? size : g.image->height)};
    a.addGlyph(g.image, dest, argb);
  }
  // One frame: `queue` adds glyphs, the atlas is flushed and the frame ends; the presented frame.
  template <typename F>
  CaptureFrameSink::Captured frame(F queue, int32_t* draws = nullptr) {
    begin();
    queue();
    {
      GLCallRecorder r;
      atlas().flush(renderer);
      if (draws) *draws = int32_t(r.callsNamed("glDrawElements").size());
    }
    auto f = finish();
    atlas().endFrame();
    return f;
  }
};

TEST_F(GlyphAtlasDraw, GlyphsWithoutPixelsOrLargerThanAPageAreIgnored) {
  TestGlyph wide(513, 4), high(4, 513), edge(512, 512);
  GlyphAtlas& a = atlas();
  const int32_t dest[4] = {0, 0, 4, 4};
  a.addGlyph(nullptr, dest, 0xFFFF0000);
  a.addGlyph(wide.image, dest, 0xFFFF0000);
  a.addGlyph(high.image, dest, 0xFFFF0000);
  EXPECT_EQ(a.pendingCount(), 0);
  EXPECT_EQ(a.glyphCount(), 0);
  EXPECT_EQ(wide.image->refCount, 1);
  a.addGlyph(edge.image, dest, 0xFFFF0000);
  EXPECT_EQ(a.pendingCount(), 1) << "a full page is still a glyph";
  EXPECT_EQ(edge.image->refCount, 2) << "the atlas holds a reference";
  a.reset();
  EXPECT_EQ(edge.image->refCount, 1);
}

TEST_F(GlyphAtlasDraw, OneGlyphInTwoColoursDrawsTwoQuadsOfOnePageInOneCall) {
  TestGlyph g(8, 6);
  int32_t draws = 0;
  const auto f = frame(
      [&] {
        add(atlas(), g, 4, 4, 0xFFFF0000);
        add(atlas(), g, 30, 20, 0xFF00FF00);
      },
      &draws);
  EXPECT_EQ(draws, 1);
  ASSERT_EQ(atlas().pages().size(), 1u);
  EXPECT_EQ(atlas().glyphCount(), 1);
  EXPECT_EQ(count(f, kRed), 8 * 6);
  EXPECT_EQ(count(f, kGreen), 8 * 6);
  EXPECT_EQ(f.pixel(4, 4), kRed);
  EXPECT_EQ(f.pixel(11, 9), kRed);
  EXPECT_EQ(f.pixel(12, 9), kBlack);
  EXPECT_EQ(f.pixel(30, 20), kGreen);
  EXPECT_EQ(f.pixel(37, 25), kGreen);
}

TEST_F(GlyphAtlasDraw, EachPageDrawsOnceAFlushAndCoverageScalesTheColour) {
  // Two glyphs no page holds together: two pages, two draw calls, the larger placed first.
  TestGlyph big(400, 400, 0x80), other(300, 300, 0x80), small(10, 10);
  renderer->setGlyphBlendMode(nullptr, 1);  // normal: the two half-covered glyphs blend over each other
  int32_t draws = 0;
  const auto f = frame(
      [&] {
        add(atlas(), small, 50, 30, 0xFFFF0000);
        add(atlas(), other, 0, 0, 0xFF00FF00, 20);
        add(atlas(), big, 0, 0, 0xFF00FF00, 20);
      },
      &draws);
  EXPECT_EQ(draws, 2);
  ASSERT_EQ(atlas().pages().size(), 2u);
  EXPECT_EQ(atlas().pages().back()->glyphs().front()->image, big.image) << "the first page holds the largest";
  EXPECT_EQ(f.pixel(55, 35), kRed);
  const uint32_t half = f.pixel(10, 10);
  EXPECT_EQ(half >> 24, 0u);
  EXPECT_NEAR(int(half >> 16 & 0xFF), 0xBF, 2) << "half coverage twice over black";
}

TEST_F(GlyphAtlasDraw, SmallPagesMergeAfterALayoutChangeAndDrawTheSamePixels) {
  TestGlyph a(250, 20), b(30, 250);
  auto both = [&] {
    add(atlas(), a, 2, 2, 0xFFFF0000);
    add(atlas(), b, 20, 10, 0xFF00FF00);
  };
  frame([&] { add(atlas(), a, 2, 2, 0xFFFF0000); });
  ASSERT_EQ(atlas().pages().size(), 1u);
  // The first page only places inside the area it used: b takes a second page.
  int32_t draws = 0;
  const auto twoPages = frame(both, &draws);
  EXPECT_EQ(draws, 2);
  EXPECT_EQ(atlas().pages().size(), 1u) << "merged at the end of the frame";
  const auto merged = frame(both, &draws);
  EXPECT_EQ(draws, 1);
  ASSERT_EQ(atlas().pages().size(), 1u);
  EXPECT_EQ(atlas().glyphCount(), 2);
  EXPECT_EQ(merged.rgba, twoPages.rgba);
  EXPECT_FALSE(atlas().layoutChanged());
}

TEST_F(GlyphAtlasDraw, APageDrawnThisFrameKeepsItsGlyphsOutOfAMerge) {
  // Frame 1 makes the page of `low`; frame 2 draws only `high`, on a new page. After sorting by used
  // height the lower page is the merge target: when that is the page just drawn, every glyph is dropped.
  struct Case {
    uint16_t firstHeight, secondHeight;
    int32_t glyphsAfter;
  };
  for (const Case& c : {Case{20, 40, 2}, Case{40, 20, 0}}) {
    SCOPED_TRACE(c.firstHeight);
    atlas().reset();
    TestGlyph first(30, c.firstHeight), second(60, c.secondHeight);
    frame([&] { add(atlas(), first, 0, 0, 0xFFFF0000); });
    frame([&] { add(atlas(), second, 0, 0, 0xFFFF0000); });
    EXPECT_EQ(atlas().pages().size(), 1u);
    EXPECT_EQ(atlas().glyphCount(), c.glyphsAfter);
    EXPECT_EQ(second.image->refCount, c.glyphsAfter ? 2 : 1);
    // Either way both draw again, from one page.
    int32_t draws = 0;
    const auto f = frame(
        [&] {
          add(atlas(), first, 0, 0, 0xFFFF0000);
          add(atlas(), second, 0, 30, 0xFF00FF00);
        },
        &draws);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(f.pixel(5, 5), kRed);
    EXPECT_EQ(f.pixel(5, 35), kGreen);
  }
}

TEST_F(GlyphAtlasDraw, APageWhoseTextureGetsNoStorageDrawsAgainOnALaterFlush) {
  TestGlyph g(8, 8);
  begin();
  add(atlas(), g, 4, 4, 0xFFFF0000);
  {
    GLCallRecorder noGL(false);  // no texture names are made
    atlas().flush(renderer);
    EXPECT_TRUE(noGL.callsNamed("glDrawElements").empty());
  }
  ASSERT_EQ(atlas().pages().size(), 1u);
  EXPECT_EQ(atlas().pages()[0]->texture(), nullptr) << "released";
  EXPECT_EQ(atlas().pages()[0]->quadCount(), 0);
  EXPECT_EQ(count(finish(), kRed), 0);
  atlas().endFrame();
  const auto f = frame([&] { add(atlas(), g, 4, 4, 0xFFFF0000); });
  EXPECT_EQ(count(f, kRed), 64);
  EXPECT_EQ(f.pixel(4, 4), kRed);
}

TEST_F(GlyphAtlasDraw, GlyphsThatChangeEveryFrameKeepTheAtlasBounded) {
  // Each frame a new glyph image too large to share a page (text scaling, say): the atlas never keeps more
  // than its limit of pages, and the images it let go are released.
  std::vector<std::unique_ptr<TestGlyph>> glyphs;
  for (size_t i = 0; i < 2 * GlyphAtlas::kMaxPages + 3; i++) {
    glyphs.push_back(std::make_unique<TestGlyph>(300, 300));
    const auto f = frame([&] { add(atlas(), *glyphs.back(), 0, 0, 0xFFFF0000, 10); });
    EXPECT_EQ(count(f, kRed), 100) << i;
    EXPECT_LE(atlas().pages().size(), GlyphAtlas::kMaxPages) << i;
  }
  int32_t held = 0;
  for (const auto& g : glyphs) held += g->image->refCount - 1;
  EXPECT_EQ(held, atlas().glyphCount());
  EXPECT_LE(size_t(held), GlyphAtlas::kMaxPages);
  EXPECT_EQ(glyphs.front()->image->refCount, 1);
}

TEST_F(GlyphAtlasDraw, ReleasingTheRendererResourcesEmptiesTheAtlas) {
  TestGlyph g(8, 8);
  frame([&] { add(atlas(), g, 4, 4, 0xFFFF0000); });
  EXPECT_EQ(g.image->refCount, 2);
  renderer->releaseGLResources();
  EXPECT_TRUE(atlas().pages().empty());
  EXPECT_EQ(g.image->refCount, 1);
  EXPECT_EQ(count(frame([&] { add(atlas(), g, 4, 4, 0xFFFF0000); }), kRed), 64);
}

}  // namespace
}  // namespace coreplayer
