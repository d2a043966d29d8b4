// Every band-parallel filter: a band writes only its own destination rows, and splitting a region over
// worker bands gives the image one band gives.
#include <gtest/gtest.h>

#include "render/soft/filter_blur.h"
#include "render/soft/filter_colour_matrix.h"
#include "render/soft/filter_convolution.h"
#include "render/soft/filter_displacement.h"
#include "render/soft/filter_gradient.h"
#include "render/soft/filter_shadow.h"
#include "tests/render/soft/filter_test_util.h"

namespace coreplayer {
namespace {

using namespace filtertest;

constexpr int32_t kSize = 80;
constexpr uint32_t kSentinel = 0x5A5A5A5Au;

struct Host : BitmapCoreHost {
  int32_t contentVersion() const override { return 10; }
  CanvasFactory* canvasFactory() override { return &view; }
  void signalExternalAlloc(uint64_t) override {}
  void signalExternalFree(uint64_t) override {}
  MemoryCanvasFactory view;
};

struct Filters {
  Filters() : map(&host) {
    map.initWithSize(kSize, kSize, true, 0, false);
    for (int32_t y = 0; y < kSize; y++) {
      for (int32_t x = 0; x < kSize; x++)
        map.row(y)[x] = 0xFF000000u | uint32_t((x * 7 + y * 3) & 0xFF) << 16 | 0x80A0u;
    }
    auto glow = std::make_unique<GlowFilterCore>();
    glow->knockout = true;
    list.push_back(std::move(glow));
    list.push_back(std::make_unique<BevelFilterCore>());
    auto grad = std::make_unique<GradientFilterCore>(true);
    GradientArguments a;
    a.colors = std::vector<int32_t>{0xFF0000, 0x00FF00};
    a.alphasGiven = a.alphasNull = true;
    a.ratios = std::vector<int32_t>{0, 255};
    grad->setFromScript(a);
    list.push_back(std::move(grad));
    auto matrix = std::make_unique<ColorMatrixFilterCore>();
    matrix->setFromScript({0.5, 0.5, 0, 0, 10, 0, 1, 0, 0, 0, 0.2, 0, 0.7, 0, 0, 0, 0, 0, 1, 0});
    list.push_back(std::move(matrix));
    auto conv = std::make_unique<ConvolutionFilterCore>();
    ConvolutionArguments c;
    c.matrixX = c.matrixY = 5;
    c.matrix = std::vector<double>(25, 1.0);
    c.preserveAlpha = false;
    conv->setFromScript(c);
    list.push_back(std::move(conv));
    auto disp = std::make_unique<DisplacementMapFilterCore>();
    disp->setMap(&map);
    disp->componentX = 1;
    disp->componentY = 2;
    disp->scaleX = disp->scaleY = 9;
    list.push_back(std::move(disp));
  }
  Host host;
  SBitmapCore map;
  std::vector<std::unique_ptr<BitmapFilterCore>> list;
};

void scene(MemoryCanvas& c) {
  fill(c, [](int32_t x, int32_t y) {
    int32_t d = (x - 40) * (x - 40) + (y - 40) * (y - 40);
    return d < 700   ? 0xFF000000u | uint32_t(x * 3) << 16 | uint32_t(y * 3) << 8 | 0x40u
           : d < 900 ? 0x80402010u
                     : 0u;
  });
}

TEST(FilterBandsOfEachFilter, ABandWritesOnlyItsOwnRows) {
  Filters filters;
  MemoryCanvas src(kSize, kSize, kPixelArgb32);
  scene(src);
  for (auto& f : filters.list) {
    SCOPED_TRACE(f->className());
    MemoryCanvas dst(kSize, kSize, kPixelArgb32);
    fill(dst, [](int32_t, int32_t) { return kSentinel; });
    SRECT band{0, kSize, 30, 45};
    const void* aux = f->filterType() == kFilterDisplacementMap ? filters.map.canvas() : nullptr;
    ASSERT_TRUE(f->applyBand(&src, band, &dst, band, {0, kSize, 0, kSize}, {}, aux, &band));
    int changed = 0;
    for (int32_t y = 0; y < kSize; y++) {
      for (int32_t x = 0; x < kSize; x++) {
        bool inside = y >= band.ymin && y < band.ymax;
        if (!inside) {
          ASSERT_EQ(*dst.pixel32(x, y), kSentinel) << x << "," << y;
        }
        changed += inside && *dst.pixel32(x, y) != kSentinel;
      }
    }
    EXPECT_GT(changed, 0);
  }
}

TEST(FilterBandsOfEachFilter, WorkerBandsGiveTheSameImage) {
  Filters filters;
  MemoryCanvas src(kSize, kSize, kPixelArgb32);
  scene(src);
  MemoryCanvasFactory factory;
  SRECT content{0, kSize, 0, kSize};
  for (auto& f : filters.list) {
    SCOPED_TRACE(f->className());
    SRECT q;
    ASSERT_TRUE(f->growBounds(content, content, &q, 1, {}));
    MemoryCanvas alone(q.width(), q.height(), kPixelArgb32);
    MemoryCanvas banded(q.width(), q.height(), kPixelArgb32);
    f->environment = {&factory, nullptr, 10};
    ASSERT_TRUE(f->apply(&src, content, &alone, q, content, {}));
    ThreadPool pool(5);
    f->environment.pool = &pool;
    ASSERT_TRUE(f->apply(&src, content, &banded, q, content, {}));
    EXPECT_EQ(pool.posts, 4);
    for (int32_t y = 0; y < q.height(); y++) {
      for (int32_t x = 0; x < q.width(); x++)
        ASSERT_EQ(*alone.pixel32(x, y), *banded.pixel32(x, y)) << x << "," << y;
    }
    EXPECT_EQ(src.lockCount(), 0);
    EXPECT_EQ(alone.lockCount(), 0);
  }
}

}  // namespace
}  // namespace coreplayer
