// The engine's audio decoding component over the sound system's decoders: PCM packets come out byte for byte
// with the stream time of their first frame, one packet at a time, the output clock running on across
// packets that follow each other and starting again at a gap or a seek; formats without a decoder refuse to
// open. The speech formats decode a packet at a time, stretched from 8 and 16 kHz to 11.025 and 22.05 kHz.
#include "media/video/decode/audio_decoder_component.h"

#include <gtest/gtest.h>

#include <vector>

#include "media/codecs/g711.h"
#include "media/sound/sound_formats.h"
#include "media/sound/speech_decompressors.h"
#include "platform/host/clock.h"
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

TEST(AudioFormatWords, PackAndUnpackTheLowBitsOfTheFormatByte) {
  struct Case {
    int32_t rate, bytes, channels;
    uint32_t word;
  };
  for (const Case& c : {Case{44100, 2, 2, 15}, Case{5513, 1, 1, 0}, Case{5512, 2, 1, 2}, Case{8000, 2, 1, 14},
                        Case{11025, 1, 2, 5}, Case{22050, 2, 1, 10}, Case{48000, 1, 1, 12}})
    EXPECT_EQ(AudioDecoderComponent::formatWordFromPcm(c.rate, c.bytes, c.channels), c.word) << c.rate;
  const PcmFormat six = AudioDecoderComponent::pcmFromFormatWord(6);
  EXPECT_EQ(six.sampleRate, 11025);
  EXPECT_EQ(six.channels, 1);
  EXPECT_EQ(six.bytesPerSample, 2);
  for (uint32_t word = 0; word < 16; ++word) {
    const PcmFormat f = AudioDecoderComponent::pcmFromFormatWord(word);
    EXPECT_EQ(AudioDecoderComponent::formatWordFromPcm(f.sampleRate, f.bytesPerSample, f.channels), word);
  }
}

TEST(AudioFormatWords, FramesInAPacketByCodec) {
  // A 101-byte packet: its format byte and 100 bytes of payload.
  MediaSample* packet = testdecode::makeSample(std::vector<uint8_t>(101), 0, MediaSample::kKindAudio);
  const PcmFormat stereo16 = AudioDecoderComponent::pcmFromFormatWord(15);
  const PcmFormat mono8 = AudioDecoderComponent::pcmFromFormatWord(4);
  struct Case {
    uint32_t codec;
    PcmFormat pcm;
    int32_t frames;
  };
  for (const Case& c : {Case{0, stereo16, 25}, Case{3, mono8, 100}, Case{1, stereo16, 2048},
                        Case{1, mono8, 512}, Case{4, mono8, 400}, Case{5, mono8, 400}, Case{6, mono8, 400},
                        Case{7, mono8, 640}, Case{8, mono8, 640}, Case{11, mono8, 2560},
                        Case{2, stereo16, -1}, Case{10, stereo16, -1}, Case{9, mono8, -1}})
    EXPECT_EQ(AudioDecoderComponent::framesInPacket(c.codec, *packet, c.pcm), c.frames) << c.codec;
  packet->release();
}

class SpeechPacketTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (component) component->release();
  }
  // Opens for a format byte; the output format it reports.
  PcmFormat open(uint8_t formatByte) {
    if (component) component->release();
    component =
        new AudioDecoderComponent([](uint32_t code) { return coreplayer::createSoundDecompressor(code); });
    MediaStreamFormat f;
    f.audioCodec = formatByte & 0xF0;
    f.audioFormatByte = formatByte;
    MediaOutputInfo info;
    EXPECT_EQ(component->open(f, &info), 1);
    return info.audio;
  }
  // Every sample the pending packet gives, read in chunks of `chunk` bytes; the time of each chunk.
  std::vector<int16_t> readAll(int32_t chunk, std::vector<int32_t>* times = nullptr) {
    std::vector<int16_t> samples;
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    for (;;) {
      PcmRequest request;
      request.data = buffer.data();
      request.capacity = chunk;
      if (!component->readAudio(&request)) break;
      if (times) times->push_back(request.time);
      const auto* s = reinterpret_cast<const int16_t*>(buffer.data());
      samples.insert(samples.end(), s, s + request.length / 2);
    }
    return samples;
  }

  AudioDecoderComponent* component = nullptr;
};

TEST_F(SpeechPacketTest, EachSpeechFormatComesOutMonoAtItsStretchedRate) {
  struct Case {
    uint8_t formatByte;
    int32_t rate;
  };
  // Nellymoser 16 and 8 kHz, Nellymoser at the byte's rate (22 kHz), A-law, mu-law, Speex.
  for (const Case& c : {Case{0x42, 22050}, Case{0x52, 11025}, Case{0x6A, 22050}, Case{0x72, 11025},
                        Case{0x82, 11025}, Case{0xB2, 22050}}) {
    const PcmFormat f = open(c.formatByte);
    EXPECT_EQ(f.sampleRate, c.rate) << int(c.formatByte);
    EXPECT_EQ(f.channels, 1) << int(c.formatByte);
    EXPECT_EQ(f.bytesPerSample, 2) << int(c.formatByte);
  }
}

TEST_F(SpeechPacketTest, AnEightKilohertzNellymoserBlockIsStretchedTo352Frames) {
  // The decoder's noise fill follows the clock: standing still, two decoders give the same samples.
  host::ScopedVirtualClock clock;
  open(0x52);
  std::vector<uint8_t> body{0x52};
  for (int i = 0; i < 64; ++i) body.push_back(uint8_t(i * 37 + 11));
  ASSERT_EQ(component->submitPacket(testdecode::makeSample(body, 2000, MediaSample::kKindAudio), 1), 1);
  MediaSample* second = testdecode::makeSample(body, 2100, MediaSample::kKindAudio);
  EXPECT_EQ(component->submitPacket(second, 1), 0) << "the first packet is still pending";
  second->release();

  // The block as the decoder gives it at 8 kHz.
  coreplayer::NellymoserDecompressor direct;
  coreplayer::SoundDescriptor d;
  d.format = 0x52;
  d.data = body.data() + 1;
  d.dataLength = 64;
  direct.setup(&d, true, 0);
  std::vector<int16_t> block(256);
  ASSERT_EQ(direct.decompress(reinterpret_cast<uint8_t*>(block.data()), 256, 0), 256);

  std::vector<int32_t> times;
  const std::vector<int16_t> out = readAll(300, &times);
  ASSERT_EQ(out.size(), 352u);
  EXPECT_EQ(out[0], block[0]);
  EXPECT_EQ(out[1], block[1]);
  EXPECT_EQ(out[351], block[255]);
  // Each stretched sample lies between the two decoded ones around its place.
  for (size_t i = 2; i < 351; ++i) {
    const size_t k = i * 256 / 352;
    EXPECT_GE(out[i], std::min(block[k], block[k + 1])) << i;
    EXPECT_LE(out[i], std::max(block[k], block[k + 1])) << i;
  }
  // 150 frames a chunk at 11.025 kHz.
  EXPECT_EQ(times, (std::vector<int32_t>{2000, 2013, 2027}));
  ASSERT_EQ(component->submitPacket(testdecode::makeSample(body, 2032, MediaSample::kKindAudio), 1), 1);
  EXPECT_EQ(readAll(4096).size(), 352u) << "the next packet once the first has given everything";
}

TEST_F(SpeechPacketTest, AG711PacketKeepsItsLevelWhenStretched) {
  for (uint8_t formatByte : {uint8_t(0x72), uint8_t(0x82)}) {
    open(formatByte);
    const bool alaw = formatByte == 0x72;
    const uint8_t code = alaw ? coreplayer::linearToAlaw(1000) : coreplayer::linearToMulaw(1000);
    const int16_t level = alaw ? coreplayer::alawToLinear(code) : coreplayer::mulawToLinear(code);
    std::vector<uint8_t> body(161, code);
    body[0] = formatByte;
    ASSERT_EQ(component->submitPacket(testdecode::makeSample(body, 0, MediaSample::kKindAudio), 1), 1);
    const std::vector<int16_t> out = readAll(4096);
    // 160 samples (20 ms) become 220; the concealer delays its output by 30 samples.
    ASSERT_EQ(out.size(), 220u) << int(formatByte);
    for (size_t i = 0; i < 40; ++i) ASSERT_EQ(out[i], 0) << i;
    for (size_t i = 42; i < out.size(); ++i) ASSERT_EQ(out[i], level) << i;
  }
}

TEST_F(SpeechPacketTest, APacketTooLargeForThePcmBufferIsDropped) {
  open(0x62);
  // 2 048 bytes of Nellymoser hold 8 192 frames, 16 KiB of PCM.
  std::vector<uint8_t> body(2049, 0x55);
  body[0] = 0x62;
  ASSERT_EQ(component->submitPacket(testdecode::makeSample(body, 0, MediaSample::kKindAudio), 1), 1);
  EXPECT_TRUE(readAll(4096).empty());
  // A packet of whole blocks and a few bytes more gives its whole blocks.
  body.resize(1 + 128 + 10);
  ASSERT_EQ(component->submitPacket(testdecode::makeSample(body, 0, MediaSample::kKindAudio), 1), 1);
  EXPECT_EQ(readAll(4096).size(), 512u);
}

}  // namespace
