// The stream decoder against libmpg123 on files that lame makes at test time, and the carry buffer with
// feeds split at every kind of place.
#include "media/codecs/mp3_stream_decoder.h"

#include <gtest/gtest.h>
#include <mpg123.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/audio_fixtures.h"

namespace coreplayer {
namespace {

struct Decoded {
  std::vector<int16_t> samples;
  int32_t rate = 0;
  int32_t channels = 0;
  int statusErrors = 0;
};

// Feeds the file in pieces of the given sizes (cycled), then libmad's eight guard bytes.
Decoded decodeInPieces(const std::vector<uint8_t>& file, const std::vector<size_t>& pieces) {
  Decoded out;
  Mp3StreamDecoder decoder;
  std::vector<int16_t> frame(1152 * 2);
  static const uint8_t kGuard[8] = {};
  size_t at = 0;
  size_t piece = 0;
  bool guardFed = false;
  for (;;) {
    int32_t written = 0;
    int32_t rate = 0;
    int32_t channels = 0;
    const int status =
        decoder.decodeFrame(frame.data(), static_cast<int32_t>(frame.size() * 2), &written, &rate, &channels);
    if (status == Mp3StreamDecoder::kDelivered) {
      if (rate) out.rate = rate;
      if (channels) out.channels = channels;
      out.samples.insert(out.samples.end(), frame.begin(), frame.begin() + written / 2);
      continue;
    }
    if (status != Mp3StreamDecoder::kNeedsInput) {
      ++out.statusErrors;
      continue;
    }
    if (at < file.size()) {
      const size_t n = std::min(pieces[piece++ % pieces.size()], file.size() - at);
      EXPECT_EQ(decoder.feed(static_cast<int32_t>(n), file.data() + at), static_cast<int32_t>(n));
      at += n;
    } else if (!guardFed) {
      decoder.feed(8, kGuard);
      guardFed = true;
    } else {
      break;
    }
  }
  return out;
}

Decoded decodeWithMpg123(const std::string& path) {
  Decoded out;
  mpg123_init();
  int error = 0;
  mpg123_handle* h = mpg123_new(nullptr, &error);
  // Every frame as it stands: no gapless trimming, the encoder's info frame decoded like the others.
  mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_IGNORE_INFOFRAME | MPG123_QUIET, 0);
  mpg123_format_none(h);
  for (long rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}) {
    mpg123_format(h, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  }
  if (mpg123_open(h, path.c_str()) == MPG123_OK) {
    std::vector<unsigned char> buffer(16384);
    for (;;) {
      size_t done = 0;
      const int r = mpg123_read(h, buffer.data(), buffer.size(), &done);
      const auto* s = reinterpret_cast<const int16_t*>(buffer.data());
      out.samples.insert(out.samples.end(), s, s + done / 2);
      if (r == MPG123_NEW_FORMAT) {
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        mpg123_getformat(h, &rate, &channels, &encoding);
        out.rate = static_cast<int32_t>(rate);
        out.channels = channels;
        continue;
      }
      if (r != MPG123_OK) break;
    }
    mpg123_close(h);
  }
  mpg123_delete(h);
  return out;
}

struct EncodeCase {
  const char* name;
  int rate;
  int channels;
  const char* lameOptions;
};

TEST(Mp3StreamDecoder, LameFilesDecodeSampleAlignedWithTheReferenceDecoder) {
  testaudio::ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  const EncodeCase cases[] = {
      {"cbr_stereo_44k", 44100, 2, "-b 128"}, {"vbr_stereo_48k", 48000, 2, "-V 2"},
      {"cbr_mono_8k", 8000, 1, "-b 16 -m m"}, {"vbr_mono_22k", 22050, 1, "-V 4 -m m"},
      {"cbr_stereo_32k", 32000, 2, "-b 96"},  {"cbr_stereo_16k", 16000, 2, "-b 32"},
      {"vbr_stereo_11k", 11025, 2, "-V 5"},   {"cbr_mono_24k", 24000, 1, "-b 48 -m m"},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tones = c.channels == 2 ? "sine 440 sine 1250" : "sine 700";
    const std::string mp3 =
        testaudio::lameFile(dir, c.name, c.rate, c.channels, "1.5 " + tones + " vol 0.6",
                            std::string(c.lameOptions) + " --resample " + std::to_string(c.rate / 1000.0));
    ASSERT_FALSE(mp3.empty());
    const std::vector<uint8_t> file = testaudio::readFile(mp3);
    ASSERT_GT(file.size(), 1000u);

    const Decoded reference = decodeWithMpg123(mp3);
    const Decoded ours = decodeInPieces(file, {4096});
    ASSERT_GT(reference.samples.size(), size_t(c.rate));
    EXPECT_EQ(ours.rate, c.rate);
    EXPECT_EQ(ours.channels, c.channels);
    EXPECT_EQ(ours.samples.size(), reference.samples.size());
    EXPECT_GT(testaudio::psnr(reference.samples, ours.samples), 60.0);
  }
}

TEST(Mp3StreamDecoder, FramesSplitAcrossFeedsDecodeFromTheCarryBuffer) {
  testaudio::ScratchDir dir;
  const std::string mp3 = testaudio::lameFile(dir, "in", 44100, 2, "0.5 sine 440 sine 660", "-b 128");
  ASSERT_FALSE(mp3.empty());
  const std::vector<uint8_t> file = testaudio::readFile(mp3);
  const Decoded whole = decodeInPieces(file, {file.size()});
  ASSERT_GT(whole.samples.size(), 44100u);
  // Pieces smaller than a header, than a frame, and odd sizes that cut frames everywhere.
  std::mt19937 random(87);
  std::vector<size_t> randomPieces;
  for (int i = 0; i < 200; ++i) randomPieces.push_back(1 + random() % 900);
  for (const std::vector<size_t>& pieces :
       {std::vector<size_t>{1}, {3}, {417}, {500, 7, 1300}, randomPieces}) {
    SCOPED_TRACE(pieces.size() > 3 ? "random" : std::to_string(pieces[0]));
    const Decoded split = decodeInPieces(file, pieces);
    EXPECT_EQ(split.samples, whole.samples);
  }
}

TEST(Mp3StreamDecoder, MonoGivesTwoBytesPerFrameAndSmallDestinationsTakeAFrameInParts) {
  testaudio::ScratchDir dir;
  const std::string mp3 = testaudio::lameFile(dir, "mono", 44100, 1, "0.2 sine 440", "-m m -b 64");
  ASSERT_FALSE(mp3.empty());
  std::vector<uint8_t> file = testaudio::readFile(mp3);
  file.resize(file.size() + 8);
  Mp3StreamDecoder decoder;
  decoder.feed(static_cast<int32_t>(file.size()), file.data());
  int16_t out[1152];
  int32_t written = 0;
  int32_t rate = 0;
  int32_t channels = 0;
  ASSERT_EQ(decoder.decodeFrame(out, sizeof out, &written, &rate, &channels), Mp3StreamDecoder::kDelivered);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(written, 1152 * 2);
  // 1000 bytes hold 500 mono frames: the frame comes in three parts.
  std::vector<int32_t> parts;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(decoder.decodeFrame(out, 1000, &written, &rate, &channels), Mp3StreamDecoder::kDelivered);
    parts.push_back(written);
  }
  EXPECT_EQ(parts, (std::vector<int32_t>{1000, 1000, 304}));
}

TEST(Mp3StreamDecoder, StatesAndRebase) {
  Mp3StreamDecoder decoder;
  int16_t out[2304];
  int32_t written = 5;
  int32_t rate = 0;
  int32_t channels = 0;
  EXPECT_EQ(decoder.decodeFrame(out, sizeof out, &written, &rate, &channels), Mp3StreamDecoder::kNeedsInput);
  EXPECT_EQ(written, 0);
  const uint8_t byte = 0xFF;
  EXPECT_EQ(decoder.feed(0, &byte), 0);
  EXPECT_EQ(decoder.feed(-4, &byte), 0);

  std::vector<uint8_t> noise(3000, 0x55);
  decoder.feed(static_cast<int32_t>(noise.size()), noise.data());
  EXPECT_TRUE(decoder.readsFrom(noise.data(), static_cast<int32_t>(noise.size())));
  std::vector<uint8_t> moved = noise;
  decoder.rebase(noise.data(), static_cast<int32_t>(noise.size()), moved.data());
  EXPECT_FALSE(decoder.readsFrom(noise.data(), static_cast<int32_t>(noise.size())));
  EXPECT_TRUE(decoder.readsFrom(moved.data(), static_cast<int32_t>(moved.size())));
  // No frame in the bytes: the search ends wanting more input.
  int status = Mp3StreamDecoder::kLostSync;
  for (int i = 0; i < 10 && status == Mp3StreamDecoder::kLostSync; ++i) {
    status = decoder.decodeFrame(out, sizeof out, &written, &rate, &channels);
  }
  EXPECT_EQ(status, Mp3StreamDecoder::kNeedsInput);
  EXPECT_LE(decoder.carryCount(), 8);
}

}  // namespace
}  // namespace coreplayer
