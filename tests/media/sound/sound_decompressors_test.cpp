// The format table, the factory, and the PCM and ADPCM decoders: counts, block structure, skips, and the
// packets of an ADPCM file against libavcodec's decoder of the same format.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <random>
#include <vector>

#include "media/codecs/mp3_frame_header.h"
#include "media/sound/adpcm_decompressor.h"
#include "media/sound/pcm_decompressor.h"
#include "media/sound/sound_formats.h"
#include "tests/support/audio_fixtures.h"

namespace coreplayer {
namespace {

// Bits most significant first, as the ADPCM data holds them.
class BitWriter {
 public:
  void put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> used_);
      used_ = (used_ + 1) & 7;
    }
  }
  std::vector<uint8_t> bytes;

 private:
  int used_ = 0;
};

SoundDescriptor describe(uint32_t format, const std::vector<uint8_t>& data, int32_t samples) {
  SoundDescriptor d;
  d.format = format;
  d.data = data.data();
  d.dataLength = static_cast<int32_t>(data.size());
  d.sampleCount = samples;
  return d;
}

std::vector<int16_t> decode(SoundDecompressor& decoder, int32_t frames, int channels, int32_t* reported) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * channels, 0x1234);
  *reported = decoder.decompress(reinterpret_cast<uint8_t*>(out.data()), frames, 0);
  return out;
}

TEST(SoundFormats, SupportedCodesAndFactory) {
  for (uint32_t code = 0; code < 20; ++code) {
    const bool supported = code <= 8 || code == 10 || code == 11;
    EXPECT_EQ(isSoundFormatSupported(code << 4), supported) << code;
    EXPECT_EQ(isSoundFormatSupported((code << 4) | 0xF), supported) << code;
  }
  for (uint32_t code : {0u, 1u, 3u, 4u, 5u, 6u, 7u, 8u, 11u})
    EXPECT_NE(createSoundDecompressor(code << 4), nullptr) << code;
  for (uint32_t format : {9u << 4, 10u << 4, 12u << 4, (0u << 4) | 2, (1u << 4) | 0xE, 0x0Fu}) {
    EXPECT_EQ(createSoundDecompressor(format), nullptr) << format;
  }
}

TEST(PcmDecompressor, CountsFramesAndStopsAtTheData) {
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // 16-bit mono: 5 frames
  struct Case {
    int32_t sampleCount;
    int32_t asked;
    int32_t reported;
    std::vector<int16_t> samples;  // little-endian host: bytes as they stand
  };
  const Case cases[] = {
      {0, 8, 8, {0x0201, 0x0403, 0x0605, 0x0807, 0x0A09, 0, 0, 0}},  // no count: to the data's end
      {3, 8, 3, {0x0201, 0x0403, 0x0605, 0x1234, 0x1234, 0x1234, 0x1234, 0x1234}},
      {9, 7, 7, {0x0201, 0x0403, 0x0605, 0x0807, 0x0A09, 0, 0}},
      {0, -3, 0, {0x1234}},
  };
  for (const Case& c : cases) {
    SoundDescriptor d = describe(2 | (kCodecPcm << 4), data, c.sampleCount);
    PcmDecompressor pcm;
    pcm.setup(&d, true, 0);
    std::vector<int16_t> out(8, 0x1234);
    const int32_t reported = pcm.decompress(reinterpret_cast<uint8_t*>(out.data()), c.asked, 0);
    EXPECT_EQ(reported, c.reported) << c.sampleCount << " " << c.asked;
    out.resize(c.samples.size());
    EXPECT_EQ(out, c.samples) << c.sampleCount;
  }
  // A skip moves the position; the next frames follow it. 8-bit stereo silence is 0x80.
  SoundDescriptor d = describe(1 | (kCodecPcmLittleEndian << 4), data, 0);
  PcmDecompressor pcm;
  pcm.setup(&d, true, 0);
  EXPECT_EQ(pcm.decompress(nullptr, 3, 0), 3);
  uint8_t out[6];
  EXPECT_EQ(pcm.decompress(out, 3, 0), 3);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{7, 8, 9, 10, 0x80, 0x80}));
  SoundDescriptor empty = describe(2, data, 0);
  empty.data = nullptr;
  pcm.setup(&empty, true, 0);
  EXPECT_EQ(pcm.decompress(out, 3, 0), 0);
}

// ADPCM data with 2-bit codes: per block a header sample and index, then codes.
std::vector<uint8_t> adpcmBlocks(const std::vector<int16_t>& headers, int codeBits, int32_t frames) {
  BitWriter w;
  w.put(static_cast<uint32_t>(codeBits - 2), 2);
  std::mt19937 random(5);
  for (int32_t f = 0; f < frames; ++f) {
    if (f % 4096 == 0) {
      w.put(static_cast<uint16_t>(headers[static_cast<size_t>(f / 4096)]), 16);
      w.put(20, 6);
    } else {
      w.put(random() & ((1u << codeBits) - 1), codeBits);
    }
  }
  return w.bytes;
}

TEST(AdpcmDecompressor, EachBlockStartsWithItsRawHeaderSample) {
  const std::vector<int16_t> headers = {-1200, 3000, 77};
  const std::vector<uint8_t> data = adpcmBlocks(headers, 2, 3 * 4096);
  SoundDescriptor d = describe(2 | (kCodecAdpcm << 4), data, 3 * 4096);
  AdpcmDecompressor adpcm;
  adpcm.setup(&d, true, 0);
  int32_t reported = 0;
  const std::vector<int16_t> out = decode(adpcm, 3 * 4096 + 10, 1, &reported);
  EXPECT_EQ(reported, 3 * 4096 + 10);
  EXPECT_EQ(out[0], -1200);
  EXPECT_EQ(out[4096], 3000);
  EXPECT_EQ(out[8192], 77);
  EXPECT_NE(out[1], out[0]);
  // Input used up: the next call decodes nothing.
  EXPECT_EQ(adpcm.decompress(reinterpret_cast<uint8_t*>(std::vector<int16_t>(16).data()), 16, 0), 0);
}

TEST(AdpcmDecompressor, EightBitFormatsAndTruncatedDataDecodeNothingPastTheData) {
  // 101 frames of 4-bit codes end on a byte boundary.
  const std::vector<uint8_t> data = adpcmBlocks({500}, 4, 101);
  SoundDescriptor eightBit = describe(kCodecAdpcm << 4, data, 101);
  AdpcmDecompressor adpcm;
  adpcm.setup(&eightBit, true, 0);
  int32_t reported = 0;
  std::vector<int16_t> out = decode(adpcm, 50, 1, &reported);
  EXPECT_EQ(reported, 0);
  EXPECT_EQ(out[0], 0x1234);

  // The sound declares far more than its data holds: the count is reported, and past the data is silence.
  SoundDescriptor d = describe(2 | (kCodecAdpcm << 4), data, 1 << 20);
  adpcm.setup(&d, true, 0);
  out = decode(adpcm, 4000, 1, &reported);
  EXPECT_EQ(reported, 4000);
  EXPECT_EQ(out[0], 500);
  EXPECT_NE(out[100], 0);
  for (size_t i = 101; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_EQ(adpcm.decompress(reinterpret_cast<uint8_t*>(out.data()), 10, 0), 0);
}

TEST(AdpcmDecompressor, SkipsLandWhereDecodingWould) {
  std::mt19937 random(11);
  for (int codeBits = 2; codeBits <= 5; ++codeBits) {
    for (int channels = 1; channels <= 2; ++channels) {
      const int32_t frames = 4 * 4096 + 1000;
      std::vector<uint8_t> data((frames * codeBits * channels + 64 * channels) / 8 + 8);
      for (uint8_t& b : data) b = static_cast<uint8_t>(random());
      data[0] = static_cast<uint8_t>((data[0] & 0x3F) | ((codeBits - 2) << 6));
      const uint32_t format = (kCodecAdpcm << 4) | 2 | (channels == 2 ? 1u : 0u);
      SoundDescriptor d = describe(format, data, frames);
      AdpcmDecompressor whole;
      whole.setup(&d, true, 0);
      int32_t reported = 0;
      const std::vector<int16_t> all = decode(whole, frames, channels, &reported);
      for (int32_t skip : {0, 1, 100, 4095, 4096, 4097, 8192, 9000, 3 * 4096 + 5}) {
        SCOPED_TRACE(testing::Message() << codeBits << " bits, " << channels << " channels, skip " << skip);
        AdpcmDecompressor skipped;
        skipped.setup(&d, true, 0);
        // Skipping in two steps, the second from inside a block.
        skipped.decompress(nullptr, skip / 3, 0);
        skipped.decompress(nullptr, skip - skip / 3, 0);
        const int32_t rest = 600;
        const std::vector<int16_t> tail = decode(skipped, rest, channels, &reported);
        const auto from = all.begin() + static_cast<long>(skip) * channels;
        ASSERT_EQ(tail, std::vector<int16_t>(from, from + rest * channels));
      }
    }
  }
}

// The packets of an FLV that ffmpeg's encoder wrote, decoded by us (one setup per packet, as streams do)
// and by libavcodec.
TEST(AdpcmDecompressor, FlvPacketsDecodeLikeTheReferenceDecoder) {
  testaudio::ScratchDir dir;
  for (int channels = 1; channels <= 2; ++channels) {
    SCOPED_TRACE(channels);
    const std::string flv = dir.file("adpcm" + std::to_string(channels) + ".flv");
    ASSERT_TRUE(
        testaudio::run("ffmpeg -y -f lavfi -i 'sine=frequency=440:duration=1.2:sample_rate=22050' "
                       "-ac " +
                       std::to_string(channels) + " -ar 22050 -c:a adpcm_swf " + flv));
    const auto packets = testaudio::flvAudioPackets(testaudio::readFile(flv));
    ASSERT_GT(packets.size(), 3u);

    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_SWF);
    ASSERT_NE(codec, nullptr);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->sample_rate = 22050;
    av_channel_layout_default(&context->ch_layout, channels);
    ASSERT_EQ(avcodec_open2(context, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();

    int64_t compared = 0;
    for (const testaudio::FlvAudioPacket& p : packets) {
      ASSERT_EQ(p.format >> 4, 1);
      std::vector<uint8_t> bytes = p.data;
      std::vector<uint8_t> padded = bytes;
      padded.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE);
      packet->data = padded.data();
      packet->size = static_cast<int>(bytes.size());
      ASSERT_EQ(avcodec_send_packet(context, packet), 0);
      std::vector<int16_t> reference;
      while (avcodec_receive_frame(context, frame) == 0) {
        const auto* s = reinterpret_cast<const int16_t*>(frame->data[0]);
        ASSERT_EQ(frame->format, AV_SAMPLE_FMT_S16);
        reference.insert(reference.end(), s, s + frame->nb_samples * channels);
      }
      SoundDescriptor d = describe(p.format, bytes, 0);
      AdpcmDecompressor adpcm;
      adpcm.setup(&d, true, 0);
      const int32_t frames = static_cast<int32_t>(reference.size()) / channels;
      int32_t reported = 0;
      const std::vector<int16_t> ours = decode(adpcm, frames, channels, &reported);
      ASSERT_EQ(ours, reference) << "packet of " << bytes.size() << " bytes";
      compared += frames;
    }
    EXPECT_GT(compared, 22050);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
  }
}

TEST(SoundDuration, CountsWhatTheDataHolds) {
  // Three MPEG-1 layer III frames (1152 samples each at 44.1 kHz), with a stray byte between two.
  std::vector<uint8_t> mp3;
  const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x64};
  for (int i = 0; i < 3; ++i) {
    mp3.insert(mp3.end(), header, header + 4);
    mp3.resize(mp3.size() + 413, 0);
    if (i == 0) mp3.push_back(0x11);
  }
  struct Case {
    uint32_t format;
    const std::vector<uint8_t>* data;
    int32_t declared;
    double computed;
    int32_t sampleCount;
  };
  const std::vector<uint8_t> pcm(1000, 0);
  const std::vector<uint8_t> adpcm = {0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // 3-bit codes
  const Case cases[] = {
      {(kCodecMp3 << 4) | 0xE, &mp3, 100000, 3456, 3456},  // over-declared: lowered
      {(kCodecMp3 << 4) | 0xE, &mp3, 3000, 3456, 3000},    // smaller: kept
      {(kCodecMp3 << 4) | 0xA, &mp3, 100000, 1728, 1728},  // a 22 kHz sound counts at its own rate
      {(kCodecPcm << 4) | 0x3, &pcm, 9999, 250, 250},
      {(kCodecPcmLittleEndian << 4) | 0x0, &pcm, 10, 1000, 10},
      {(kCodecAdpcm << 4) | 0x3, &adpcm, 9999, 13, 13},
      {(kCodecNellymoser << 4), &pcm, 9999, 4000, 4000},
  };
  for (const Case& c : cases) {
    SoundDescriptor d = describe(c.format, *c.data, c.declared);
    computeSoundDuration(&d);
    EXPECT_DOUBLE_EQ(d.computedSamples, c.computed) << c.format << " " << c.declared;
    EXPECT_EQ(d.sampleCount, c.sampleCount) << c.format << " " << c.declared;
  }
}

}  // namespace
}  // namespace coreplayer
