// The G.711 conversions, against the reference points and against libavcodec's pcm_alaw and pcm_mulaw on
// every input; the packet-loss concealer's delay, pitch search, attenuation and silence.
#include "media/codecs/g711.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tests/media/codecs/av_audio.h"

namespace coreplayer {
namespace {

TEST(G711, ReferencePoints) {
  EXPECT_EQ(linearToAlaw(0), 0xD5);
  EXPECT_EQ(linearToAlaw(-1), 0x55);
  EXPECT_EQ(linearToAlaw(32767), 0xAA);
  EXPECT_EQ(alawToLinear(0xD5), 8);
  EXPECT_EQ(alawToLinear(0x55), -8);
  EXPECT_EQ(linearToMulaw(0), 0xFF);
  EXPECT_EQ(linearToMulaw(32767), 0x80);
  EXPECT_EQ(linearToMulaw(-32768), 0x00);
  EXPECT_EQ(mulawToLinear(0xFF), 0);
  EXPECT_EQ(mulawToLinear(0x7F), 0);
}

// Every 16-bit input encodes, and every code decodes, exactly as the library's codecs do.
TEST(G711, EveryInputAndCodeMatchesTheLibrary) {
  struct Law {
    AVCodecID id;
    uint8_t (*encode)(int32_t);
    int16_t (*decode)(uint8_t);
  };
  for (const Law& law : {Law{AV_CODEC_ID_PCM_ALAW, linearToAlaw, alawToLinear},
                         Law{AV_CODEC_ID_PCM_MULAW, linearToMulaw, mulawToLinear}}) {
    SCOPED_TRACE(law.id);
    std::vector<int16_t> all(65536);
    for (int32_t i = 0; i < 65536; i++) all[size_t(i)] = int16_t(i - 32768);
    AVCodecContext* encoder = testaudio::openPeer(law.id, true, 8000);
    ASSERT_NE(encoder, nullptr);
    std::vector<std::vector<uint8_t>> packets = testaudio::peerEncode(encoder, all);
    avcodec_free_context(&encoder);
    std::vector<uint8_t> codes;
    for (const auto& p : packets) codes.insert(codes.end(), p.begin(), p.end());
    ASSERT_EQ(codes.size(), all.size());
    // The library encodes through a table of its own rounding; the reference form here keeps the segment
    // search, so the two may differ only near a decision level, and then choose the two levels beside the
    // input.
    std::vector<int32_t> levels;
    for (int i = 0; i < 256; i++) levels.push_back(law.decode(uint8_t(i)));
    int mismatches = 0;
    for (size_t i = 0; i < all.size(); i++) {
      const uint8_t ours = law.encode(all[i]);
      if (ours == codes[i]) continue;
      mismatches++;
      const int32_t a = law.decode(ours), b = law.decode(codes[i]);
      const int32_t lo = std::min(a, b), hi = std::max(a, b), x = all[i];
      ASSERT_TRUE(lo <= x && x <= hi) << x;
      for (int32_t level : levels) ASSERT_FALSE(lo < level && level < hi) << x << " lies across a level";
    }
    EXPECT_LT(mismatches, 1000);

    std::vector<uint8_t> every(256);
    for (int i = 0; i < 256; i++) every[size_t(i)] = uint8_t(i);
    AVCodecContext* decoder = testaudio::openPeer(law.id, false, 8000);
    ASSERT_NE(decoder, nullptr);
    std::vector<int16_t> decoded = testaudio::peerDecode(decoder, {every});
    avcodec_free_context(&decoder);
    ASSERT_EQ(decoded.size(), 256u);
    for (int i = 0; i < 256; i++) EXPECT_EQ(law.decode(uint8_t(i)), decoded[size_t(i)]) << i;
  }
}

struct Concealer {
  explicit Concealer(int32_t length) : c(std::make_unique<G711PacketLossConcealer>()) {
    init(c.get(), length);
  }
  std::unique_ptr<G711PacketLossConcealer> c;
};

// A tone whose period is `period` samples, frame `index` of `length` samples.
std::vector<int16_t> toneFrame(int32_t index, int32_t length, int32_t period) {
  std::vector<int16_t> f(static_cast<size_t>(length));
  for (int32_t i = 0; i < length; i++)
    f[size_t(i)] = int16_t(8000 * std::sin(2 * M_PI * double(index * length + i) / period));
  return f;
}

TEST(G711Concealer, AGoodFrameComesBackDelayedByThirtySamples) {
  Concealer k(80);
  EXPECT_EQ(frameLength(k.c.get()), 80);
  EXPECT_DOUBLE_EQ(k.c->attenuationStep, 0.00125);
  std::vector<int16_t> frame(80), sent(80);
  for (int i = 0; i < 80; i++) frame[size_t(i)] = sent[size_t(i)] = int16_t(i + 1);
  addToHistory(k.c.get(), frame.data());
  for (int i = 0; i < 30; i++) EXPECT_EQ(frame[size_t(i)], 0) << i;
  for (int i = 30; i < 80; i++) EXPECT_EQ(frame[size_t(i)], sent[size_t(i - 30)]) << i;
}

TEST(G711Concealer, ASilentHistoryGivesPitch21AndATonesPeriodIsFound) {
  Concealer silent(80);
  std::vector<int16_t> frame(80);
  concealFrame(silent.c.get(), frame.data());
  EXPECT_EQ(silent.c->pitch, 21);
  EXPECT_EQ(silent.c->erasureCount, 1);

  Concealer tone(80);
  for (int32_t f = 0; f < 15; f++) {
    std::vector<int16_t> good = toneFrame(f, 80, 40);
    addToHistory(tone.c.get(), good.data());
  }
  concealFrame(tone.c.get(), frame.data());
  EXPECT_EQ(tone.c->pitch, 40) << "not 20, where the tone is turned over";
  // The synthetic frame (the history's newest) continues the tone closely.
  std::vector<int16_t> truth = toneFrame(15, 80, 40);
  const int16_t* synthetic = tone.c->history + G711PacketLossConcealer::kHistoryLength - 80;
  double error = 0;
  for (int i = 0; i < 80; i++) error = std::max(error, std::abs(double(synthetic[i]) - truth[size_t(i)]));
  EXPECT_LT(error, 400);
}

// Seven losses in a row: the fourth to sixth frames repeat the pitch segment at falling gain, the seventh
// is silence, the count stops at 6, and the good frame after them fades in from the repeated segment.
TEST(G711Concealer, LongLossesAttenuateThenFallSilent) {
  Concealer k(80);
  for (int32_t f = 0; f < 15; f++) {
    std::vector<int16_t> good = toneFrame(f, 80, 40);
    addToHistory(k.c.get(), good.data());
  }
  constexpr int32_t kNewest = G711PacketLossConcealer::kHistoryLength - 80;
  std::vector<int16_t> frame(80);
  double previousPeak = 1e9;
  for (int call = 1; call <= 9; call++) {
    SCOPED_TRACE(call);
    std::vector<int16_t> before(k.c->history + kNewest, k.c->history + kNewest + 80);
    concealFrame(k.c.get(), frame.data());
    EXPECT_EQ(k.c->erasureCount, std::min(call, 6));
    double peak = 0;
    for (int i = 0; i < 80; i++) peak = std::max(peak, std::abs(double(k.c->history[kNewest + i])));
    if (call >= 4 && call <= 6) {
      EXPECT_GT(peak, 0);
      EXPECT_LT(peak, previousPeak * 0.9) << "each further frame is quieter";
      EXPECT_LT(peak, 8000 * (1 - 0.2 * (call - 2)));
    }
    if (call == 7) {
      for (int i = 0; i < 30; i++) EXPECT_EQ(frame[size_t(i)], before[size_t(50 + i)]) << i;
      for (int i = 30; i < 80; i++) EXPECT_EQ(frame[size_t(i)], 0) << i;
    }
    if (call > 7)
      for (int i = 0; i < 80; i++) EXPECT_EQ(frame[size_t(i)], 0) << i;
    previousPeak = peak;
  }
  const std::vector<int16_t> good = toneFrame(24, 80, 40);
  std::vector<int16_t> frameIn = good;
  addToHistory(k.c.get(), frameIn.data());
  EXPECT_EQ(k.c->erasureCount, 0);
  EXPECT_NEAR(k.c->history[kNewest + 79], good[79], 1) << "the fade ends on the frame's own sample";
}

// Lengths the delayed store cannot hold are left alone rather than read from before the history.
TEST(G711Concealer, FrameLengthsOutsideOneTo960DoNothing) {
  for (int32_t length : {0, -5, 961, 990, 40000}) {
    SCOPED_TRACE(length);
    Concealer k(length);
    EXPECT_EQ(k.c->attenuationStep, 0);
    std::vector<int16_t> frame(1000, 7);
    addToHistory(k.c.get(), frame.data());
    concealFrame(k.c.get(), frame.data());
    EXPECT_EQ(frame, std::vector<int16_t>(1000, 7));
    EXPECT_EQ(k.c->erasureCount, 0);
  }
  Concealer longest(960);
  std::vector<int16_t> frame(960, 3);
  addToHistory(longest.c.get(), frame.data());
  EXPECT_EQ(frame[29], 0);
  EXPECT_EQ(frame[30], 3);
}

}  // namespace
}  // namespace coreplayer
