// The MP3 decoder over files that lame makes at test time, against the stream decoder's own output: the
// plain copy path, the 32-frame lag of the rate conversion, whole-frame skips, the recount, and MP3 event
// and stream sounds through the mixer at their declared rate.
#include "media/sound/mp3_decompressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "media/codecs/mp3_frame_header.h"
#include "tests/media/sound/sound_mix_fixture.h"
#include "tests/support/audio_fixtures.h"

namespace coreplayer {
namespace {

using testing::MixFixture;
using testing::SoundDefinition;

constexpr uint32_t kMp3Mono22 = 0x2A;    // MP3, 22050 Hz, 16-bit, mono
constexpr uint32_t kMp3Stereo22 = 0x2B;  // MP3, 22050 Hz, 16-bit, stereo
constexpr uint32_t kMp3Stereo44 = 0x2F;  // MP3, 44100 Hz, 16-bit, stereo

struct Mp3File {
  std::vector<uint8_t> bytes;
  std::vector<int16_t> decoded;  // the whole file through the stream decoder, interleaved
  int32_t channels = 0;
};

Mp3File make(const testaudio::ScratchDir& dir, const std::string& name, int rate, int channels,
             const std::string& synth, const std::string& options) {
  Mp3File f;
  const std::string path = testaudio::lameFile(dir, name, rate, channels, synth, options);
  if (path.empty()) return f;
  f.bytes = testaudio::readFile(path);
  Mp3StreamDecoder decoder;
  std::vector<int16_t> frame(1152 * 2);
  static const uint8_t kGuard[8] = {};
  decoder.feed(static_cast<int32_t>(f.bytes.size()), f.bytes.data());
  bool guard = false;
  for (;;) {
    int32_t written = 0, r = 0, c = 0;
    const int status = decoder.decodeFrame(frame.data(), 1152 * 4, &written, &r, &c);
    if (c) f.channels = c;
    if (status == Mp3StreamDecoder::kDelivered) {
      f.decoded.insert(f.decoded.end(), frame.begin(), frame.begin() + written / 2);
    } else if (status == Mp3StreamDecoder::kNeedsInput && !guard) {
      decoder.feed(8, kGuard);
      guard = true;
    } else {
      break;
    }
  }
  return f;
}

SoundDescriptor describe(uint32_t format, const Mp3File& f) {
  SoundDescriptor d;
  d.format = format;
  d.data = f.bytes.data();
  d.dataLength = static_cast<int32_t>(f.bytes.size());
  d.sampleCount = 0x7fffffff;
  d.dataComplete = true;
  return d;
}

// Decodes `frames` frames of the declared channel count in calls of `chunk` frames.
std::vector<int16_t> decodeAll(Mp3Decompressor& mp3, int32_t frames, int channels, int32_t chunk = 1000) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * channels, 0x5555);
  for (int32_t at = 0; at < frames;) {
    const int32_t n = std::min(chunk, frames - at);
    const int32_t got = mp3.decompress(reinterpret_cast<uint8_t*>(out.data() + int64_t{at} * channels), n, 0);
    if (got <= 0) break;
    at += got;
  }
  return out;
}

TEST(Mp3Decompressor, AStreamAtTheDeclaredRateAndChannelsIsCopiedAsDecoded) {
  testaudio::ScratchDir dir;
  const Mp3File f = make(dir, "mono22", 22050, 1, "1 sine 700 vol 0.5", "-b 48 -m m --resample 22.05");
  ASSERT_EQ(f.channels, 1);
  ASSERT_GT(f.decoded.size(), 22050u);
  SoundDescriptor d = describe(kMp3Mono22, f);
  Mp3Decompressor mp3;
  mp3.setup(&d, true, 0);
  EXPECT_EQ(mp3.streamRate(), 22050);
  const int32_t frames = static_cast<int32_t>(f.decoded.size());
  const std::vector<int16_t> out = decodeAll(mp3, frames, 1, 777);
  EXPECT_EQ(out, f.decoded);
}

TEST(Mp3Decompressor, A48kStreamDeclaredAt44kGivesTheFrame32InputFramesBack) {
  testaudio::ScratchDir dir;
  // A click train: each output frame is an input frame, picked 32 frames behind the phase.
  const Mp3File f = make(dir, "stereo48", 48000, 2, "0.5 square 200 vol 0.4", "-b 192 --resample 48");
  ASSERT_EQ(f.channels, 2);
  SoundDescriptor d = describe(kMp3Stereo44, f);
  Mp3Decompressor mp3;
  mp3.setup(&d, true, 0);
  EXPECT_EQ(mp3.streamRate(), 48000);
  const int32_t outFrames = static_cast<int32_t>(f.decoded.size() / 2 * 44100 / 48000) - 64;
  const std::vector<int16_t> out = decodeAll(mp3, outFrames, 2);
  for (int32_t j = 0; j < outFrames; ++j) {
    const int64_t source = int64_t{j} * 48000 / 44100 - 31;
    const int16_t left = source < 0 ? 0 : f.decoded[2 * source];
    const int16_t right = source < 0 ? 0 : f.decoded[2 * source + 1];
    ASSERT_EQ(out[2 * j], left) << j;
    ASSERT_EQ(out[2 * j + 1], right) << j;
  }
}

TEST(Mp3Decompressor, ASkipPassesWholeFramesAndDecodesOnlyTheMarginBeforeItsTarget) {
  testaudio::ScratchDir dir;
  const Mp3File f = make(dir, "long44", 44100, 2, "3 sine 440 sine 660 vol 0.5", "-b 128");
  ASSERT_GT(f.decoded.size() / 2, 120000u);
  for (uint32_t seek : {0u, 576u}) {
    SCOPED_TRACE(seek);
    SoundDescriptor d = describe(kMp3Stereo44, f);
    d.seekSamples = seek;
    Mp3Decompressor mp3;
    mp3.setup(&d, true, 0);
    EXPECT_EQ(mp3.decompress(nullptr, 100000, 0), 100000);  // deferred to the next decode
    const std::vector<int16_t> out = decodeAll(mp3, 1000, 2, 1000);
    // Decoded: the margin and the seek samples (landing on a frame start before them), the output, and the
    // rest of its last frame; a plain decode would have taken 100000 more.
    EXPECT_LE(mp3.decodedSamples(), Mp3Decompressor::kSkipMargin + seek + 1152 + 1000 + 1152);
    const size_t from = (100000 + seek) * 2;
    const std::vector<int16_t> expected(f.decoded.begin() + from, f.decoded.begin() + from + 2000);
    EXPECT_EQ(out, expected);
  }
}

TEST(Mp3Decompressor, TheRecountConvertsTheCountedSamplesToTheDeclaredRate) {
  testaudio::ScratchDir dir;
  const Mp3File f = make(dir, "count44", 44100, 2, "1 sine 440", "-b 128");
  SoundDescriptor at44 = describe(kMp3Stereo44, f);
  SoundDescriptor at22 = describe(kMp3Stereo22, f);
  Mp3Decompressor a;
  Mp3Decompressor b;
  a.setup(&at44, true, 1);
  b.setup(&at22, true, 1);
  EXPECT_EQ(at44.sampleCount, static_cast<int32_t>(f.decoded.size() / 2));
  EXPECT_EQ(at22.sampleCount, static_cast<int32_t>(std::lround(at44.sampleCount / 2.0)));
  SoundDescriptor notCounted = describe(kMp3Stereo22, f);
  b.setup(&notCounted, true, 0);
  EXPECT_EQ(notCounted.sampleCount, 0x7fffffff);
}

TEST(Mp3Decompressor, DamagedOrEmptyDataEndsInSilenceWithoutReadingPastIt) {
  // Headers followed by garbage, truncated frames, and nothing at all.
  testaudio::ScratchDir dir;
  Mp3File f = make(dir, "short", 22050, 1, "0.2 sine 700", "-b 32 -m m --resample 22.05");
  ASSERT_GT(f.bytes.size(), 600u);
  for (size_t cut : {size_t{0}, size_t{3}, size_t{417}, f.bytes.size() / 2}) {
    Mp3File damaged = f;
    damaged.bytes.resize(cut);
    for (size_t i = cut / 2; i < damaged.bytes.size(); i += 7) damaged.bytes[i] ^= 0x5A;
    SoundDescriptor d = describe(kMp3Mono22, damaged);
    Mp3Decompressor mp3;
    mp3.setup(&d, true, 1);
    std::vector<int16_t> out(8000);
    int32_t total = 0;
    for (int i = 0; i < 8; ++i) total += mp3.decompress(reinterpret_cast<uint8_t*>(out.data()), 1000, 0);
    EXPECT_LE(total, 8000);
    EXPECT_EQ(mp3.decompress(nullptr, 50000, 0), 50000);
    mp3.decompress(reinterpret_cast<uint8_t*>(out.data()), 1000, 0);
  }
}

// A stream channel's feeder over MP3 blocks, one per refill.
struct BlockFeeder {
  static inline BlockFeeder* active = nullptr;
  CSoundChannel* channel = nullptr;
  std::vector<std::vector<uint8_t>>* blocks = nullptr;
  size_t next = 0;
  static int32_t refill(ScriptThread*) {
    BlockFeeder* b = active;
    if (b->next >= b->blocks->size()) return 0;
    const std::vector<uint8_t>& block = (*b->blocks)[b->next++];
    b->channel->blockSamples = 576;  // MPEG-2 layer III frames
    b->channel->mp3Framed = true;
    b->channel->decoder->takeBlock(block.data(), static_cast<int32_t>(block.size()), false, false);
    return 1;
  }
};

TEST(Mp3SoundsInTheMixer, EventAndStreamSoundsPlayAtTheirDeclaredRate) {
  testaudio::ScratchDir dir;
  const Mp3File f = make(dir, "tone22", 22050, 1, "2 sine 1000 vol 0.5", "-b 64 -m m --resample 22.05");
  ASSERT_GT(f.bytes.size(), 1000u);

  // An event sound: the definition's data is the file.
  MixFixture event;
  SoundDefinition sound(SoundDefinition::constant(1, 0, 0));
  sound.bytes.assign(1, 0);
  sound.bytes.insert(sound.bytes.end(), f.bytes.begin(), f.bytes.end());
  sound.block.data = sound.bytes.data();
  sound.block.length = static_cast<int32_t>(sound.bytes.size());
  sound.def.kindData.sound.format = kMp3Mono22;
  sound.def.kindData.sound.sampleCount = static_cast<uint32_t>(f.decoded.size());
  sound.def.dataLength = static_cast<int32_t>(f.bytes.size());
  ASSERT_TRUE(event.start(event.channel(sound)));
  std::vector<int16_t> heard;
  for (int i = 0; i < 8; ++i) {
    const std::vector<int16_t>& pass = event.mix.pass(i % 2);
    heard.insert(heard.end(), pass.begin(), pass.end());
  }
  const std::vector<int16_t> eventTail(heard.begin() + 8192, heard.end());
  EXPECT_TRUE(testaudio::toneDominates(eventTail, 0, 2, 44100, 1000));
  EXPECT_TRUE(testaudio::toneDominates(eventTail, 1, 2, 44100, 1000));

  // A stream: one frame of the file per block, as a timeline's stream blocks carry them.
  std::vector<std::vector<uint8_t>> blocks;
  for (size_t at = 0; at + 4 <= f.bytes.size();) {
    Mp3FrameInfo info;
    if (!parseMp3FrameHeader(f.bytes.data() + at, &info) || info.frameBytes() <= 0) {
      ++at;
      continue;
    }
    const size_t end = std::min(f.bytes.size(), at + info.frameBytes());
    blocks.emplace_back(f.bytes.begin() + at, f.bytes.begin() + end);
    at = end;
  }
  ASSERT_GT(blocks.size(), 40u);
  MixFixture streamed;
  StreamSoundState stream;
  stream.streamFormat = kMp3Mono22;
  BlockFeeder feeder;
  feeder.blocks = &blocks;
  BlockFeeder::active = &feeder;
  CSoundChannel* c = CSoundChannel::create(streamed.env.gc(), &streamed.host, nullptr);
  c->stream = &stream;
  c->refill = BlockFeeder::refill;
  feeder.channel = c;
  ASSERT_TRUE(streamed.start(c));
  heard.clear();
  for (int i = 0; i < 8; ++i) {
    const std::vector<int16_t>& pass = streamed.mix.pass(i % 2);
    heard.insert(heard.end(), pass.begin(), pass.end());
  }
  const std::vector<int16_t> streamTail(heard.begin() + 8192, heard.end());
  EXPECT_TRUE(testaudio::toneDominates(streamTail, 0, 2, 44100, 1000));
  double energy = 0;
  for (int16_t s : streamTail) energy += static_cast<double>(s) * s;
  EXPECT_GT(energy / streamTail.size(), 1000.0 * 1000.0);  // a steady tone, no gaps between blocks
}

}  // namespace
}  // namespace coreplayer
