// A display decoder's conversion of a 1920 x 1080 4:2:0 picture into a 32-bit bitmap, on the calling thread
// alone and shared with 15 background workers, against libswscale's yuv420p to bgra conversion of the same
// planes on one thread, in the same run. The ratio is our time / the peer's.
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <memory>
#include <vector>

#include "bench/compare.h"
#include "media/codecs/bitmap_bits.h"
#include "platform/host/threads/background_threads.h"
#include "tests/media/video/video_fakes.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

void convertFrame(benchmark::State& state, host::BackgroundThreadManager* workers) {
  testdecode::TestVideoHost host;
  host.workers = workers;
  auto* decoder = new testdecode::PlaneDecoder(&host, kWidth, kHeight);
  coreplayer::BitmapBits bits;
  if (!bits.allocBits(coreplayer::bm32Bit, kWidth, kHeight, nullptr, false, true)) {
    state.SkipWithError("no bitmap");
    decoder->release();
    return;
  }
  const coreplayer::vcodec::VideoCodecHandle* h = decoder->codecHandle();
  SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_BGRA,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
  std::vector<uint8_t> peer(size_t(kWidth) * kHeight * 4);
  const uint8_t* planes[3] = {h->planes->y, h->planes->u, h->planes->v};
  const int strides[3] = {h->lumaStride, h->chromaStride, h->chromaStride};
  uint8_t* out[1] = {peer.data()};
  const int outStride[1] = {kWidth * 4};
  tarro::bench::compareWithPeer(
      state, [&] { benchmark::DoNotOptimize(decoder->convertFrameToArgbBitmap(&bits)); },
      [&] { benchmark::DoNotOptimize(sws_scale(sws, planes, strides, 0, kHeight, out, outStride)); });
  sws_freeContext(sws);
  decoder->release();
}

void BM_ConvertFrameOneThread(benchmark::State& state) {
  convertFrame(state, nullptr);
}
BENCHMARK(BM_ConvertFrameOneThread)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ConvertFrameFifteenWorkers(benchmark::State& state) {
  static host::BackgroundThreadManager workers(16);
  state.counters["workers"] = workers.count();
  convertFrame(state, &workers);
}
BENCHMARK(BM_ConvertFrameFifteenWorkers)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
