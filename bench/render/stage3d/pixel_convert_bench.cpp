// Texture pixel conversion of a 2048 x 2048 BGRA image to the two packed 16-bit formats, against libswscale
// converting the same image to RGB565 and RGB444 in the same run.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <vector>

#include "bench/compare.h"
#include "render/stage3d/null_device3d.h"
#include "render/stage3d/pixel_convert.h"
#include "vm/gc/fixed_malloc.h"

namespace {

constexpr int kSide = 2048;

std::vector<uint8_t> image() {
  std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
  uint32_t x = 12345;
  for (uint8_t& b : pixels) {
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 16);
  }
  return pixels;
}

void convertAgainstSwscale(benchmark::State& state, uint32_t targetFormat, AVPixelFormat peerFormat) {
  av_log_set_level(AV_LOG_ERROR);
  const std::vector<uint8_t> source = image();
  coreplayer::NullDevice3D device(false);
  coreplayer::Texture3DBase* texture = device.createTexture(kSide, kSide, targetFormat, false, 0);
  SwsContext* sws = sws_getContext(kSide, kSide, AV_PIX_FMT_BGRA, kSide, kSide, peerFormat, SWS_POINT,
                                   nullptr, nullptr, nullptr);
  std::vector<uint8_t> peerOut(size_t(kSide) * kSide * 2);
  const uint8_t* planes[1] = {source.data()};
  const int strides[1] = {kSide * 4};
  uint8_t* outPlanes[1] = {peerOut.data()};
  const int outStrides[1] = {kSide * 2};
  tarro::bench::compareWithPeer(
      state,
      [&] {
        size_t rowBytes = 0;
        uint8_t* out = coreplayer::convertTexturePixels(*texture, source.data(), 1, kSide * 4, kSide, kSide,
                                                        targetFormat, &rowBytes);
        benchmark::DoNotOptimize(out);
        QZgc::systemFree(out);
      },
      [&] {
        sws_scale(sws, planes, strides, 0, kSide, outPlanes, outStrides);
        benchmark::DoNotOptimize(peerOut.data());
      });
  sws_freeContext(sws);
  texture->release();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void BM_ConvertTo565(benchmark::State& state) {
  convertAgainstSwscale(state, 9, AV_PIX_FMT_RGB565LE);
}
void BM_ConvertTo4444(benchmark::State& state) {
  convertAgainstSwscale(state, 10, AV_PIX_FMT_RGB444LE);
}

BENCHMARK(BM_ConvertTo565)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertTo4444)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
