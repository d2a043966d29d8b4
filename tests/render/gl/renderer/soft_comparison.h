// GPU frames against software frames: a scene drawn through GLRenderer into the stage surface on the
// software driver and presented into the frame sink, and drawn by the software rasteriser into a
// MemoryCanvas of the same size, both compared as premultiplied RGBA.
//
// The frame tolerance: a flat pixel (its 3 x 3 neighbourhood in the software frame within 8 levels of it on
// every channel) may differ by 4 levels per channel, any other pixel (an edge, where multisampling and the
// rasteriser's coverage differ) by 96; the mean absolute difference over the frame is at most 1.5 levels per
// channel. The blur tolerance, for filters that blur: 48 levels on every pixel and a mean of 4. Every case
// also has a GPU golden in tests/render/gl/golden/, compared within 2 levels per channel (llvmpipe's own
// reproducibility); TARRO_UPDATE_GOLDEN=1 rewrites it (review the image before committing it).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "render/soft/surface_canvas.h"
#include "tests/render/gl/renderer/renderer_test_world.h"
#include "tests/render/soft/png_image.h"
#include "tests/render/soft/raster_scene.h"

namespace coreplayer::testing {

// A frame as premultiplied 0xRRGGBBAA, row 0 at the top.
struct RgbaFrame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

struct FrameTolerance {
  int32_t flat = 4;      // per channel, on flat pixels
  int32_t edge = 96;     // per channel, elsewhere
  double mean = 1.5;     // mean absolute difference per channel
  bool flatTest = true;  // false: `edge` applies to every pixel
};
inline constexpr FrameTolerance kFrameTolerance{};
inline constexpr FrameTolerance kBlurTolerance{48, 48, 4.0, false};

inline int32_t channelOf(uint32_t rgba, int32_t c) {
  return int32_t(rgba >> (24 - 8 * c) & 0xFF);
}
inline int32_t channelDistance(uint32_t p, uint32_t q) {
  int32_t d = 0;
  for (int32_t c = 0; c < 4; c++) d = std::max(d, std::abs(channelOf(p, c) - channelOf(q, c)));
  return d;
}

// Whether `gpu` matches `soft` within `tol`; the first failing pixel and the mean go into the message.
inline ::testing::AssertionResult framesMatch(const RgbaFrame& gpu, const RgbaFrame& soft,
                                              const FrameTolerance& tol) {
  if (gpu.width != soft.width || gpu.height != soft.height || gpu.pixels.size() != soft.pixels.size())
    return ::testing::AssertionFailure() << "frames of different sizes";
  double total = 0;
  int32_t failing = 0;
  std::string first;
  for (int32_t y = 0; y < soft.height; y++) {
    for (int32_t x = 0; x < soft.width; x++) {
      const uint32_t s = soft.at(x, y), g = gpu.at(x, y);
      for (int32_t c = 0; c < 4; c++) total += std::abs(channelOf(s, c) - channelOf(g, c));
      bool flat = tol.flatTest;
      for (int32_t dy = -1; flat && dy <= 1; dy++) {
        for (int32_t dx = -1; flat && dx <= 1; dx++) {
          const int32_t nx = std::clamp(x + dx, 0, soft.width - 1),
                        ny = std::clamp(y + dy, 0, soft.height - 1);
          flat = channelDistance(soft.at(nx, ny), s) <= 8;
        }
      }
      const int32_t d = channelDistance(s, g);
      if (d > (flat ? tol.flat : tol.edge)) {
        if (failing++ == 0) {
          char text[96];
          std::snprintf(text, sizeof text, "(%d, %d) %s: gpu %08X soft %08X", x, y, flat ? "flat" : "edge", g,
                        s);
          first = text;
        }
      }
    }
  }
  const double mean = total / (double(soft.pixels.size()) * 4);
  if (failing > 0 || mean > tol.mean)
    return ::testing::AssertionFailure()
           << failing << " pixels out of bounds, first " << first << "; mean " << mean;
  return ::testing::AssertionSuccess() << "mean " << mean;
}

// The GPU frame against its golden `name`.png within 2 levels per channel.
inline void expectGpuGolden(const std::string& name, const RgbaFrame& gpu) {
  const std::string path = std::string(TARRO_TEST_DATA) + "/golden/" + name + ".png";
  PngImage got{gpu.width, gpu.height, {}};
  // PNG rows hold the bytes R, G, B, A of 0xAARRGGBB words; the frame's words are 0xRRGGBBAA.
  for (uint32_t p : gpu.pixels) got.argb.push_back(p >> 8 | p << 24);
  if (std::getenv("TARRO_UPDATE_GOLDEN")) ASSERT_TRUE(writePng(path, got)) << path;
  PngImage want;
  ASSERT_TRUE(readPng(path, &want)) << path;
  ASSERT_EQ(want.width, got.width) << path;
  ASSERT_EQ(want.height, got.height) << path;
  size_t off = 0;
  for (size_t i = 0; i < got.argb.size(); i++) {
    const uint32_t a = got.argb[i], b = want.argb[i];
    off += channelDistance(a, b) > 2;
  }
  EXPECT_EQ(off, 0u) << path << ": pixels more than 2 levels from the golden";
}

// Target pixels back to bitmap pixels for the software fill, 16.16 throughout, from the bitmap's matrix
// (a, b, c, d, tx, ty: bitmap pixels onto target pixels).
inline MATRIX bitmapInverse(const float m[6]) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], tx = m[4], ty = m[5];
  const double det = a * d - b * c;
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  MATRIX inverse;
  inverse.a = int32_t(std::lrint(ia * 65536));
  inverse.b = int32_t(std::lrint(ib * 65536));
  inverse.c = int32_t(std::lrint(ic * 65536));
  inverse.d = int32_t(std::lrint(id * 65536));
  inverse.tx = int32_t(std::lrint(-(ia * tx + ic * ty) * 65536));
  inverse.ty = int32_t(std::lrint(-(ib * tx + id * ty) * 65536));
  return inverse;
}

class SoftComparison : public RendererWorld {
 protected:
  static constexpr int32_t kWidth = 64, kHeight = 48;
  // The software rasteriser's anti-aliasing factor.
  static constexpr int32_t kSoftFactor = 4;

  void SetUp() override {
    RendererWorld::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    renderer->setQuality(kGpuQuality);
  }
  static constexpr int32_t kGpuQuality = 4;
  RenderTargetState* stage() { return renderTargetOf(context->stageSurface()); }

  // A pass over the whole stage cleared to `backdrop` (ARGB).
  void beginGpu(uint32_t backdrop) {
    const SRECT whole{0, kWidth, 0, kHeight};
    ASSERT_TRUE(renderer->beginClearedPass(stage(), &whole, 1, backdrop));
  }
  RgbaFrame endGpu() {
    renderer->endPass();
    context->present();
    const host::gfx::CaptureFrameSink::Captured f = frames->last();
    RgbaFrame out{f.width, f.height, {}};
    for (int32_t y = 0; y < f.height; y++)
      for (int32_t x = 0; x < f.width; x++) out.pixels.push_back(f.pixel(x, y));
    return out;
  }
  // The matrix that maps pixels through `m` (a, b, c, d, tx, ty: x' = a x + c y + tx) onto the renderer's
  // device units at its quality.
  MATRIX deviceMatrix(const float m[6]) const {
    const float q = float(renderer->quality());
    MATRIX out = MATRIX::identity(true);
    out.setFloatComponents(m[0] * q, m[1] * q, m[2] * q, m[3] * q);
    out.tx = int32_t(m[4] * q);
    out.ty = int32_t(m[5] * q);
    return out;
  }
  // A solid rectangle (pixels, before `m`) through the fill set-up.
  void gpuRect(const float r[4], const float m[6], uint32_t argb, const ColorTransform* ct,
               int32_t blend = 0) {
    GPUSolidFill fill;
    fill.setColor(argb);
    gpuQuad(r, m, &fill, ct, blend);
  }
  // A rectangle (pixels, before `m`) of any fill.
  void gpuQuad(const float r[4], const float m[6], GPUFillStyle* fill, const ColorTransform* ct,
               int32_t blend = 0) {
    DrawTransform t;
    t.matrix = deviceMatrix(m);
    if (ct) t.colorTransform = *ct;
    ASSERT_TRUE(renderer->setupFill(t, 0, fill, nullptr, blend));
    renderer->drawQuad(r[0], r[1], r[2], r[3]);
  }

  // The software side: a scene over an opaque `backdrop` (ARGB) drawn into a MemoryCanvas.
  RgbaFrame softFrame(uint32_t backdrop, const std::function<void(soft_scene::Scene&)>& build) {
    MemoryCanvas canvas(kWidth, kHeight, kPixelArgb32);
    soft_scene::TestPlayer player;
    RRaster r;
    r.setPlayer(&player);
    r.attach(&canvas, nullptr, kSoftFactor);
    r.layerBlendsEnabled = true;
    r.bitmapQuality = 1;
    r.beginPaint();
    r.setBackground(backdrop, false, nullptr, 0);
    soft_scene::Scene scene(kSoftFactor);
    build(scene);
    scene.draw(&r);
    r.flush();
    RgbaFrame out{kWidth, kHeight, {}};
    for (int32_t y = 0; y < kHeight; y++) {
      for (int32_t x = 0; x < kWidth; x++) {
        const uint32_t p = *canvas.pixel32(x, y);
        out.pixels.push_back(p << 8 | p >> 24);
      }
    }
    return out;
  }
  // The corners of `r` through `m`, as a polygon of the scene.
  static void softRect(soft_scene::Scene& s, const float r[4], const float m[6]) {
    auto at = [&](float x, float y) {
      return soft_scene::Pt{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
    };
    s.polygon({at(r[0], r[1]), at(r[2], r[1]), at(r[2], r[3]), at(r[0], r[3])});
  }
};

}  // namespace coreplayer::testing
