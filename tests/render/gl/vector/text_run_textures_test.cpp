// The run texture cache over the software driver with a counting font source that paints a box a run: runs
// drawn again come from their textures, runs larger than the canvas key on their clip origin, the pixel total
// stays within the canvas's area, the key text follows the content version, and entries whose textures went
// with the GL resources are rasterised again.
#include <gtest/gtest.h>

#include <string>

#include "render/gl/vector/text_run_textures.h"
#include "render/soft/surface_canvas.h"
#include "tests/render/gl/renderer/renderer_test_world.h"

namespace coreplayer {
namespace {

using namespace host::gfx;

TEST(TextRunKeyText, EightBitBelowVersionSixAndNeverTwoRunsAlike) {
  const uint16_t ab[] = {'A', 'B'}, latin[] = {0x81, 0x40}, dbcs[] = {0x8140}, clash[] = {0x4142};
  std::string s;
  EXPECT_FALSE(textRunKeyText(ab, 2, 5, &s));
  EXPECT_EQ(s, "AB");
  EXPECT_FALSE(textRunKeyText(latin, 2, 5, &s));
  EXPECT_EQ(s, std::string("\x81\x40"));
  EXPECT_TRUE(textRunKeyText(ab, 2, 6, &s));
  EXPECT_EQ(s, std::string("A\0B\0", 4));
  // A double-byte character keys on UTF-16, so it never equals the two single-byte characters of its bytes.
  EXPECT_TRUE(textRunKeyText(dbcs, 1, 5, &s));
  EXPECT_EQ(s, std::string("\x40\x81", 2));
  EXPECT_TRUE(textRunKeyText(clash, 1, 5, &s));
  EXPECT_EQ(s, std::string("\x42\x41", 2));
}

// Each character advances 6 pixels; ascent 8, descent 2. A run paints from its ascent to its descent over
// its advance, so it shows at x .. x + 6n, y - 8 .. y + 2.
class BoxFontSource final : public TextRunFontSource {
 public:
  void fontMetrics(const TextRunFont& font, int32_t* first, int32_t* second) override {
    *first = font.height;
    *second = 0;
  }
  void measureRun(const TextRunFont&, const uint16_t*, int32_t count, int32_t* advance, int32_t* ascent,
                  int32_t* descent) override {
    *advance = 6 * count;
    *ascent = 8;
    *descent = 2;
  }
  void renderRun(const TextRunFont&, const uint16_t*, int32_t count, Canvas* canvas, int32_t x,
                 int32_t y) override {
    rendered++;
    for (int32_t r = std::max(0, y - 8); r < std::min(canvas->height(), y + 2); r++)
      for (int32_t c = std::max(0, x); c < std::min(canvas->width(), x + 6 * count); c++)
        std::memset(canvas->row(r) + 4 * c, 0xFF, 4);
  }
  int rendered = 0;
};

class FieldOwner final : public TextRunOwner {
 public:
  int32_t contentScale() const override { return 0x10000; }
  int32_t contentVersion() const override { return version; }
  int32_t version = 10;
};

constexpr uint32_t kBlack = 0x000000FF, kRed = 0xFF0000FF;

class RunTextures : public testing::StagePassWorld {
 protected:
  void SetUp() override {
    StagePassWorld::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    renderer->setGlyphBlendMode(nullptr, 1);
    cache = std::make_unique<TextRunTextureCache>(&source, &owner, renderer);
  }
  void TearDown() override {
    cache.reset();
    StagePassWorld::TearDown();
  }
  // One frame drawing `text` at (x, y) in red.
  CaptureFrameSink::Captured frame(const std::u16string& text, int32_t x, int32_t y, Canvas* on = nullptr) {
    begin();
    draw(text, x, y, on);
    return finish();
  }
  void draw(const std::u16string& text, int32_t x, int32_t y, Canvas* on = nullptr) {
    cache->drawRun(on ? on : &canvas, x, y, reinterpret_cast<const uint16_t*>(text.data()),
                   int32_t(text.size()), font, 0xFFFF0000, SRECT{0, 64, 0, 48});
  }
  // Red exactly over x0 .. x1, y0 .. y1.
  static void expectBox(const CaptureFrameSink::Captured& f, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    EXPECT_EQ(count(f, kRed), (x1 - x0) * (y1 - y0));
    EXPECT_EQ(f.pixel(x0, y0), kRed);
    EXPECT_EQ(f.pixel(x1 - 1, y1 - 1), kRed);
    if (x0 > 0) EXPECT_EQ(f.pixel(x0 - 1, y0), kBlack);
    if (y1 < 48) EXPECT_EQ(f.pixel(x0, y1), kBlack);
  }

  BoxFontSource source;
  FieldOwner owner;
  TextRunFont font{"_sans", u"_sans", 0, 12};
  MemoryCanvas canvas{64, 40, kPixelArgb32};
  std::unique_ptr<TextRunTextureCache> cache;
};

TEST_F(RunTextures, AnUnchangedRunIsRasterisedOnceOnEitherRowOrder) {
  MemoryCanvas bottomUp(64, 40, kPixelArgb32, true);
  for (Canvas* c : {static_cast<Canvas*>(&canvas), static_cast<Canvas*>(&bottomUp)}) {
    SCOPED_TRACE(c->isBottomUp());
    cache->releaseAll();
    source.rendered = 0;
    expectBox(frame(u"abc", 10, 20, c), 10, 28, 12, 22);
    expectBox(frame(u"abc", 10, 20, c), 10, 28, 12, 22);
    expectBox(frame(u"abc", 30, 10, c), 30, 48, 2, 12);
    EXPECT_EQ(source.rendered, 1);
    EXPECT_EQ(cache->entryCount(), 1);
  }
  // Another font is another key.
  font.style = 2;
  frame(u"abc", 10, 20);
  EXPECT_EQ(source.rendered, 2);
}

TEST_F(RunTextures, ARunLargerThanTheCanvasKeysOnItsClipOrigin) {
  MemoryCanvas small(32, 24, kPixelArgb32);
  const std::u16string run = u"0123456789";  // 62 pixels wide
  expectBox(frame(run, 4, 10, &small), 4, 36, 2, 12);
  ASSERT_EQ(cache->entryCount(), 1);
  const TextRunTexture* e = cache->newest();
  EXPECT_TRUE(e->clipped);
  EXPECT_EQ(e->clipX, 4);
  EXPECT_EQ(e->clipY, 0) << "moved to non-negative coordinates";
  EXPECT_EQ(e->width, 32);
  frame(run, 4, 10, &small);
  EXPECT_EQ(source.rendered, 1);
  frame(run, 6, 10, &small);
  EXPECT_EQ(source.rendered, 2) << "another clip origin";
  EXPECT_EQ(cache->entryCount(), 1) << "the entry of the old origin was released";
}

TEST_F(RunTextures, TheOldestEntriesGoOnceThePixelTotalPassesTheCanvasArea) {
  // Every one-character run is 8 x 18 = 144 pixels; the canvas holds 2560: 17 entries.
  begin();
  for (char16_t c = u'a'; c < u'a' + 18; c++) draw(std::u16string(1, c), 0, 10);
  finish();
  EXPECT_EQ(cache->entryCount(), 17);
  EXPECT_EQ(cache->pixelTotal(), 17 * 144);
  EXPECT_EQ(cache->oldest()->text, std::string("b\0", 2));
  EXPECT_EQ(cache->newest()->text, std::string("r\0", 2));
}

TEST_F(RunTextures, TheKeyTextFollowsTheContentVersion) {
  owner.version = 5;
  frame(u"AB", 0, 10);
  EXPECT_FALSE(cache->newest()->wide);
  frame(std::u16string(1, u'\x4142'), 0, 10);
  EXPECT_EQ(source.rendered, 2) << "not the run \"AB\"";
  frame(u"AB", 0, 10);
  EXPECT_EQ(source.rendered, 2);
  owner.version = 6;
  frame(u"AB", 0, 10);
  EXPECT_EQ(source.rendered, 3) << "another font key and UTF-16 text";
  EXPECT_TRUE(cache->newest()->wide);
}

TEST_F(RunTextures, EntriesAreRebuiltAfterTheGLResourcesWent) {
  frame(u"abc", 10, 20);
  renderer->releaseGLResources();
  EXPECT_EQ(cache->entryCount(), 0);
  EXPECT_EQ(cache->pixelTotal(), 0);
  expectBox(frame(u"abc", 10, 20), 10, 28, 12, 22);
  EXPECT_EQ(source.rendered, 2);
}

TEST_F(RunTextures, TheClipCutsTheDrawnPartFromTheSameTexture) {
  frame(u"abc", 10, 20);
  begin();
  cache->drawRun(&canvas, 10, 20, reinterpret_cast<const uint16_t*>(u"abc"), 3, font, 0xFFFF0000,
                 SRECT{14, 64, 0, 21});
  expectBox(finish(), 14, 28, 12, 21);
  EXPECT_EQ(source.rendered, 1);
}

TEST_F(RunTextures, DestroyingTheRendererListOfCachesUnregistersEveryEntry) {
  auto* second = new TextRunTextureCache(&source, &owner, renderer);
  auto* first = new TextRunTextureCache(&source, &owner, renderer);
  first->nextCache = second;
  second->previousCache = first;
  begin();
  first->drawRun(&canvas, 0, 10, reinterpret_cast<const uint16_t*>(u"a"), 1, font, 0xFFFF0000,
                 SRECT{0, 64, 0, 48});
  second->drawRun(&canvas, 0, 30, reinterpret_cast<const uint16_t*>(u"b"), 1, font, 0xFFFF0000,
                  SRECT{0, 64, 0, 48});
  finish();
  const GLTextureSource* a = first->newest();
  const GLTextureSource* b = second->newest();
  EXPECT_TRUE(renderer->isTextureOwnerRegistered(const_cast<GLTextureSource*>(a)));
  destroyTextRunTextureCaches(first);
  EXPECT_FALSE(renderer->isTextureOwnerRegistered(const_cast<GLTextureSource*>(a)));
  EXPECT_FALSE(renderer->isTextureOwnerRegistered(const_cast<GLTextureSource*>(b)));
}

TEST_F(RunTextures, NothingIsDrawnOnA16BitCanvasOrOutsideTheClip) {
  MemoryCanvas rgb555(64, 40, kPixelRgb555);
  EXPECT_EQ(count(frame(u"abc", 10, 20, &rgb555), kRed), 0);
  begin();
  cache->drawRun(&canvas, 10, 20, reinterpret_cast<const uint16_t*>(u"abc"), 3, font, 0xFFFF0000,
                 SRECT{40, 64, 0, 48});
  EXPECT_EQ(count(finish(), kRed), 0);
  EXPECT_EQ(source.rendered, 0);
}

}  // namespace
}  // namespace coreplayer
