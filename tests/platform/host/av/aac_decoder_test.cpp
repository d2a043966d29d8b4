// The platform AAC decoder: its checks of the AudioSpecificConfig, and its PCM against libavcodec's own float
// output rounded to 16 bits, on FLV streams that ffmpeg writes.
#include "platform/host/av/aac_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/support/audio_fixtures.h"
#include "tests/support/flv_tags.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

using host::av::AacConfig;
using host::av::AacDecoder;
using host::av::AvStatus;
using Bytes = std::vector<uint8_t>;

struct AacStream {
  Bytes config;
  std::vector<Bytes> frames;
};

AacStream readAac(const Bytes& file) {
  AacStream s;
  for (const testflv::FlvTag& tag : testflv::flvTags(file)) {
    if (tag.type != 8 || tag.body.size() < 2 || tag.body[0] >> 4 != 10) continue;
    Bytes payload(tag.body.begin() + 2, tag.body.end());
    if (tag.body[1] == 0)
      s.config = std::move(payload);
    else
      s.frames.push_back(std::move(payload));
  }
  return s;
}

std::vector<int16_t> oracle(const AacStream& s) {
  std::vector<int16_t> out;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->extradata = static_cast<uint8_t*>(av_mallocz(s.config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  std::memcpy(c->extradata, s.config.data(), s.config.size());
  c->extradata_size = static_cast<int>(s.config.size());
  EXPECT_EQ(avcodec_open2(c, codec, nullptr), 0);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* f = av_frame_alloc();
  for (const Bytes& frame : s.frames) {
    av_new_packet(pkt, static_cast<int>(frame.size()));
    std::memcpy(pkt->data, frame.data(), frame.size());
    avcodec_send_packet(c, pkt);
    av_packet_unref(pkt);
    while (avcodec_receive_frame(c, f) == 0) {
      for (int i = 0; i < f->nb_samples; ++i)
        for (int ch = 0; ch < f->ch_layout.nb_channels; ++ch) {
          const double v = reinterpret_cast<const float*>(f->extended_data[ch])[i] * 32768.0;
          out.push_back(static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, v)))));
        }
      av_frame_unref(f);
    }
  }
  av_frame_free(&f);
  av_packet_free(&pkt);
  avcodec_free_context(&c);
  return out;
}

TEST(AacDecoder, PcmFollowsLibavcodecAtTheStreamsOwnRateAndChannels) {
  testaudio::ScratchDir dir;
  struct Case {
    int rate, channels;
  };
  for (const Case& c : {Case{44100, 2}, Case{22050, 1}}) {
    const std::string flv = dir.file("aac" + std::to_string(c.rate) + ".flv");
    ASSERT_TRUE(testaudio::run(
        "ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(c.rate) +
        ":duration=1 -ac " + std::to_string(c.channels) +
        " -c:a aac -b:a 96k -flags +bitexact -fflags +bitexact -threads 1 -f flv " + flv));
    const AacStream s = readAac(testaudio::readFile(flv));
    ASSERT_FALSE(s.config.empty());
    ASSERT_GT(s.frames.size(), 10u);
    AacConfig config;
    ASSERT_EQ(host::av::parseAacConfig(s.config.data(), s.config.size(), &config), AvStatus::Ok);
    EXPECT_EQ(config.objectType, 2);
    EXPECT_EQ(config.sampleRate, c.rate);
    EXPECT_EQ(config.channels, c.channels);

    AacDecoder decoder;
    ASSERT_EQ(decoder.configure(s.config.data(), s.config.size()), AvStatus::Ok);
    std::vector<int16_t> pcm;
    for (const Bytes& f : s.frames) ASSERT_EQ(decoder.decode(f.data(), f.size(), &pcm), AvStatus::Ok);
    EXPECT_EQ(decoder.sampleRate(), c.rate);
    EXPECT_EQ(decoder.channels(), c.channels);
    const std::vector<int16_t> expected = oracle(s);
    ASSERT_EQ(pcm.size(), expected.size());
    EXPECT_EQ(pcm.size(), s.frames.size() * 1024 * static_cast<size_t>(c.channels));
    int worst = 0;
    for (size_t i = 0; i < pcm.size(); ++i) worst = std::max(worst, std::abs(pcm[i] - expected[i]));
    EXPECT_LE(worst, 1) << c.rate;
  }
}

TEST(AacDecoder, RefusesBadConfigurationsAndFramesBeforeOne) {
  struct Case {
    const char* name;
    Bytes config;
    AvStatus status;
  };
  const std::vector<Case> cases = {
      {"LC 44100 stereo", {0x12, 0x10}, AvStatus::Ok},
      {"explicit rate", {0x17, 0x80, 0x56, 0x22, 0x10}, AvStatus::Ok},  // index 15, 44100, stereo
      {"object type 0", {0x02, 0x10}, AvStatus::BadConfig},
      {"rate index 13", {0x16, 0x90}, AvStatus::BadConfig},
      {"explicit rate cut short", {0x17, 0x80, 0x56}, AvStatus::BadConfig},
      {"one byte", {0x12}, AvStatus::BadConfig},
      {"empty", {}, AvStatus::BadConfig},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::av::parseAacConfig(c.config.data(), c.config.size(), nullptr), c.status) << c.name;
    if (c.status != AvStatus::Ok) {
      AacDecoder decoder;
      EXPECT_EQ(decoder.configure(c.config.data(), c.config.size()), AvStatus::BadConfig) << c.name;
    }
  }
  AacDecoder decoder;
  const uint8_t frame[] = {0x21, 0x00, 0x49};
  std::vector<int16_t> pcm;
  EXPECT_EQ(decoder.decode(frame, sizeof frame, &pcm), AvStatus::NotConfigured);
  EXPECT_TRUE(pcm.empty());
}

}  // namespace
