// GPU frames against software frames: a scene drawn through GLRenderer into the stage surface on the
// software driver and presented into the frame sink, and drawn by the software rasteriser into a
// MemoryCanvas of the same size, both compared as premultiplied RGBA under the frame or blur tolerance of
// frame_tolerance.h; every case also has a GPU golden in tests/render/gl/golden/.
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
#include "tests/render/gl/frame_tolerance.h"
#include "tests/render/gl/renderer/renderer_test_world.h"
#include "tests/render/soft/png_image.h"
#include "tests/render/soft/raster_scene.h"

namespace coreplayer::testing {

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

  // The software side: a scene over an opaque `backdrop` (ARGB) drawn into a MemoryCanvas, at the
  // anti-aliasing factor given.
  RgbaFrame softFrame(uint32_t backdrop, const std::function<void(soft_scene::Scene&)>& build,
                      int32_t factor = kSoftFactor) {
    MemoryCanvas canvas(kWidth, kHeight, kPixelArgb32);
    soft_scene::TestPlayer player;
    RRaster r;
    r.setPlayer(&player);
    r.attach(&canvas, nullptr, factor);
    r.layerBlendsEnabled = true;
    r.bitmapQuality = 1;
    r.beginPaint();
    r.setBackground(backdrop, false, nullptr, 0);
    soft_scene::Scene scene(factor);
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
