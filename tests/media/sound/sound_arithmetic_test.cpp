#include "media/sound/sound_arithmetic.h"

#include <gtest/gtest.h>

#include <vector>

#include "player/movie/swf/sound_descriptor.h"

namespace coreplayer {
namespace {

constexpr uint32_t kMono8At22k = 0x08;  // rate code 2, 8-bit, mono

TEST(ConvertSoundFrames, A22kMono8BitPassBecomesStereo16BitWithMidpointsAcrossPasses) {
  std::vector<uint8_t> buffer(1024 * 4);
  LastFrame last;
  // First pass: the first frame is its own predecessor.
  for (int i = 0; i < 512; ++i) buffer[static_cast<size_t>(i)] = static_cast<uint8_t>(i & 0xFF);
  convertSoundFrames(buffer.data(), 1024, kMono8At22k, soundformat::kDevice, &last);
  const auto* out = reinterpret_cast<const int16_t*>(buffer.data());
  auto wide = [](int s) { return static_cast<int16_t>((s << 8) ^ 0x8000); };
  EXPECT_EQ(out[0], wide(0));
  EXPECT_EQ(out[4], wide(0));  // midpoint of 0 and 1, 8-bit shift
  EXPECT_EQ(out[6], wide(1));
  EXPECT_EQ(out[5], out[4]);  // both sides
  EXPECT_EQ(out[2046], wide(255));
  EXPECT_EQ(last.bytes[0], 255);  // the pass's last source frame

  // Second pass: its first output frame joins the previous pass's last frame.
  buffer[0] = 101;
  for (int i = 1; i < 512; ++i) buffer[static_cast<size_t>(i)] = 7;
  convertSoundFrames(buffer.data(), 1024, kMono8At22k, soundformat::kDevice, &last);
  EXPECT_EQ(out[0], wide((255 + 101) >> 1));
  EXPECT_EQ(out[1], out[0]);
  EXPECT_EQ(out[2], wide(101));
  EXPECT_EQ(out[2046], wide(7));
  EXPECT_EQ(out[2047], wide(7));
}

TEST(ConvertSoundFrames, WidthChannelAndRateStepsByFormat) {
  struct Case {
    const char* name;
    uint32_t source;
    uint32_t device;
    int32_t frames44;
    std::vector<int16_t> input;  // as source samples (8-bit ones in the low byte of each entry)
    std::vector<int16_t> output;
  };
  const Case cases[] = {
      {"16-bit mono 44k to stereo", 0x0E, 0x0F, 3, {100, -7, 3}, {100, 100, -7, -7, 3, 3}},
      {"16-bit stereo 44k to mono", 0x0F, 0x0E, 2, {100, -7, -3, 0}, {46, -1}},
      {"16-bit mono 11k to 44k: two doublings", 0x06, 0x0E, 8, {40, 80}, {40, 40, 40, 40, 50, 60, 70, 80}},
      {"16-bit stereo 44k to 22k", 0x0F, 0x0B, 4, {10, 20, 31, 40, -5, 0, -6, 1}, {20, 30, -5, 0}},
      {"same format: unchanged", 0x0F, 0x0F, 2, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int16_t> buffer(64, 0);
    std::copy(c.input.begin(), c.input.end(), buffer.begin());
    LastFrame last;
    convertSoundFrames(reinterpret_cast<uint8_t*>(buffer.data()), c.frames44, c.source, c.device, &last);
    buffer.resize(c.output.size());
    EXPECT_EQ(buffer, c.output);
  }
  // 16-bit to 8-bit keeps the high byte, offset to unsigned.
  int16_t wide[2] = {0x1234, -0x0100};
  LastFrame last;
  convertSoundFrames(reinterpret_cast<uint8_t*>(wide), 2, 0x0E, 0x0C, &last);
  const auto* narrow = reinterpret_cast<const uint8_t*>(wide);
  EXPECT_EQ(narrow[0], 0x92);
  EXPECT_EQ(narrow[1], 0x7F);
}

SoundEnvelope envelope(std::initializer_list<SoundEnvelopePoint> points) {
  SoundEnvelope e;
  for (const SoundEnvelopePoint& p : points) e.points[e.count++] = p;
  return e;
}

TEST(ApplyEnvelope, RampsBetweenPointsAndHoldsOutsideThem) {
  // 0 to full over 1024 frames: a linear rise from silence.
  std::vector<int16_t> buffer(2048, 16384);
  const SoundEnvelope rise = envelope({{0, 0, 0}, {1024, 32768, 32768}});
  applyEnvelope(soundformat::kDevice, reinterpret_cast<uint8_t*>(buffer.data()), 1024, 0, rise);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], 0);
  for (int f = 1; f < 1024; ++f) {
    EXPECT_NEAR(buffer[2 * f], 16 * f, 1) << f;
    EXPECT_EQ(buffer[2 * f + 1], buffer[2 * f]);
  }

  // A point inside the buffer changes the ramp at that frame: full, then down to silence over 256 frames,
  // then silence held; the right side keeps its own levels.
  std::vector<int16_t> second(2048, 1000);
  const SoundEnvelope fall = envelope({{0, 32768, 16384}, {1500, 32768, 16384}, {1756, 0, 16384}});
  applyEnvelope(soundformat::kDevice, reinterpret_cast<uint8_t*>(second.data()), 1024, 1024, fall);
  EXPECT_EQ(second[2 * 475], 1000);      // 1024 + 475 = 1499: before the fall
  EXPECT_EQ(second[2 * 476], 1000);      // 1500: the fall starts at full level
  EXPECT_NEAR(second[2 * 604], 500, 4);  // halfway down
  EXPECT_EQ(second[2 * 732], 0);
  EXPECT_EQ(second[2 * 1023], 0);
  EXPECT_EQ(second[2 * 1023 + 1], 500);

  // Mono formats take the average of both sides' gains; 8-bit silence is 0x80.
  std::vector<uint8_t> eightBit(1024, 0xC0);
  applyEnvelope(0x0C, eightBit.data(), 1024, 0, envelope({{0, 32768, 0}}));
  EXPECT_EQ(eightBit[10], 0xA0);
  applyEnvelope(0x0C, eightBit.data(), 1024, 0, envelope({{0, 0, 0}}));
  EXPECT_EQ(eightBit[10], 0x80);

  // Points closer together than one frame at the sound's rate still end the walk.
  std::vector<int16_t> slow(256, 100);
  applyEnvelope(0x02, reinterpret_cast<uint8_t*>(slow.data()), 2048, 0,
                envelope({{0, 0, 0}, {3, 32768, 32768}, {5, 0, 0}, {6, 32768, 32768}}));
  EXPECT_EQ(slow[255], 100);
}

TEST(SoundXformArithmetic, CombineAndApply) {
  struct Case {
    const char* name;
    SoundXform transform;
    int16_t left, right;
    int16_t outLeft, outRight;
  };
  const Case cases[] = {
      {"volume 50 halves", {50, 100, 0, 0, 100}, 1001, -999, 500, -499},
      {"left moves to the right", {100, 0, 0, 100, 0}, 1234, 77, 0, 1234},
      {"volume 200 saturates", {200, 100, 0, 0, 100}, 32767, -32768, 32767, -32768},
      {"both sides summed saturate", {100, 100, 100, 100, 100}, 30000, 30000, 32767, 32767},
      {"identity", {}, 5, 6, 5, 6},
      // A script may set any percentage: the products saturate instead of overflowing.
      {"huge gains saturate", {INT32_MAX, INT32_MAX, INT32_MIN, 1, INT32_MAX}, 3, 2, 32767, 32767},
      {"huge negative volume", {INT32_MIN, 100, 0, 0, 100}, 1, -1, -32768, 32767},
  };
  for (const Case& c : cases) {
    int16_t frame[2] = {c.left, c.right};
    applySoundXform(frame, 1, soundformat::kDevice, c.transform);
    EXPECT_EQ(frame[0], c.outLeft) << c.name;
    EXPECT_EQ(frame[1], c.outRight) << c.name;
  }
  int16_t mono[2] = {1001, -32768};
  applySoundXform(mono, 2, 0x0E, {150, 0, 0, 0, 0});
  EXPECT_EQ(mono[0], 1501);
  EXPECT_EQ(mono[1], -32768);
  uint8_t eightBit[2] = {0xFF, 0};
  applySoundXform(reinterpret_cast<int16_t*>(eightBit), 1, 0x0D, {50, 100, 0, 0, 100});
  EXPECT_EQ(eightBit[0], 0xFF);

  SoundXform result;
  combineSoundXform(&result, {50, 100, 0, 0, 100}, {50, 100, 0, 0, 100});
  EXPECT_EQ(result.volume, 25);
  EXPECT_EQ(result.leftToLeft, 100);
  // Pan to the right, then swap the sides: all of the left input ends on the left.
  combineSoundXform(&result, {100, 0, 0, 100, 100}, {100, 0, 100, 100, 0});
  EXPECT_EQ(result.leftToLeft, 100);
  EXPECT_EQ(result.rightToLeft, 100);
  EXPECT_EQ(result.leftToRight, 0);
  EXPECT_EQ(result.rightToRight, 0);
  // Chains of script transforms multiply: the results saturate.
  const SoundXform huge{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
  combineSoundXform(&result, huge, huge);
  EXPECT_EQ(result.volume, INT32_MAX);
  EXPECT_EQ(result.leftToLeft, INT32_MAX);
  EXPECT_EQ(result.rightToLeft, INT32_MIN);
}

TEST(StretchSamplesLinear, ARampStaysARampAtTheHigherRate) {
  // 8 kHz to 11.025 kHz: 256 frames become 352, 160 become 220.
  EXPECT_EQ(speechStretchedFrames(256), 352);
  EXPECT_EQ(speechStretchedFrames(160), 220);
  EXPECT_EQ(speechStretchedFrames(320), 441);
  EXPECT_EQ(speechStretchedFrames(0), 0);
  std::vector<int16_t> samples(441);
  for (int32_t k = 0; k < 320; ++k) samples[size_t(k)] = int16_t(k * 100 - 16000);
  stretchSamplesLinear(samples.data(), 320, 441);
  EXPECT_EQ(samples[0], -16000);
  EXPECT_EQ(samples[1], -15900);
  EXPECT_EQ(samples[440], 319 * 100 - 16000);
  // Output i stands at input i * 320 / 441.
  for (int32_t i = 2; i < 440; ++i) {
    const double x = double(i) * 320 / 441;
    EXPECT_NEAR(samples[size_t(i)], x * 100 - 16000, 1.0) << i;
  }
  // Not a stretch this interpolation can make: left as it is.
  int16_t two[2] = {5, 7};
  stretchSamplesLinear(two, 1, 2);
  EXPECT_EQ(two[0], 5);
  EXPECT_EQ(two[1], 7);
}

}  // namespace
}  // namespace coreplayer
