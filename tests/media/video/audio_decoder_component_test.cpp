// The engine's audio decoding component over the sound system's decoders: PCM packets come out byte for byte
// with the stream time of their first frame, one packet at a time, the output clock running on across
// packets that follow each other and starting again at a gap or a seek; formats without a decoder refuse to
// open.
#include "media/video/decode/audio_decoder_component.h"

#include <gtest/gtest.h>

#include <vector>

#include "media/sound/sound_formats.h"
#include "tests/media/video/decode_fixtures.h"

namespace {

using namespace VexilVideo;

constexpr uint8_t kPcmStereo44 = 0x3F;  // little-endian PCM, 44 kHz, 16-bit, stereo

// A PCM packet of `frames` frames whose bytes count up from `seed`.
MediaSample* pcmPacket(int64_t time, int32_t frames, uint8_t seed) {
  std::vector<uint8_t> body{kPcmStereo44};
  for (int32_t i = 0; i < frames * 4; ++i) body.push_back(uint8_t(seed + i));
  return testdecode::makeSample(body, time, MediaSample::kKindAudio);
}

struct Read {
  int32_t length = 0;
  int32_t time = 0;
  std::vector<uint8_t> bytes;
};

class AudioDecoderComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    component =
        new AudioDecoderComponent([](uint32_t code) { return coreplayer::createSoundDecompressor(code); });
    MediaStreamFormat f;
    f.audioCodec = 0x30;
    f.audioFormatByte = kPcmStereo44;
    ASSERT_EQ(component->open(f, &info), 1);
  }
  void TearDown() override { component->release(); }
  Read read(int32_t capacity) {
    Read r;
    r.bytes.resize(size_t(capacity));
    PcmRequest request;
    request.data = r.bytes.data();
    request.capacity = capacity;
    component->readAudio(&request);
    r.length = request.length;
    r.time = request.time;
    r.bytes.resize(size_t(std::max(request.length, 0)));
    return r;
  }

  AudioDecoderComponent* component = nullptr;
  MediaOutputInfo info;
};

TEST_F(AudioDecoderComponentTest, PcmComesOutByteForByteWithTheTimeOfItsFirstFrame) {
  EXPECT_EQ(info.audio.sampleRate, 44100);
  EXPECT_EQ(info.audio.channels, 2);
  EXPECT_EQ(info.audio.bytesPerSample, 2);
  ASSERT_EQ(component->submitPacket(pcmPacket(1000, 441, 7), 1), 1);
  MediaSample* waiting = pcmPacket(1010, 441, 9);
  EXPECT_EQ(component->submitPacket(waiting, 1), 0) << "one packet at a time";
  const Read first = read(1002);  // whole frames only
  ASSERT_EQ(first.length, 1000);
  EXPECT_EQ(first.time, 1000);
  for (int32_t i = 0; i < first.length; ++i) ASSERT_EQ(first.bytes[size_t(i)], uint8_t(7 + i)) << i;
  const Read rest = read(4096);
  EXPECT_EQ(rest.length, 441 * 4 - 1000);
  EXPECT_EQ(rest.time, 1005) << "250 frames later";
  EXPECT_EQ(rest.bytes.front(), uint8_t(7 + 1000));
  EXPECT_EQ(read(4096).length, 0) << "the packet has given everything";

  // The next packet follows on the running clock; one 500 ms later starts it again at its own time.
  ASSERT_EQ(component->submitPacket(waiting, 1), 1);
  EXPECT_EQ(read(4096).time, 1010);
  EXPECT_EQ(read(4096).length, 0);
  ASSERT_EQ(component->submitPacket(pcmPacket(1520, 100, 0), 1), 1);
  EXPECT_EQ(read(4096).time, 1520);
}

TEST_F(AudioDecoderComponentTest, ASeekDropsThePacketAndRestartsTheClock) {
  ASSERT_EQ(component->submitPacket(pcmPacket(1000, 441, 0), 1), 1);
  EXPECT_EQ(read(400).time, 1000);
  component->seek(5000);
  EXPECT_EQ(read(4096).length, 0);
  ASSERT_EQ(component->submitPacket(pcmPacket(5000, 441, 0), 1), 1);
  EXPECT_EQ(read(400).time, 5000);
}

TEST_F(AudioDecoderComponentTest, FormatsWithoutADecoderAndEmptyPacketsGiveNothing) {
  // Code 9 is reserved and has no decoder; AAC is the platform player's.
  for (int32_t codec : {0x90, 0xA0, int32_t(kNoCodec)}) {
    AudioDecoderComponent* other =
        new AudioDecoderComponent([](uint32_t code) { return coreplayer::createSoundDecompressor(code); });
    MediaStreamFormat f;
    f.audioCodec = codec;
    EXPECT_EQ(other->open(f, nullptr), 0) << codec;
    other->release();
  }
  ASSERT_EQ(component->submitPacket(testdecode::makeSample({kPcmStereo44}, 0, MediaSample::kKindAudio), 1),
            1);
  EXPECT_EQ(read(4096).length, 0);
  // A packet of another codec without a decoder is taken and gives nothing.
  ASSERT_EQ(component->submitPacket(testdecode::makeSample({0x6E, 1, 2, 3}, 0, MediaSample::kKindAudio), 1),
            1);
  EXPECT_EQ(read(4096).length, 0);
}

}  // namespace
