// A script Sound's data as it arrives in chunks: format discovery past an ID3v2 tag and the due "id3", the
// ID3v1 test, the length while loading and after, the buffering state, the size limit, extraction at the
// sound's own rate, and the replacement by converted PCM.
#include "media/sound/sound_load_buffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "media/sound/pcm_resampler.h"
#include "media/sound/sound_formats.h"
#include "tests/support/audio_fixtures.h"

namespace coreplayer {
namespace {

std::vector<uint8_t> id3v23Tag(size_t total) {
  std::vector<uint8_t> t{'I', 'D', '3', 3, 0, 0};
  const auto size = static_cast<uint32_t>(total - 10);
  for (int shift : {21, 14, 7, 0}) t.push_back(static_cast<uint8_t>(size >> shift & 0x7F));
  const std::string title = "TIT2";
  t.insert(t.end(), title.begin(), title.end());
  t.insert(t.end(), {0, 0, 0, 3, 0, 0, 0, 'h', 'i'});
  t.resize(total, 0);
  return t;
}

std::vector<uint8_t> id3v11Tag(uint8_t track) {
  std::vector<uint8_t> t(128, ' ');
  t[0] = 'T';
  t[1] = 'A';
  t[2] = 'G';
  t[125] = 0;
  t[126] = track;
  t[127] = 17;
  return t;
}

std::vector<uint8_t> mp3(const testaudio::ScratchDir& dir, const std::string& name, int rate,
                         const std::string& options, const std::string& seconds = "1") {
  const std::string path = testaudio::lameFile(dir, name, rate, 2, seconds + " sine 440", options);
  return path.empty() ? std::vector<uint8_t>() : testaudio::readFile(path);
}

TEST(SoundLoadBuffer, TheFormatIsFoundPastTheTagAndId3IsDueOnceWithIt) {
  testaudio::ScratchDir dir;
  const std::vector<uint8_t> audio = mp3(dir, "a", 44100, "-b 128", "2");
  ASSERT_GT(audio.size(), 4000u);
  std::vector<uint8_t> file = id3v23Tag(4096);
  file.insert(file.end(), audio.begin(), audio.end());
  const std::vector<uint8_t> tail = id3v11Tag(7);
  file.insert(file.end(), tail.begin(), tail.end());

  std::mt19937 random(3);
  SoundLoadBuffer sound;
  sound.descriptor.ranDry = true;
  int id3 = 0;
  double lastLength = 0;
  size_t formatAt = 0;
  for (size_t at = 0; at < file.size();) {
    const size_t n = std::min<size_t>(file.size() - at, 1 + random() % 700);
    if (sound.append(file.data() + at, static_cast<int64_t>(n), 10) == SoundLoadBuffer::Append::kId3Due)
      ++id3;
    at += n;
    if (sound.descriptor.format != 0 && formatAt == 0) formatAt = at;
    const double length = sound.lengthMs(10);
    EXPECT_GE(length, lastLength);
    lastLength = length;
  }
  EXPECT_EQ(id3, 1);
  EXPECT_GE(formatAt, 4096u + 4);
  EXPECT_EQ(sound.descriptor.format, SoundLoadBuffer::kMp3Format);
  EXPECT_EQ(sound.descriptor.data, sound.data() + 4096);
  EXPECT_EQ(sound.descriptor.dataLength, static_cast<int32_t>(file.size() - 4096));
  EXPECT_GT(lastLength, 1900);  // about two seconds counted while loading; a closed load keeps it
  EXPECT_EQ(sound.lengthMs(10), lastLength);
  EXPECT_FALSE(sound.descriptor.ranDry);  // a second arrived, more than the buffer time

  ASSERT_TRUE(sound.hasId3v1());
  EXPECT_EQ(sound.id3v1()[126], 7);
  sound.complete();
  EXPECT_NEAR(sound.lengthMs(10), lastLength, 30);
  EXPECT_NE(sound.descriptor.sampleCount, SoundLoadBuffer::kUnknownSamples);
}

TEST(SoundLoadBuffer, ShortOrHeaderlessDataNeverGetsAFormat) {
  const uint8_t header[12] = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0, 0, 0, 0, 0};
  SoundLoadBuffer sound;
  sound.append(header, 12, 10);
  EXPECT_EQ(sound.descriptor.format, 0u);  // a header, but fewer than 13 bytes
  EXPECT_EQ(sound.lengthMs(10), 0);
  SoundLoadBuffer garbage;
  std::vector<uint8_t> noise(5000, 0x12);
  garbage.append(noise.data(), 5000, 10);
  EXPECT_EQ(garbage.descriptor.format, 0u);
  EXPECT_EQ(garbage.descriptor.data, nullptr);
  // An incomplete tag waits for the rest.
  const std::vector<uint8_t> tag = id3v23Tag(4096);
  SoundLoadBuffer waiting;
  waiting.append(tag.data(), 2000, 10);
  EXPECT_EQ(waiting.descriptor.format, 0u);
}

TEST(SoundLoadBuffer, DataBeyondTwoGigabytesIsRefusedBeforeItIsRead) {
  SoundLoadBuffer sound;
  const uint8_t one = 0;
  sound.append(&one, 1, 10);
  EXPECT_EQ(sound.append(&one, SoundLoadBuffer::kMaxBytes, 10), SoundLoadBuffer::Append::kTooLarge);
  EXPECT_EQ(sound.length(), 1);
  EXPECT_EQ(sound.capacity(), SoundLoadBuffer::kInitialCapacity);
}

TEST(SoundLoadBuffer, ExtractWritesEachFrameOfA22kSoundTwiceAndStopsAtTheEnd) {
  testaudio::ScratchDir dir;
  const std::vector<uint8_t> file = mp3(dir, "b", 22050, "-b 64 --resample 22.05");
  ASSERT_GT(file.size(), 1000u);
  SoundLoadBuffer sound;
  sound.append(file.data(), static_cast<int64_t>(file.size()), 10);
  sound.complete();
  sound.descriptor.format = 0x2B;  // as a movie's 22 kHz stereo MP3 sound declares itself
  const auto factory = [](uint32_t format) { return createSoundDecompressor(format); };
  std::vector<std::pair<float, float>> out;
  auto write = [&](float l, float r) { out.emplace_back(l, r); };
  EXPECT_EQ(sound.extract(-1, 1000, factory, write), 1000);
  ASSERT_EQ(out.size(), 1000u);
  for (size_t i = 0; i < out.size(); i += 2) ASSERT_EQ(out[i], out[i + 1]) << i;
  EXPECT_EQ(sound.extractPosition(), 500u);

  // From the end: only the frames that are left.
  out.clear();
  const int64_t total = int64_t{sound.descriptor.sampleCount} / 2;  // counted at 44.1 kHz
  const int64_t got = sound.extract(total - 100, 100000, factory, write);
  EXPECT_EQ(got, static_cast<int64_t>(out.size()));
  EXPECT_LE(got, 2 * 100 + 2 * 1152);
  EXPECT_GT(got, 0);
}

TEST(SoundLoadBuffer, ConvertedPcmReplacesTheData) {
  SoundLoadBuffer sound;
  std::vector<uint8_t> junk(3000, 0x55);
  sound.append(junk.data(), 3000, 10);
  std::vector<uint8_t> input(1000 * 4, 0);
  PcmResampler resampler(44100);
  ASSERT_TRUE(sound.replaceWithPcm(resampler, {input.data(), 1000, true, false, true}, 1000));
  EXPECT_EQ(sound.descriptor.format, 0x0Fu);
  EXPECT_EQ(sound.descriptor.sampleCount, 1000);
  EXPECT_EQ(sound.descriptor.dataLength, 4000);
  EXPECT_TRUE(sound.descriptor.dataComplete);
  EXPECT_EQ(sound.descriptor.data, sound.data());
}

}  // namespace
}  // namespace coreplayer
