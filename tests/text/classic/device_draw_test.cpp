// Device text drawing on a bitmap context: the y flip and half-pixel offset of lines, opaque rectangles, the
// colour transform by render mode, sub-area canvases, the clip scope, engine glyph runs turned by the line
// rotation, and device text in pixels. Calls are checked on the context's recording and in its memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/gfx/bitmap_context.h"
#include "platform/host/gfx/cg_font.h"
#include "tests/text/classic/text_fixture.h"
#include "text/classic/device/cg_text_device.h"

namespace textclassic::testing {
namespace {

namespace cg = host::gfx;
using coreplayer::MATRIX;

struct Surface {
  std::vector<uint32_t> pixels;
  cg::CGColorSpaceRef space = cg::CGColorSpaceCreateDeviceRGB();
  cg::CGContextRef context;
  std::vector<std::string> log;
  explicit Surface(int width = 100, int height = 100)
      : pixels(static_cast<size_t>(width) * height, 0xFFFFFFFF) {
    context = cg::CGBitmapContextCreate(pixels.data(), width, height, 8, width * 4, space,
                                        cg::kCGImageAlphaPremultipliedFirst | cg::kCGBitmapByteOrder32Little);
    cg::CGContextSetRecorder(context, &log);
  }
  ~Surface() {
    cg::CGContextRelease(context);
    cg::CGColorSpaceRelease(space);
  }
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * 100 + x]; }
  bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

// A 100 x 100 canvas in memory that notes its first lock (with the locked rectangle) and its last unlock
// in a log when given one.
class LoggingCanvas : public coreplayer::Canvas {
 public:
  explicit LoggingCanvas(std::vector<std::string>* log, uint32_t format = coreplayer::kPixelArgb32)
      : Canvas(nullptr, 100, 100, format, 0), log_(log) {
    const int32_t rowBytes = 100 * coreplayer::bytesPerPixel(format);
    pixels_.assign(static_cast<size_t>(rowBytes) * 100, 0);
    setPixels(pixels_.data());
    setRowBytes(rowBytes);
    setPixelEnd(pixels_.data() + pixels_.size());
  }
  bool hasStorage() const override { return true; }
  bool onLock() override {
    const coreplayer::PixelRect& r = lockRect();
    if (log_)
      log_->push_back("lock " + std::to_string(r.xmin) + " " + std::to_string(r.xmax) + " " +
                      std::to_string(r.ymin) + " " + std::to_string(r.ymax));
    return true;
  }
  void onUnlock(bool) override {
    if (log_) log_->push_back("unlock");
  }
  uint16_t& at16(int x, int y) { return reinterpret_cast<uint16_t*>(pixels_.data())[y * 100 + x]; }

 private:
  std::vector<uint8_t> pixels_;
  std::vector<std::string>* log_;
};

class DeviceDrawTest : public TextTest {
 protected:
  void SetUp() override {
    if (!host::cg::Font::systemFont()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  }
  RichEdit* deviceField() {
    RichEdit* r = RichEdit::create(env_.gc(), &host, nullptr, 10, RichEdit::kMultiline,
                                   std::make_unique<CGTextDevice>(&cache));
    keep(r);
    r->charFormat.setSize(-280);
    r->charFormat.setFace("_sans", "_sans");
    r->setBounds({0, 2000, 0, 2000});
    r->updateTextMatrix(MATRIX::scale(3277, 3277));
    return r;
  }
  // The engine face a device field's format selects (null without one).
  fontengine::FontFace* engineFace() {
    DeviceTextCanvas probe{nullptr, 100, 100};
    CGTextDevice* device = start(deviceField(), &probe);
    fontengine::FontFace* face = device->engineFont();
    device->end();
    return face;
  }
  CGTextDevice* start(RichEdit* r, DeviceTextCanvas* canvas) {
    auto* device = static_cast<CGTextDevice*>(r->device.get());
    device->begin(canvas);
    device->selectFormat(&r->charFormat, 10);
    return device;
  }
  CTFontCache cache;
};

TEST_F(DeviceDrawTest, LinesFlipAndLandOnTheirPixelRow) {
  Surface surface;
  DeviceTextCanvas canvas{surface.context, 100, 100};
  RichEdit* r = deviceField();
  CGTextDevice* device = start(r, &canvas);
  device->drawLine(10, 10, 20, 10, 0xFF000000, false);
  device->end();
  EXPECT_TRUE(surface.logged("line 10.5 89.5 20.5 89.5"));
  EXPECT_EQ(surface.at(15, 10) & 0xFFFFFF, 0u);
  EXPECT_EQ(surface.at(15, 9), 0xFFFFFFFFu);
  EXPECT_EQ(surface.at(15, 11), 0xFFFFFFFFu);
  EXPECT_EQ(surface.at(25, 10), 0xFFFFFFFFu);
}

TEST_F(DeviceDrawTest, RectanglesFillOpaqueAndSubAreasMapThroughTheirOrigin) {
  Surface surface;
  DeviceTextCanvas canvas{surface.context, 100, 100};
  RichEdit* r = deviceField();
  CGTextDevice* device = start(r, &canvas);
  device->fillDeviceRect(10, 10, 20, 20, 0x80FF0000);  // half-transparent red
  device->end();
  EXPECT_TRUE(surface.logged("fill colour 1.000 0.000 0.000 1.000"));
  EXPECT_TRUE(surface.logged("fill rect 10 80 10 10"));
  EXPECT_EQ(surface.at(15, 15), 0xFFFF0000u);

  Surface sub;
  DeviceTextCanvas area{sub.context, 100, 50, 5, 5};  // a sub-area of height 50 at (5, 5)
  device = start(r, &area);
  device->fillDeviceRect(10, 10, 20, 20, 0xFF0000FF);
  device->end();
  EXPECT_TRUE(sub.logged("fill rect 5 35 10 10"));
}

TEST_F(DeviceDrawTest, GpuRenderModeKeepsTheTextColourButNotTheLineColour) {
  RichEdit* r = deviceField();
  r->colorTransform.redAdd = 255;  // black becomes red
  r->colorTransform.updateFlags();
  const std::u16string text = u"Hi";
  for (bool gpu : {false, true}) {
    Surface surface;
    DeviceTextCanvas canvas{surface.context, 100, 100, 0, 0, gpu};
    CGTextDevice* device = start(r, &canvas);
    device->drawDeviceText(reinterpret_cast<const uint16_t*>(text.data()), 2, 0xFF000000, 10, 10, 50);
    device->drawLine(10, 60, 30, 60, 0xFF000000, false);
    device->end();
    EXPECT_EQ(surface.logged("fill colour 0.000 0.000 0.000 1.000"), gpu) << gpu;
    EXPECT_EQ(surface.logged("fill colour 1.000 0.000 0.000 1.000"), !gpu) << gpu;
    EXPECT_TRUE(surface.logged("stroke colour 1.000 0.000 0.000 1.000")) << gpu;
    EXPECT_TRUE(surface.logged("translate 10 50")) << gpu;
    EXPECT_TRUE(surface.logged("font DejaVuSans")) << gpu;
    EXPECT_TRUE(surface.logged("font size 14")) << gpu;
  }
}

TEST_F(DeviceDrawTest, DeviceTextReachesThePixels) {
  Surface surface;
  DeviceTextCanvas canvas{surface.context, 100, 100};
  RichEdit* r = deviceField();
  CGTextDevice* device = start(r, &canvas);
  const std::u16string text = u"HH";
  device->drawDeviceText(reinterpret_cast<const uint16_t*>(text.data()), 2, 0xFF000000, 10, 10, 30);
  device->end();
  int dark = 0;
  for (int y = 15; y < 31; ++y) {
    for (int x = 10; x < 30; ++x) dark += (surface.at(x, y) & 0xFF) < 0x80;
  }
  EXPECT_GT(dark, 20);
  int above = 0;
  for (int x = 0; x < 100; ++x) above += surface.at(x, 5) != 0xFFFFFFFFu;
  EXPECT_EQ(above, 0);
}

TEST_F(DeviceDrawTest, TheClipScopeRestoresWhatItSaved) {
  Surface surface;
  DeviceTextCanvas canvas{surface.context, 100, 100};
  {
    const coreplayer::SRECT r{10, 20, 30, 60};
    CanvasClipScope scope(canvas, &r);
    cg::CGContextSetRGBFillColor(surface.context, 0, 0, 1, 1);
    cg::CGContextFillRect(surface.context, {{0, 0}, {100, 100}});
  }
  EXPECT_EQ(surface.log.front(), "save");
  EXPECT_TRUE(surface.logged("clip 10 40 10 30"));
  EXPECT_EQ(surface.log.back(), "restore");
  EXPECT_EQ(surface.at(15, 50), 0xFF0000FFu);  // inside the clip
  EXPECT_EQ(surface.at(50, 50), 0xFFFFFFFFu);  // outside
  { CanvasClipScope whole(canvas, nullptr); }
  EXPECT_TRUE(surface.logged("clip 0 0 100 100"));
}

TEST_F(DeviceDrawTest, AGlyphRunTurnedAQuarterDrawsAtTurnedPositions) {
  fontengine::FontFace* face = engineFace();
  ASSERT_NE(face, nullptr);
  Surface surface;
  DeviceTextCanvas canvas{surface.context, 100, 100};
  GlyphPlacement placement;
  placement.a = placement.d = 1.0 / 20;  // twips to pixels at render scale 1; the translation in pixels
  placement.tx = 20;
  placement.ty = 50;
  EngineGlyphRun run{face, 12 * 2048, 0xFF000000, 0};
  const uint16_t glyphs[] = {36, 37};
  const int32_t positions[] = {0, 0, 1024, 2048};
  CGTextDevice::drawGlyphRun(canvas, {}, placement, run, 1, 2, glyphs, positions);
  EXPECT_TRUE(surface.logged("concat 1 -0 -0 1 20 50"));
  EXPECT_TRUE(surface.logged("concat 0 1 -1 0 0 0"));
  EXPECT_TRUE(surface.logged("glyphs at 36@0,-0 37@1,-0.5"));
  EXPECT_TRUE(surface.logged("font size 12"));
  EXPECT_EQ(surface.log.back(), "restore");
}

// A glyph run over a canvas area locks the canvas for that area around its drawing (the context's state
// saved and restored inside the lock); an empty area draws without locking.
TEST_F(DeviceDrawTest, AGlyphRunLocksItsCanvasForTheArea) {
  fontengine::FontFace* face = engineFace();
  ASSERT_NE(face, nullptr);
  Surface surface;
  LoggingCanvas pixels(&surface.log);
  DeviceTextCanvas canvas{surface.context, 100, 100};
  canvas.surface = &pixels;
  GlyphPlacement placement;
  placement.a = placement.d = 1.0 / 20;
  EngineGlyphRun run{face, 12 * 2048, 0xFF000000, 0};
  const uint16_t glyphs[] = {36};
  const int32_t positions[] = {0, 0};
  CGTextDevice::drawGlyphRun(canvas, {10, 60, 20, 70}, placement, run, 0, 1, glyphs, positions);
  ASSERT_GE(surface.log.size(), 4u);
  EXPECT_EQ(surface.log.front(), "lock 10 60 20 70");
  EXPECT_EQ(surface.log[1], "save");
  EXPECT_EQ(surface.log[surface.log.size() - 2], "restore");
  EXPECT_EQ(surface.log.back(), "unlock");
  EXPECT_EQ(pixels.lockCount(), 0);
  surface.log.clear();
  CGTextDevice::drawGlyphRun(canvas, {}, placement, run, 0, 1, glyphs, positions);
  EXPECT_FALSE(surface.logged("unlock"));
  EXPECT_EQ(surface.log.back(), "restore");
}

// A 16-bit canvas is drawn through a 32-bit copy of the area: the pixels the drawing covered come back in
// 16 bits, every other pixel keeps its exact value (no dither of what was not drawn).
TEST_F(DeviceDrawTest, A16BitCanvasGetsBackOnlyThePixelsTheDrawingChanged) {
  LoggingCanvas canvas(nullptr, coreplayer::kPixelRgb555);
  for (int y = 0; y < 100; y++)
    for (int x = 0; x < 100; x++) canvas.at16(x, y) = 0x7FFF;
  canvas.at16(12, 12) = 0x1234;
  int32_t areaWidth = 0, areaHeight = 0, originX = -1;
  const bool drawn =
      drawOnCanvas(&canvas, {10, 30, 10, 30}, [&](DeviceTextCanvas& target, const coreplayer::SRECT&) {
        areaWidth = target.width;
        areaHeight = target.height;
        originX = target.originX;
        EXPECT_EQ(target.surface, &canvas);
        // Black over the area's lower half, in the context's own coordinates (origin at the bottom left).
        cg::CGContextSetRGBFillColor(target.context, 0, 0, 0, 1);
        cg::CGContextFillRect(target.context, {{0, 0}, {20, 10}});
      });
  ASSERT_TRUE(drawn);
  EXPECT_EQ(areaWidth, 20);
  EXPECT_EQ(areaHeight, 20);
  EXPECT_EQ(originX, 10);
  EXPECT_EQ(canvas.at16(10, 20), 0) << "drawn";
  EXPECT_EQ(canvas.at16(29, 29), 0) << "drawn";
  EXPECT_EQ(canvas.at16(12, 12), 0x1234) << "in the area, not drawn";
  EXPECT_EQ(canvas.at16(20, 15), 0x7FFF) << "in the area, not drawn";
  EXPECT_EQ(canvas.at16(30, 29), 0x7FFF) << "outside the area";
  EXPECT_FALSE(drawOnCanvas(&canvas, {200, 300, 0, 10}, [](DeviceTextCanvas&, const coreplayer::SRECT&) {}))
      << "an area off the canvas draws nothing";
}

}  // namespace
}  // namespace textclassic::testing
