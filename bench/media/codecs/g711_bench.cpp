// G.711 A-law against libavcodec's pcm_alaw in the same run: encoding 48000 samples of a tone, and decoding
// the 48000 codes back. The ratio is our time / the peer's time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/compare.h"
#include "media/codecs/g711.h"
#include "tests/media/codecs/av_audio.h"

namespace {

constexpr int kSamples = 48000;

std::vector<int16_t> tone() {
  std::vector<int16_t> s(kSamples);
  for (int i = 0; i < kSamples; i++)
    s[size_t(i)] = int16_t(12000 * std::sin(i * 0.0731) + 3000 * std::sin(i * 0.61));
  return s;
}

void BM_AlawEncode(benchmark::State& state) {
  const std::vector<int16_t> samples = tone();
  std::vector<uint8_t> ours(samples.size());
  AVCodecContext* peer = testaudio::openPeer(AV_CODEC_ID_PCM_ALAW, true, 8000);
  if (!peer) return state.SkipWithError("no pcm_alaw encoder");
  size_t peerBytes = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (size_t i = 0; i < samples.size(); i++) ours[i] = coreplayer::linearToAlaw(samples[i]);
        benchmark::DoNotOptimize(ours.data());
      },
      [&] {
        peerBytes = testaudio::peerEncode(peer, samples).front().size();
        benchmark::DoNotOptimize(peerBytes);
      });
  avcodec_free_context(&peer);
}

void BM_AlawDecode(benchmark::State& state) {
  std::vector<uint8_t> codes;
  for (int16_t s : tone()) codes.push_back(coreplayer::linearToAlaw(s));
  std::vector<int16_t> ours(codes.size());
  AVCodecContext* peer = testaudio::openPeer(AV_CODEC_ID_PCM_ALAW, false, 8000);
  if (!peer) return state.SkipWithError("no pcm_alaw decoder");
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (size_t i = 0; i < codes.size(); i++) ours[i] = coreplayer::alawToLinear(codes[i]);
        benchmark::DoNotOptimize(ours.data());
      },
      [&] {
        std::vector<int16_t> out = testaudio::peerDecode(peer, {codes});
        benchmark::DoNotOptimize(out.data());
      });
  avcodec_free_context(&peer);
}

}  // namespace

BENCHMARK(BM_AlawEncode)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AlawDecode)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
