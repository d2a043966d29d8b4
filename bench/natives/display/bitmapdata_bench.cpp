// BitmapData's pixel natives against pixman in the same run (ratios in the `ratio` counter), on 1024 x 1024
// bitmaps made by the script constructor of a booted platform core:
//   GetSetPixel32: 10^6 getPixel32 / setPixel32 pairs on a transparent bitmap, against the same loads and
//     stores with the same premultiplication done inline on plain memory (the floor of the conversion);
//   FillRect: the whole bitmap, against pixman_image_fill_rectangles (SRC);
//   CopyPixelsOpaque, CopyPixelsTransparent, CopyPixelsMergeAlpha: the whole bitmap from another one,
//     against pixman_image_composite32 with SRC (x8r8g8b8), SRC (a8r8g8b8) and OVER;
//   CopyPixelsFloor: the opaque copy against memcpy of the same bytes.
// The natives are called as the generated thunks call them.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/compare.h"
#include "bench/natives/display/bitmap_bench_world.h"
#include "natives/display/bitmap_objects.h"
#include "natives/events/event_hooks.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_parts.h"
#include "render/soft/bitmap_core.h"
#include "render/soft/colour_math.h"
#include "scripts/core/builtin_library.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"

namespace {

namespace sp = scripts_platform::natives;
using coreplayer::BitmapDataObject;

using tarro::bench::benchWorld;
using tarro::bench::BitmapBenchWorld;
constexpr int kSide = BitmapBenchWorld::kSide;
constexpr int kPixelCalls = 1000000;

// A pixman image over a core's rows.
pixman_image_t* imageOf(BitmapDataObject* bitmap, bool transparent) {
  coreplayer::SBitmapCore* c = bitmap->bitmapCore();
  return pixman_image_create_bits(transparent ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, kSide, kSide, c->row(0),
                                  c->rowStride() * 4);
}

void BM_GetSetPixel32(benchmark::State& state) {
  BitmapBenchWorld& w = benchWorld();
  BitmapDataObject* b = w.bitmap(0, true);
  std::vector<uint32_t> plain(size_t(kSide) * kSide, 0x80402010u);
  uint32_t sink = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        w.run([&] {
          for (int i = 0; i < kPixelCalls; i++) {
            const int32_t x = i & (kSide - 1), y = (i >> 10) & (kSide - 1);
            sp::BitmapData_setPixel32(b, x, y, sp::BitmapData_getPixel32(b, y, x) ^ 0x00FF00FFu);
          }
        });
      },
      [&] {
        for (int i = 0; i < kPixelCalls; i++) {
          const int32_t x = i & (kSide - 1), y = (i >> 10) & (kSide - 1);
          const uint32_t read =
              coreplayer::unmultiplyArgb(plain[size_t(x) * kSide + size_t(y)]) ^ 0x00FF00FFu;
          plain[size_t(y) * kSide + size_t(x)] =
              coreplayer::multiplyArgbByAlpha(read | 0xFF000000u, read >> 24);
        }
        sink ^= plain[7];
        benchmark::DoNotOptimize(sink);
      });
}

void BM_FillRect(benchmark::State& state) {
  BitmapBenchWorld& w = benchWorld();
  BitmapDataObject* b = w.bitmap(0, true);
  BitmapDataObject* peer = w.bitmap(1, true);
  pixman_image_t* image = imageOf(peer, true);
  const pixman_color_t colour{0x4000, 0x2000, 0x1000, 0x8000};
  const pixman_rectangle16_t rect{0, 0, kSide, kSide};
  auto* area = reinterpret_cast<coreplayer::RectangleObject*>(w.whole);
  tarro::bench::compareWithPeer(
      state,
      [&] {
        w.run([&] { sp::BitmapData_fillRect(b, area, 0x80804020u); });
        benchmark::ClobberMemory();
      },
      [&] {
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, image, &colour, 1, &rect);
        benchmark::ClobberMemory();
      });
  pixman_image_unref(image);
}

void runCopy(benchmark::State& state, bool transparent, bool merge) {
  BitmapBenchWorld& w = benchWorld();
  BitmapDataObject* src = w.bitmap(0, transparent);
  BitmapDataObject* dst = w.bitmap(1, transparent);
  BitmapDataObject* peerDst = w.bitmap(2, transparent);
  pixman_image_t* from = imageOf(src, transparent);
  pixman_image_t* to = imageOf(peerDst, transparent);
  auto* area = reinterpret_cast<coreplayer::RectangleObject*>(w.whole);
  auto* at = reinterpret_cast<coreplayer::PointObject*>(w.origin);
  tarro::bench::compareWithPeer(
      state,
      [&] {
        w.run([&] { sp::BitmapData_copyPixels(dst, src, area, at, nullptr, nullptr, merge); });
        benchmark::ClobberMemory();
      },
      [&] {
        pixman_image_composite32(merge ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0,
                                 kSide, kSide);
        benchmark::ClobberMemory();
      });
  pixman_image_unref(to);
  pixman_image_unref(from);
}

void BM_CopyPixelsOpaque(benchmark::State& state) {
  runCopy(state, false, false);
}
void BM_CopyPixelsTransparent(benchmark::State& state) {
  runCopy(state, true, false);
}
void BM_CopyPixelsMergeAlpha(benchmark::State& state) {
  runCopy(state, true, true);
}

void BM_CopyPixelsFloor(benchmark::State& state) {
  BitmapBenchWorld& w = benchWorld();
  BitmapDataObject* src = w.bitmap(0, false);
  BitmapDataObject* dst = w.bitmap(1, false);
  std::vector<uint32_t> from(size_t(kSide) * kSide, 1), to(size_t(kSide) * kSide, 2);
  auto* area = reinterpret_cast<coreplayer::RectangleObject*>(w.whole);
  auto* at = reinterpret_cast<coreplayer::PointObject*>(w.origin);
  tarro::bench::compareWithPeer(
      state,
      [&] {
        w.run([&] { sp::BitmapData_copyPixels(dst, src, area, at, nullptr, nullptr, false); });
        benchmark::ClobberMemory();
      },
      [&] {
        std::memcpy(to.data(), from.data(), to.size() * 4);
        benchmark::ClobberMemory();
      });
}

}  // namespace

BENCHMARK(BM_GetSetPixel32)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillRect)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyPixelsOpaque)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyPixelsTransparent)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyPixelsMergeAlpha)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyPixelsFloor)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
