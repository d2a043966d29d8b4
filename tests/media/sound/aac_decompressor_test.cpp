// The platform AAC decompressor on FLV streams that ffmpeg writes: fed packet by packet as the stream's
// audio decoder sets them up, its 44.1 kHz stereo output is the host decoder's PCM (at 44.1 kHz) or that PCM
// doubled to stereo and resampled as one piece (at 22.05 kHz mono), with nothing lost or repeated at the
// packet boundaries.
#include "media/sound/aac_decompressor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/sound/pcm_resampler.h"
#include "media/sound/sound_formats.h"
#include "platform/host/av/aac_decoder.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/flv_tags.h"

namespace coreplayer {
namespace {

// The AAC tag bodies after their tag byte: packet type first.
std::vector<std::vector<uint8_t>> aacPackets(const std::string& file) {
  std::vector<std::vector<uint8_t>> out;
  for (const testflv::FlvTag& tag : testflv::flvTags(testaudio::readFile(file)))
    if (tag.type == 8 && tag.body.size() >= 2 && (tag.body[0] >> 4) == 10)
      out.emplace_back(tag.body.begin() + 1, tag.body.end());
  return out;
}

// Each packet set up on the decompressor, then read out in pieces of `piece` frames.
std::vector<int16_t> decompressAll(AacDecompressor& d, const std::vector<std::vector<uint8_t>>& packets,
                                   int32_t piece) {
  std::vector<int16_t> out;
  bool first = true;
  for (const std::vector<uint8_t>& p : packets) {
    SoundDescriptor sound;
    sound.format = kCodecAac << 4 | soundformat::kDevice;
    sound.data = p.data();
    sound.dataLength = int32_t(p.size());
    d.setup(&sound, first, 1);
    first = false;
    std::vector<int16_t> chunk(size_t(piece) * 2);
    while (int32_t n = d.decompress(reinterpret_cast<uint8_t*>(chunk.data()), piece, 0))
      out.insert(out.end(), chunk.begin(), chunk.begin() + n * 2);
  }
  return out;
}

// The host decoder over the whole stream, at its own rate and channels.
std::vector<int16_t> hostPcm(const std::vector<std::vector<uint8_t>>& packets, int* channels) {
  host::av::AacDecoder decoder;
  std::vector<int16_t> pcm;
  for (const std::vector<uint8_t>& p : packets) {
    if (p[0] == 0)
      EXPECT_EQ(decoder.configure(p.data() + 1, p.size() - 1), host::av::AvStatus::Ok);
    else
      EXPECT_EQ(decoder.decode(p.data() + 1, p.size() - 1, &pcm), host::av::AvStatus::Ok);
  }
  *channels = decoder.channels();
  return pcm;
}

class AacDecompressorTest : public ::testing::Test {
 protected:
  std::vector<std::vector<uint8_t>> write(int rate, int channels) {
    const std::string flv = dir_.file("aac" + std::to_string(rate) + ".flv");
    EXPECT_TRUE(testaudio::run(
        "ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(rate) +
        ":duration=0.5 -ac " + std::to_string(channels) +
        " -c:a aac -b:a 64k -flags +bitexact -fflags +bitexact -threads 1 -f flv " + flv));
    return aacPackets(flv);
  }
  // The packets and the host decoder's PCM of a stream of that rate and channel count.
  std::vector<int16_t> load(int rate, int channels, std::vector<std::vector<uint8_t>>* packets) {
    *packets = write(rate, channels);
    EXPECT_GT(packets->size(), 5u);
    int decoded = 0;
    std::vector<int16_t> pcm = hostPcm(*packets, &decoded);
    EXPECT_EQ(decoded, channels);
    return pcm;
  }
  testaudio::ScratchDir dir_;
};

TEST_F(AacDecompressorTest, At44100StereoTheOutputIsTheHostDecodersPcm) {
  std::vector<std::vector<uint8_t>> packets;
  const std::vector<int16_t> expected = load(44100, 2, &packets);
  AacDecompressor d;
  EXPECT_EQ(decompressAll(d, packets, 300), expected);
}

TEST_F(AacDecompressorTest, OtherRatesAreDoubledAndResampledAsOneStream) {
  std::vector<std::vector<uint8_t>> packets;
  const std::vector<int16_t> mono = load(22050, 1, &packets);
  // The whole stream resampled at once, mono read as both sides.
  PcmInput input;
  std::vector<uint8_t> bytes;
  for (int16_t v : mono) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(uint16_t(v) >> 8));
  }
  input.bytes = bytes.data();
  input.frames = int64_t(mono.size());
  input.stereo = false;
  input.floats = false;
  input.bigEndian = false;
  PcmResampler resampler(22050);
  std::vector<int16_t> expected;
  PcmResampler::Stream stream;
  resampler.convertMore(stream, input, &expected);
  std::vector<int16_t> oneShot(expected.size());
  resampler.convert(input, oneShot.data(), int64_t(oneShot.size() / 2));
  EXPECT_EQ(oneShot, expected);
  EXPECT_EQ(expected.size() / 2, size_t(resampledFrames(int64_t(mono.size()), 22050)));

  AacDecompressor d;
  EXPECT_EQ(decompressAll(d, packets, 1000), expected);
}

TEST_F(AacDecompressorTest, FramesBeforeTheConfigurationAndBadConfigurationsGiveNothing) {
  auto packets = write(44100, 2);
  ASSERT_GT(packets.size(), 3u);
  AacDecompressor d;
  // The raw frames alone.
  EXPECT_TRUE(decompressAll(d, {packets.begin() + 1, packets.end()}, 512).empty());
  // A configuration of object type 0, then the frames.
  std::vector<std::vector<uint8_t>> broken = packets;
  broken[0] = {0, 0x02, 0x10};
  AacDecompressor e;
  EXPECT_TRUE(decompressAll(e, broken, 512).empty());
  // A restart drops what was not read yet.
  AacDecompressor f;
  SoundDescriptor sound;
  sound.data = packets[0].data();
  sound.dataLength = int32_t(packets[0].size());
  f.setup(&sound, true, 1);
  sound.data = packets[1].data();
  sound.dataLength = int32_t(packets[1].size());
  f.setup(&sound, false, 1);
  EXPECT_EQ(f.heldFrames(), 1024u);
  f.setup(&sound, true, 1);  // the same frame again, after a restart
  EXPECT_EQ(f.heldFrames(), 1024u);
  // An empty body is ignored.
  SoundDescriptor empty;
  e.setup(&empty, true, 1);
  EXPECT_EQ(e.decompress(nullptr, 100, 0), 0);
}

}  // namespace
}  // namespace coreplayer
