// Device-font runs through the run texture cache with the real device text of classic text fields as the
// font source (counted): the run drawn from its texture against the same run drawn by the device text in
// software, under the frame tolerance, with a GPU golden.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/gfx/cg_font.h"
#include "render/gl/vector/text_run_textures.h"
#include "render/soft/surface_canvas.h"
#include "tests/render/gl/renderer/soft_comparison.h"
#include "tests/text/classic/text_world.h"
#include "text/classic/device/cg_text_device.h"

namespace coreplayer {
namespace {

using textclassic::CGTextDevice;
using textclassic::DeviceTextCanvas;
using textclassic::RichEdit;

// The device text of one field, counting its rasterisations.
class CountingDeviceSource final : public TextRunFontSource {
 public:
  explicit CountingDeviceSource(RichEdit* field) : field_(field) {}
  void fontMetrics(const TextRunFont&, int32_t* first, int32_t* second) override {
    int32_t size = 0;
    select(nullptr);
    device()->deviceFontMetrics(first, second, &size);
    device()->end();
  }
  void measureRun(const TextRunFont&, const uint16_t* chars, int32_t count, int32_t* advance, int32_t* ascent,
                  int32_t* descent) override {
    int32_t height = 0, size = 0;
    select(nullptr);
    *advance = device()->measureDeviceText(chars, count, 10, &height);
    device()->deviceFontMetrics(ascent, descent, &size);
    device()->end();
  }
  void renderRun(const TextRunFont&, const uint16_t* chars, int32_t count, Canvas* canvas, int32_t x,
                 int32_t y) override {
    rendered++;
    draw(canvas, chars, count, 0xFFFFFFFF, x, y);
  }
  // The run in `argb` on a 32-bit top-down canvas.
  bool draw(Canvas* canvas, const uint16_t* chars, int32_t count, uint32_t argb, int32_t x, int32_t y) {
    return textclassic::drawOnCanvas(canvas, SRECT{0, canvas->width(), 0, canvas->height()},
                                     [&](DeviceTextCanvas& target, const SRECT&) {
                                       select(&target);
                                       device()->drawDeviceText(chars, count, argb, 10, x, y);
                                       device()->end();
                                     });
  }
  int rendered = 0;

 private:
  CGTextDevice* device() { return static_cast<CGTextDevice*>(field_->device.get()); }
  void select(DeviceTextCanvas* target) {
    probe_ = DeviceTextCanvas{nullptr, 100, 100};
    device()->begin(target ? target : &probe_);
    device()->selectFormat(&field_->charFormat, 10);
  }
  RichEdit* field_;
  DeviceTextCanvas probe_;
};

class FieldScale final : public TextRunOwner {
 public:
  int32_t contentScale() const override { return 0x10000; }
  int32_t contentVersion() const override { return 10; }
};

class DeviceRunTexture : public testing::StagePassWorld, public textclassic::testing::TextWorld {
 protected:
  void SetUp() override {
    if (!host::cg::Font::systemFont()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    StagePassWorld::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    renderer->setGlyphBlendMode(nullptr, 1);
    field = RichEdit::create(env_.gc(), &host, nullptr, 10, RichEdit::kMultiline,
                             std::make_unique<CGTextDevice>(&fonts));
    keep(field);
    field->charFormat.setSize(-280);
    field->charFormat.setFace("_sans", "_sans");
    field->setBounds({0, 2000, 0, 2000});
    field->updateTextMatrix(MATRIX::scale(3277, 3277));
    source = std::make_unique<CountingDeviceSource>(field);
    cache = std::make_unique<TextRunTextureCache>(source.get(), &scale, renderer);
  }
  void TearDown() override {
    cache.reset();
    StagePassWorld::TearDown();
  }
  static testing::RgbaFrame toFrame(const host::gfx::CaptureFrameSink::Captured& f) {
    testing::RgbaFrame out{f.width, f.height, {}};
    for (int32_t y = 0; y < f.height; y++)
      for (int32_t x = 0; x < f.width; x++) out.pixels.push_back(f.pixel(x, y));
    return out;
  }
  // A 64 x 48 canvas of words 0xAARRGGBB (byte order B, G, R, A) as premultiplied 0xRRGGBBAA.
  static testing::RgbaFrame toFrame(const MemoryCanvas& c) {
    testing::RgbaFrame out{c.width(), c.height(), {}};
    for (int32_t y = 0; y < c.height(); y++)
      for (int32_t x = 0; x < c.width(); x++) {
        uint32_t w = 0;
        std::memcpy(&w, c.row(y) + 4 * x, 4);
        out.pixels.push_back(w << 8 | w >> 24);
      }
    return out;
  }

  textclassic::CTFontCache fonts;
  RichEdit* field = nullptr;
  std::unique_ptr<CountingDeviceSource> source;
  FieldScale scale;
  std::unique_ptr<TextRunTextureCache> cache;
  TextRunFont font{"_sans", u"_sans", 0, 14};
};

TEST_F(DeviceRunTexture, ADeviceRunFromItsTextureMatchesTheSoftwareDeviceText) {
  const std::u16string text = u"Hg1";
  const auto* chars = reinterpret_cast<const uint16_t*>(text.data());
  MemoryCanvas scratch(64, 48, kPixelArgb32);
  testing::RgbaFrame gpu;
  for (int pass = 0; pass < 2; pass++) {
    begin();
    cache->drawRun(&scratch, 8, 30, chars, 3, font, 0xFFFF0000, SRECT{0, 64, 0, 48});
    gpu = toFrame(finish());
  }
  EXPECT_EQ(source->rendered, 1) << "drawn twice, rasterised once";
  MemoryCanvas soft(64, 48, kPixelArgb32);
  for (int32_t y = 0; y < 48; y++)
    for (int32_t x = 0; x < 64; x++) std::memcpy(soft.row(y) + 4 * x, "\0\0\0\xFF", 4);
  ASSERT_TRUE(source->draw(&soft, chars, 3, 0xFFFF0000, 8, 30));
  int red = 0;
  for (uint32_t p : gpu.pixels) red += (p >> 24) > 0x80;
  EXPECT_GT(red, 20) << "the run shows";
  EXPECT_TRUE(testing::framesMatch(gpu, toFrame(soft), testing::FrameTolerance{}));
  testing::expectGpuGolden("device_run_texture", gpu);
}

}  // namespace
}  // namespace coreplayer
