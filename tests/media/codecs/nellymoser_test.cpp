// The Nellymoser codec: the block layout of silence, the decoding of an all-zero block, the result codes in
// their order of checking, the bit allocation's budget, and blocks that cross-decode both ways with
// libavcodec's encoder and decoder.
#include "media/codecs/nellymoser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "tests/media/codecs/av_audio.h"

namespace coreplayer::nellymoser {
namespace {

using Bytes = std::vector<uint8_t>;

struct Codec {
  Codec() {
    EXPECT_EQ(createEncoder(&encoder), kNellyOk);
    EXPECT_EQ(createDecoder(&decoder), kNellyOk);
  }
  ~Codec() {
    destroyEncoder(&encoder);
    destroyDecoder(&decoder);
  }
  Bytes encode(const int16_t* samples) {
    Bytes block(kBlockBytes, 0xEE);
    NellyBlockParams p;
    p.samples = const_cast<int16_t*>(samples);
    p.bits = block.data();
    p.size = kBlockBytes;
    EXPECT_EQ(nellyCodecEntry(encoder, &p), kNellyOk);
    EXPECT_EQ(p.writeByte, 0) << "one block fills the ring exactly";
    return block;
  }
  std::vector<int16_t> decode(Bytes block) {
    std::vector<int16_t> out(kBlockSamples);
    NellyBlockParams p;
    p.samples = out.data();
    p.bits = block.data();
    p.size = kBlockBytes;
    EXPECT_EQ(nellyDecoderEntry(decoder, &p), kNellyOk);
    EXPECT_EQ(p.sampleCount, kBlockSamples);
    EXPECT_EQ(p.readByte, 0);
    return out;
  }
  NellyCodecHandle* encoder = nullptr;
  NellyCodecHandle* decoder = nullptr;
};

TEST(Nellymoser, SilenceTakesTheFirstInitialLevelAndTheNearestDelta) {
  Codec c;
  std::vector<int16_t> zeros(kBlockSamples, 0);
  Bytes block = c.encode(zeros.data());
  EXPECT_EQ(block[0] & 0x3F, 0) << "band 0: index 0 (3134)";
  EXPECT_EQ((block[0] >> 6 | block[1] << 2) & 0x1F, 9) << "band 1: delta index 9 (-3030)";
  std::vector<int16_t> decoded = c.decode(block);
  for (int16_t s : decoded) EXPECT_LT(std::abs(s), 64);
}

TEST(Nellymoser, AnAllZeroBlockDecodesToLowNoise) {
  Codec c;
  int32_t peak = 0;
  for (int i = 0; i < 4; i++)
    for (int16_t s : c.decode(Bytes(kBlockBytes, 0))) peak = std::max<int32_t>(peak, std::abs(s));
  EXPECT_LT(peak, 256);
}

TEST(Nellymoser, ResultCodesInTheirOrderOfChecking) {
  Codec c;
  int16_t samples[kBlockSamples] = {};
  uint8_t bits[kBlockBytes] = {};
  auto params = [&] {
    NellyBlockParams p;
    p.samples = samples;
    p.bits = bits;
    p.size = kBlockBytes;
    return p;
  };
  struct Case {
    const char* what;
    bool encode;
    void (*edit)(NellyBlockParams&);
    int32_t code;
  };
  const Case cases[] = {
      {"write bit 8", true, [](NellyBlockParams& p) { p.writeBit = 8; }, kNellyBadWriteBit},
      {"read bit 8", false, [](NellyBlockParams& p) { p.readBit = 8; }, kNellyBadReadBit},
      {"no samples and no bits", true,
       [](NellyBlockParams& p) {
         p.samples = nullptr;
         p.bits = nullptr;
       },
       kNellyNoBits},
      {"no samples", false, [](NellyBlockParams& p) { p.samples = nullptr; }, kNellyNoSamples},
      {"read byte at the size", false, [](NellyBlockParams& p) { p.readByte = kBlockBytes; },
       kNellyBadReadByte},
      {"empty ring", true, [](NellyBlockParams& p) { p.size = 0; }, kNellyBadReadByte},
      {"write byte past the size", true, [](NellyBlockParams& p) { p.writeByte = 70; }, kNellyBadWriteByte},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    NellyBlockParams p = params();
    k.edit(p);
    EXPECT_EQ(k.encode ? nellyCodecEntry(c.encoder, &p) : nellyDecoderEntry(c.decoder, &p), k.code);
  }
  NellyBlockParams p = params();
  EXPECT_EQ(nellyCodecEntry(c.decoder, &p), kNellyNotEncoder);
  EXPECT_EQ(nellyDecoderEntry(c.encoder, &p), kNellyNotDecoder);
  EXPECT_EQ(nellyDecoderEntry(nullptr, &p), kNellyBadHandle);
  EXPECT_EQ(nellyDecoderEntry(c.decoder, nullptr), kNellyNoParams);
  EXPECT_EQ(destroyDecoder(&c.encoder), kNellyNotEncoder) << "a wrong kind on destroy is 6110";
  EXPECT_EQ(destroyEncoder(&c.decoder), kNellyNotEncoder);
  NellyCodecHandle* h = nullptr;
  ASSERT_EQ(createDecoder(&h), kNellyOk);
  EXPECT_EQ(destroyDecoder(&h), kNellyOk);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(destroyDecoder(&h), kNellyNoParams) << "a second destroy through the same pointer";
  EXPECT_EQ(destroyDecoder(nullptr), kNellyNoParams);
}

TEST(Nellymoser, TheAllocationNeverSpendsMoreThanTheBudget) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; round++) {
    float levels[124];
    const int32_t base = int32_t(random() % 40000) - 10000;
    for (float& l : levels) l = float(base + int32_t(random() % 30000) - 15000);
    int32_t widths[124];
    allocateBits(levels, widths);
    int32_t total = 0;
    for (int32_t w : widths) {
      EXPECT_GE(w, 0);
      EXPECT_LE(w, 6);
      total += w;
    }
    EXPECT_LE(total, 198) << round;
  }
}

// The signal-to-noise ratio of `decoded` against `source` at the lag (0 to 512 samples) that suits best.
double bestSnr(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded) {
  double best = -100;
  for (size_t lag = 0; lag <= 512; lag++) {
    double signal = 0, noise = 0;
    for (size_t i = 1024; i + lag < decoded.size() && i < source.size(); i++) {
      const double s = source[i], d = decoded[i + lag];
      signal += s * s;
      noise += (s - d) * (s - d);
    }
    if (noise > 0) best = std::max(best, 10 * std::log10(signal / noise));
  }
  return best;
}

// A 1 kHz tone sampled at 11025 Hz encoded and decoded by every pairing of our codec and the library's:
// each pairing keeps the tone within 2 dB of the library's own round trip. (At 8000 Hz a 1 kHz tone sits
// on the edge between two coefficients, where the format itself, in either implementation alike, keeps only
// a fifth of its amplitude; that would hide a fault behind a low ratio.)
TEST(NellymoserPeer, BlocksCrossDecodeBothWaysWithTheLibrary) {
  constexpr int kBlocks = 40;
  std::vector<int16_t> tone(kBlocks * kBlockSamples);
  for (size_t i = 0; i < tone.size(); i++)
    tone[i] = int16_t(10000 * std::sin(2 * M_PI * 1000.0 * double(i) / 11025));

  Codec ours;
  std::vector<Bytes> ourBlocks;
  for (int b = 0; b < kBlocks; b++) ourBlocks.push_back(ours.encode(tone.data() + b * kBlockSamples));
  AVCodecContext* peerEncoder = testaudio::openPeer(AV_CODEC_ID_NELLYMOSER, true, 8000);
  ASSERT_NE(peerEncoder, nullptr);
  std::vector<Bytes> peerBlocks = testaudio::peerEncode(peerEncoder, tone);
  avcodec_free_context(&peerEncoder);
  ASSERT_GE(peerBlocks.size(), size_t(kBlocks - 2));
  for (const Bytes& b : peerBlocks) ASSERT_EQ(b.size(), size_t(kBlockBytes));

  auto peerDecode = [](const std::vector<Bytes>& blocks) {
    AVCodecContext* d = testaudio::openPeer(AV_CODEC_ID_NELLYMOSER, false, 8000);
    EXPECT_NE(d, nullptr);
    std::vector<int16_t> out = testaudio::peerDecode(d, blocks);
    avcodec_free_context(&d);
    return out;
  };
  auto ourDecode = [](const std::vector<Bytes>& blocks) {
    Codec c;
    std::vector<int16_t> out;
    for (const Bytes& b : blocks) {
      std::vector<int16_t> s = c.decode(b);
      out.insert(out.end(), s.begin(), s.end());
    }
    return out;
  };
  const double reference = bestSnr(tone, peerDecode(peerBlocks));
  EXPECT_GT(reference, 10);
  const double oursToPeer = bestSnr(tone, peerDecode(ourBlocks));
  const double peerToOurs = bestSnr(tone, ourDecode(peerBlocks));
  const double oursToOurs = bestSnr(tone, ourDecode(ourBlocks));
  EXPECT_NEAR(oursToPeer, reference, 2.0);
  EXPECT_NEAR(peerToOurs, reference, 2.0);
  EXPECT_NEAR(oursToOurs, reference, 2.0);
}

}  // namespace
}  // namespace coreplayer::nellymoser
