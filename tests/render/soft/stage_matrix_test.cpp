// The stage matrix: scale modes, the aspect rule of "showAll", alignment, pixel-scale snapping, the GPU
// view fit, bitmap quality and the repaint decision.
#include <gtest/gtest.h>

#include "render/soft/raster_context.h"
#include "render/soft/window.h"

namespace coreplayer {
namespace {

class StageHost : public WindowHost {
 public:
  int32_t contentVersion() const override { return 10; }
  bool usesFloatMatrices() const override { return floatForm; }
  bool linearLight() const override { return linear; }
  void viewChanged() override { repaints++; }
  void pixelScaleChanged(int32_t s) override { scales.push_back(s); }
  bool softwareOnly() const override { return !gpu; }
  WindowGpuRenderer* gpuRenderer() override { return gpu ? &renderer : nullptr; }
  bool viewHasGpuOutput() const override { return gpu; }
  bool gpuSurfaceSize(int32_t* w, int32_t* h) const override {
    *w = gpuW;
    *h = gpuH;
    return true;
  }

  struct NullGpu : WindowGpuRenderer {
    void activate() override {}
    void setPixelScale(int32_t) override {}
    bool hasRenderCache() const override { return false; }
    void endOfFrameHousekeeping() override {}
  } renderer;
  bool floatForm = false;
  bool linear = false;
  bool gpu = false;
  int32_t gpuW = 0, gpuH = 0;
  int repaints = 0;
  std::vector<int32_t> scales;
};

constexpr SRECT kMovie{0, 11000, 0, 8000};  // 550 x 400 pixels

struct Result {
  int32_t a, d, tx, ty;
};

Result stage(SRECT movie, SRECT view, int32_t shift, int32_t flags, bool floatForm = false) {
  StageHost host;
  host.floatForm = floatForm;
  Window w(&host);
  w.computeStageMatrix(movie, view, shift, flags);
  const MATRIX& m = w.stageMatrix;
  if (m.isFloat()) return {int32_t(m.fa() * 65536.0f + 0.5f), int32_t(m.fd() * 65536.0f + 0.5f), m.tx, m.ty};
  return {m.a, m.d, m.tx, m.ty};
}

TEST(StageMatrix, ScaleModesAndAlignment) {
  struct Case {
    const char* name;
    SRECT movie, view;
    int32_t shift, flags;
    Result want;
  };
  const int32_t L = Window::kAlignLeft, R = Window::kAlignRight, T = Window::kAlignTop;
  const Case cases[] = {
      {"550x400 in 1100x800 showAll", kMovie, {0, 1100, 0, 800}, 0, 0, {6554, 6554, 0, 0}},
      {"noBorder of the same", kMovie, {0, 1100, 0, 800}, 0, 1, {6554, 6554, 0, 0}},
      // Taller view: letterboxed, centred vertically.
      {"showAll letterbox", kMovie, {0, 1100, 0, 1000}, 0, 0, {6554, 6554, 0, 100}},
      {"noBorder crops", kMovie, {0, 1100, 0, 1000}, 0, 1, {8192, 8192, -138, 0}},
      {"exactFit keeps both", kMovie, {0, 1100, 0, 1000}, 0, 2, {6554, 8192, 0, 0}},
      // An aspect within a pixel: two scales, no letterbox.
      {"showAll near aspect", kMovie, {0, 1100, 0, 801}, 0, 0, {6554, 6562, 0, -1}},
      {"showAll near aspect, taller", kMovie, {0, 1101, 0, 800}, 0, 0, {6560, 6554, -1, 0}},
      // noScale ignores the view: one twip is 1/20 pixel times the pixel scale (65536 / 20 truncated).
      {"noScale centred", kMovie, {0, 1100, 0, 800}, 0, 3, {3276, 3276, 275, 200}},
      {"noScale at shift 2", kMovie, {0, 1100, 0, 800}, 2, 3, {13107, 13107, 1100, 800}},
      {"L and R align left", kMovie, {0, 1100, 0, 800}, 0, 3 | L | R, {3276, 3276, 0, 200}},
      {"R aligns right", kMovie, {0, 1100, 0, 800}, 0, 3 | R, {3276, 3276, 550, 200}},
      {"T aligns top", kMovie, {0, 1100, 0, 800}, 0, 3 | T, {3276, 3276, 275, 0}},
      {"origin mode", {2000, 13000, 0, 8000}, {0, 1100, 0, 800}, 0, 0x103, {3276, 3276, -100, 0}},
      // Tiny sizes count as 16 units.
      {"tiny movie", {0, 4, 0, 4}, {0, 32, 0, 32}, 0, 2, {131072, 131072, 12, 12}},
      // An empty view falls back to the movie's own size.
      {"empty view", kMovie, SRECT::empty(), 0, 0, {3277, 3277, 0, 0}},
  };
  for (const Case& c : cases) {
    Result r = stage(c.movie, c.view, c.shift, c.flags);
    EXPECT_EQ(r.a, c.want.a) << c.name;
    EXPECT_EQ(r.d, c.want.d) << c.name;
    EXPECT_EQ(r.tx, c.want.tx) << c.name;
    EXPECT_EQ(r.ty, c.want.ty) << c.name;
  }
}

TEST(StageMatrix, FloatFormAgreesWithFixed) {
  Result f = stage(kMovie, {0, 1100, 0, 800}, 0, 0, true);
  EXPECT_EQ(f.a, 6554);
  EXPECT_EQ(f.d, 6554);
  EXPECT_EQ(f.tx, 0);
  Result g = stage(kMovie, {0, 1100, 0, 1000}, 0, 0, true);
  EXPECT_EQ(g.ty, 100);
}

TEST(StageMatrix, TranslationsAreMultiplesOfThePixelScale) {
  for (int32_t shift = 0; shift <= 4; shift++) {
    for (int32_t h : {997, 1001, 1003}) {
      for (int32_t flags : {0, 1, 3, 3 | Window::kAlignBottom}) {
        Result r = stage({0, 11003, 0, 7999}, {0, 1103, 0, h}, shift, flags);
        const int32_t O = 1 << shift;
        EXPECT_EQ(r.tx % O, 0) << shift << " " << h << " " << flags;
        EXPECT_EQ(r.ty % O, 0) << shift << " " << h << " " << flags;
      }
    }
  }
}

TEST(StageMatrix, UnchangedInputsDoNotRepaint) {
  StageHost host;
  Window w(&host);
  w.computeStageMatrix(kMovie, {0, 1100, 0, 800}, 1, 0);
  EXPECT_EQ(host.repaints, 1);
  EXPECT_TRUE(host.scales.empty());  // the context already had the pixel scale 2
  EXPECT_EQ(w.pixelScale(), 2);
  EXPECT_EQ(w.rasterContext()->bitmapQuality, 1);  // smoothing allowed at shift 1
  w.computeStageMatrix(kMovie, {0, 1100, 0, 800}, 1, 0);
  EXPECT_EQ(host.repaints, 1);

  host.linear = true;  // the linear-light setting alone repaints
  w.computeStageMatrix(kMovie, {0, 1100, 0, 800}, 1, 0);
  EXPECT_EQ(host.repaints, 2);
  EXPECT_TRUE(w.rasterContext()->linearLight);

  w.areaAveraging = 1;  // so does the bitmap quality
  w.computeStageMatrix(kMovie, {0, 1100, 0, 800}, 1, 0);
  EXPECT_EQ(host.repaints, 3);
  EXPECT_EQ(w.rasterContext()->bitmapQuality, 5);

  w.computeStageMatrix(kMovie, {0, 1100, 0, 800}, 2, 0);
  EXPECT_EQ(host.repaints, 4);
  EXPECT_EQ(host.scales.back(), 4);
  EXPECT_EQ(w.stageMatrix.a, 26214);  // 0.1 x 4 x 65536
}

TEST(StageMatrix, GpuSurfaceFit) {
  StageHost host;
  host.gpu = true;
  host.gpuW = 2200;
  host.gpuH = 1800;  // width ratio 2 is the smaller: centred vertically
  Window w(&host);
  w.computeStageMatrix(kMovie, {0, 1100, 0, 800}, 0, 0);
  EXPECT_FLOAT_EQ(w.viewScale, 2.0f);
  EXPECT_EQ(w.viewOffsetX, 0);
  EXPECT_EQ(w.viewOffsetY, 100);
  EXPECT_EQ(w.stageMatrix.a, 13108);
  EXPECT_EQ(w.stageMatrix.ty, 100);

  host.gpu = false;  // software only: no fit
  w.computeStageMatrix(kMovie, {0, 1100, 0, 800}, 0, 0);
  EXPECT_FLOAT_EQ(w.viewScale, 1.0f);
  EXPECT_EQ(w.viewOffsetY, 0);
}

}  // namespace
}  // namespace coreplayer
