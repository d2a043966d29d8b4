// The software stage surface: the canvas's pixel layout and its size check, the texture and quad of the
// display context, which rows a flush uploads (the GL call recorder sees every call), flushes from other
// threads, and the canvases the display context makes.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/host/gfx/gl_api.h"
#include "platform/host/gfx/gl_call_recorder.h"
#include "platform/ios/view/software_canvas.h"
#include "platform/ios/view/software_display_context.h"
#include "tests/platform/ios/view/surface_fixture.h"

namespace ios::testing {
namespace {

using host::gfx::GLCall;
using host::gfx::GLCallRecorder;

class SoftwareSurfaceTest : public SurfaceFixture {};

TEST_F(SoftwareSurfaceTest, TheTextureIsThePowerOfTwoAboveTheStageAndTheQuadShowsOnlyTheStage) {
  struct Case {
    int32_t width, height, textureWidth, textureHeight;
  };
  for (const Case& c :
       {Case{500, 300, 512, 512}, Case{64, 48, 64, 64}, Case{1, 1, 1, 1}, Case{1025, 7, 2048, 8}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    GLCallRecorder recorder;
    auto display = makeDisplay(c.width, c.height);
    std::vector<GLCall> images = recorder.callsNamed("glTexImage2D");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].intArg(2), host::gfx::GL_RGBA);
    EXPECT_EQ(images[0].intArg(3), c.textureWidth);
    EXPECT_EQ(images[0].intArg(4), c.textureHeight);
    EXPECT_EQ(images[0].intArg(6), host::gfx::GL_BGRA);
    const float u = float(c.width) / float(c.textureWidth);
    const float v = float(c.height) / float(c.textureHeight);
    const float want[8] = {0, 0, u, 0, 0, v, u, v};

    ASSERT_TRUE(display->initialize());
    recorder.clear();
    display->present();
    EXPECT_EQ(host::gfx::gl().glGetError(), host::gfx::GL_NO_ERROR);
    std::vector<GLCall> pointers = recorder.callsNamed("glTexCoordPointer");
    ASSERT_EQ(pointers.size(), 1u);
    const auto* coordinates = static_cast<const float*>(pointers[0].pointerArg(3));
    for (int i = 0; i < 8; i++) EXPECT_EQ(coordinates[i], want[i]) << i;
  }
}

TEST_F(SoftwareSurfaceTest, PixelLayoutByFormat) {
  struct Case {
    uint32_t format;
    int32_t rowBytes;  // for a width of 30
    uint32_t bitsPerComponent;
  };
  for (const Case& c : {Case{0, 60, 5}, Case{1, 120, 8}, Case{2, 120, 8}, Case{8, 120, 8}}) {
    SCOPED_TRACE(c.format);
    SoftwareCanvas canvas(view.get(), 30, 10, c.format, kCanvasSoftware, nullptr);
    canvas.initialize();
    EXPECT_EQ(canvas.getRowBytes(), c.rowBytes);
    EXPECT_EQ(canvas.bitsPerComponent(), c.bitsPerComponent);
    ASSERT_NE(canvas.pixels(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(canvas.pixels()) % 16, 0u) << "rows start on 16-byte boundaries";
    EXPECT_EQ(canvas.getPixelEnd(), canvas.pixels() + c.rowBytes * 10);
  }
  SoftwareCanvas argb(view.get(), 30, 10, 2, kCanvasSoftware, nullptr);
  ASSERT_TRUE(argb.initialize());
  EXPECT_NE(argb.cgContext(), nullptr);
  EXPECT_EQ(argb.bitmapInfo(), 0x2006u);
  // A second initialise lays the block out again with a context of its own.
  ASSERT_TRUE(argb.initialize());
  EXPECT_NE(argb.cgContext(), nullptr);
}

TEST_F(SoftwareSurfaceTest, APixelBlockBeyondTheCapIsNeverAllocated) {
  struct Case {
    int32_t width, height;
  };
  // Row bytes x height + 15 is formed in 64 bits: one row more than 2^31 bytes hold is refused, and so are
  // products that would wrap 32 bits (or 64-bit row bytes of a huge width).
  for (const Case& c :
       {Case{8192, 65536}, Case{65536, 65536}, Case{0x7FFFFFFF, 2}, Case{0x7FFFFFFF, 0x7FFFFFFF}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    SoftwareCanvas canvas(view.get(), c.width, c.height, 2, kCanvasSoftware, nullptr);
    EXPECT_FALSE(canvas.initialize());
    EXPECT_EQ(canvas.pixels(), nullptr);
    EXPECT_FALSE(canvas.hasStorage());
  }
}

TEST_F(SoftwareSurfaceTest, CreateCanvasMakesOnlySoftwareCanvasesAndGivesThemNoDisplay) {
  auto display = makeDisplay(64, 48);
  ASSERT_TRUE(display->initialize());
  EXPECT_EQ(display->createCanvas(16, 16, 2, kCanvasUploadOnFlush), nullptr);
  std::unique_ptr<coreplayer::Canvas> made = display->createCanvas(16, 16, 2, kCanvasSoftware);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->hasStorage());
  EXPECT_EQ(static_cast<SoftwareCanvas*>(made.get())->displayContext(), nullptr);
  EXPECT_EQ(display->createCanvas(0x7FFFFFFF, 2, 2, kCanvasSoftware), nullptr) << "its initialise failed";
}

// The rows [top, bottom) of the canvas uploaded by the calls, as (top, height) pairs.
std::vector<std::pair<int64_t, int64_t>> uploads(const GLCallRecorder& recorder, SoftwareCanvas* canvas) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const GLCall& c : recorder.callsNamed("glTexSubImage2D")) {
    EXPECT_EQ(c.intArg(2), 0) << "x offset";
    EXPECT_EQ(c.intArg(4), canvas->width()) << "the full width";
    EXPECT_EQ(c.pointerArg(8), canvas->pixels() + int64_t{canvas->getRowBytes()} * c.intArg(3));
    out.emplace_back(c.intArg(3), c.intArg(5));
  }
  return out;
}

TEST_F(SoftwareSurfaceTest, AFlushUploadsTheLockedRowsUnlessItOnlyReadOrTheCanvasDoesNotUpload) {
  auto display = makeDisplay(64, 48);
  ASSERT_TRUE(display->initialize());
  SoftwareCanvas* stageCanvas = display->canvas();
  GLCallRecorder recorder;
  coreplayer::PixelRect rows{4, 20, 10, 17};
  ASSERT_TRUE(stageCanvas->lock(&rows));
  stageCanvas->unlock(false);
  EXPECT_EQ(uploads(recorder, stageCanvas), (std::vector<std::pair<int64_t, int64_t>>{{10, 7}}));

  recorder.clear();
  ASSERT_TRUE(stageCanvas->lock(&rows));
  stageCanvas->unlock(true);  // flush word bit 0
  stageCanvas->flush(1);
  EXPECT_TRUE(recorder.callsNamed("glTexSubImage2D").empty());

  SoftwareCanvas plain(view.get(), 64, 48, 2, kCanvasSoftware, display.get());  // no 0x800
  ASSERT_TRUE(plain.initialize());
  ASSERT_TRUE(plain.lock(&rows));
  plain.unlock(false);
  EXPECT_TRUE(recorder.callsNamed("glTexSubImage2D").empty());
}

TEST_F(SoftwareSurfaceTest, FlushesOffTheMainThreadKeepTheirRowsForTheNextPresent) {
  auto display = makeDisplay(64, 48);
  ASSERT_TRUE(display->initialize());
  SoftwareCanvas* stageCanvas = display->canvas();
  GLCallRecorder recorder;
  std::thread worker([&] {
    for (coreplayer::PixelRect r :
         {coreplayer::PixelRect{0, 64, 30, 34}, coreplayer::PixelRect{0, 8, 5, 9}}) {
      if (stageCanvas->lock(&r)) stageCanvas->unlock(false);
    }
  });
  worker.join();
  EXPECT_TRUE(recorder.callsNamed("glTexSubImage2D").empty());
  // Had the worker made the context current, it would still be bound there and the present could not make
  // it current here: the present's upload shows it was not.
  display->present();
  EXPECT_EQ(uploads(recorder, stageCanvas), (std::vector<std::pair<int64_t, int64_t>>{{5, 29}}));
  recorder.clear();
  display->present();
  EXPECT_TRUE(recorder.callsNamed("glTexSubImage2D").empty()) << "the kept rows went with that present";
}

TEST_F(SoftwareSurfaceTest, AResizeReplacesTheCanvasAndTheSurface) {
  auto display = makeDisplay(64, 48);
  ASSERT_TRUE(display->initialize());
  // The old canvas is destroyed before the new one is made, so its address may come back: serials tell
  // canvases apart.
  const int32_t before = display->canvas()->serial();
  layer->setBounds(100, 20);
  GLCallRecorder recorder;
  ASSERT_TRUE(display->configurationChanged(100, 20));
  EXPECT_NE(display->canvas()->serial(), before);
  EXPECT_EQ(display->canvas()->width(), 100);
  EXPECT_EQ(display->canvas()->format(), 2u);
  EXPECT_EQ(display->canvas()->creationFlags(), 0x4900);
  EXPECT_EQ(display->textureWidth(), 128);
  EXPECT_EQ(display->textureHeight(), 32);
  EXPECT_EQ(display->renderbufferWidth(), 100);
  EXPECT_EQ(display->renderbufferHeight(), 20);
  EXPECT_EQ(recorder.callsNamed("glDeleteTextures").size(), 1u);
  EXPECT_EQ(recorder.callsNamed("glGenTextures").size(), 1u);
}

// What lies below the stage shows through its transparent pixels only: the underlays in their order, each
// over its part of the surface, then the stage blended over them.
TEST_F(SoftwareSurfaceTest, UnderlaysShowThroughTheStagesTransparentPixels) {
  auto display = makeDisplay(64, 48);
  ASSERT_TRUE(display->initialize());
  SoftwareCanvas* stageCanvas = display->canvas();
  // The stage: opaque red on the left half, transparent on the right.
  for (int32_t y = 0; y < 48; y++) {
    auto* row = reinterpret_cast<uint32_t*>(stageCanvas->pixels() + int64_t{stageCanvas->getRowBytes()} * y);
    for (int32_t x = 0; x < 64; x++) row[x] = x < 32 ? 0xFFFF0000u : 0;
  }
  coreplayer::PixelRect all{0, 64, 0, 48};
  ASSERT_TRUE(stageCanvas->lock(&all));
  stageCanvas->unlock(false);
  // A blue picture over the whole surface, and a green one (rows 12 bytes longer than its pixels) over the
  // bottom right quarter.
  const std::vector<uint8_t> blue = [] {
    std::vector<uint8_t> bgra;
    for (int i = 0; i < 8 * 6; i++) bgra.insert(bgra.end(), {0xFF, 0, 0, 0xFF});
    return bgra;
  }();
  const std::vector<uint8_t> green(size_t(4 * 4 + 12) * 3, 0);
  std::vector<uint8_t> greenRows = green;
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++) {
      uint8_t* p = greenRows.data() + y * (4 * 4 + 12) + x * 4;
      p[1] = p[3] = 0xFF;
    }
  struct Case {
    const char* what;
    std::vector<StageUnderlay> pictures;
    uint32_t right, bottomRight;  // as 0xRRGGBBAA
  };
  const std::vector<Case> cases = {
      {"nothing below: the stage's pixels as they stand", {}, 0, 0},
      {"one picture", {{blue.data(), 8, 6, 32, 0, 0, 1, 1}}, 0x0000FFFF, 0x0000FFFF},
      {"two, the later on top",
       {{blue.data(), 8, 6, 32, 0, 0, 1, 1}, {greenRows.data(), 4, 3, 4 * 4 + 12, 0.5, 0.5, 0.5, 0.5}},
       0x0000FFFF,
       0x00FF00FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    display->setUnderlaySource([&](std::vector<StageUnderlay>* out) { *out = c.pictures; });
    display->present();
    EXPECT_EQ(host::gfx::gl().glGetError(), host::gfx::GL_NO_ERROR);
    const host::gfx::CaptureFrameSink::Captured shown = frames->last();
    ASSERT_EQ(shown.width, 64);
    EXPECT_EQ(shown.pixel(5, 5), 0xFF0000FFu) << "the stage's opaque pixels";
    EXPECT_EQ(shown.pixel(5, 40), 0xFF0000FFu);
    EXPECT_EQ(shown.pixel(40, 5), c.right);
    EXPECT_EQ(shown.pixel(56, 40), c.bottomRight);
  }
}

}  // namespace
}  // namespace ios::testing
