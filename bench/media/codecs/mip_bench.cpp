// Building the reduced levels of a 2048 x 2048 premultiplied picture: the level 2, 4 or 8 times smaller made
// straight from the full picture (each 2 x 2 block summed and shifted right by 2, band by band, as many
// times as the factor needs) against pixman's separable box filter scaled by the same factor, the nearest
// peer that averages a whole block. The ratio is our time / the peer's time.
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/compare.h"
#include "media/codecs/bitmap_bits.h"

namespace {

using namespace coreplayer;

constexpr int kSide = 2048;

void fillPicture(uint32_t* p) {
  for (int y = 0; y < kSide; y++)
    for (int x = 0; x < kSide; x++) {
      const uint32_t a = uint32_t((x ^ y) & 0xFF) | 0x80;
      p[size_t(y) * kSide + size_t(x)] =
          a << 24 | ((x * a / 255) & 0xFF) << 16 | ((y * a / 255) & 0xFF) << 8 | (((x + y) * a / 255) & 0xFF);
    }
}

void BM_MipLevel(benchmark::State& state) {
  const int factor = int(state.range(0));
  BitmapBits top;
  top.allocBits(bm32Bit, kSide, kSide, nullptr, false, false);
  fillPicture(reinterpret_cast<uint32_t*>(top.pixels()));
  BitmapBits* level = &top;
  for (int f = factor; f > 1; f /= 2) level = level->getMipChild(nullptr);

  pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide,
                                                    reinterpret_cast<uint32_t*>(top.pixels()), kSide * 4);
  const int side = kSide / factor;
  std::vector<uint32_t> theirs(size_t(side) * side);
  pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, theirs.data(), side * 4);
  pixman_transform_t scale;
  pixman_transform_init_scale(&scale, pixman_int_to_fixed(factor), pixman_int_to_fixed(factor));
  pixman_image_set_transform(source, &scale);
  int n = 0;
  pixman_fixed_t* params = pixman_filter_create_separable_convolution(
      &n, pixman_int_to_fixed(factor), pixman_int_to_fixed(factor), PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX,
      PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 1, 1);
  pixman_image_set_filter(source, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
  tarro::bench::compareWithPeer(
      state,
      [&] {
        level->purgeBits(false);
        level->buildMipLevel(nullptr);
        benchmark::DoNotOptimize(level->pixels());
      },
      [&] {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, side, side);
        benchmark::DoNotOptimize(theirs.data());
      });
  free(params);
  pixman_image_unref(target);
  pixman_image_unref(source);
}
BENCHMARK(BM_MipLevel)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
