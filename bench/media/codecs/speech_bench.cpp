// The speech codecs against libavcodec in the same run: G.711 A-law against pcm_alaw, encoding 48000
// samples of a tone and decoding the 48000 codes back; Nellymoser decoding of 100 blocks (written by the
// library's encoder) against its nellymoser decoder. The ratio is our time / the peer's time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/compare.h"
#include "media/codecs/g711.h"
#include "media/codecs/nellymoser.h"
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

void BM_NellymoserDecode(benchmark::State& state) {
  std::vector<int16_t> samples = tone();
  samples.resize(100 * coreplayer::nellymoser::kBlockSamples);
  AVCodecContext* encoder = testaudio::openPeer(AV_CODEC_ID_NELLYMOSER, true, 8000);
  AVCodecContext* peer = testaudio::openPeer(AV_CODEC_ID_NELLYMOSER, false, 8000);
  if (!encoder || !peer) return state.SkipWithError("no nellymoser codec");
  const std::vector<std::vector<uint8_t>> blocks = testaudio::peerEncode(encoder, samples);
  avcodec_free_context(&encoder);
  coreplayer::nellymoser::NellyCodecHandle* decoder = nullptr;
  coreplayer::nellymoser::createDecoder(&decoder);
  std::vector<int16_t> out(coreplayer::nellymoser::kBlockSamples);
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (const std::vector<uint8_t>& b : blocks) {
          std::vector<uint8_t> block = b;
          coreplayer::nellymoser::NellyBlockParams p;
          p.samples = out.data();
          p.bits = block.data();
          p.size = uint16_t(block.size());
          coreplayer::nellymoser::nellyDecoderEntry(decoder, &p);
        }
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        std::vector<int16_t> decoded = testaudio::peerDecode(peer, blocks);
        benchmark::DoNotOptimize(decoded.data());
      });
  coreplayer::nellymoser::destroyDecoder(&decoder);
  avcodec_free_context(&peer);
}

}  // namespace

BENCHMARK(BM_NellymoserDecode)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AlawEncode)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AlawDecode)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
