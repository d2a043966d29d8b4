// The platform H.264 decoder: its checks of the configuration record and the NAL length prefixes, and its
// pictures against libavcodec's own decode of an FLV stream that ffmpeg writes (with two B-frames, so the
// pictures come out reordered).
#include "platform/host/av/h264_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "tests/support/audio_fixtures.h"
#include "tests/support/flv_tags.h"
#include "tests/support/h264_oracle.h"

namespace {

using host::av::AvcConfig;
using host::av::AvStatus;
using host::av::H264Decoder;
using host::av::Picture;
using Bytes = std::vector<uint8_t>;
using testh264::AvcPacket;
using testh264::decodeOracle;
using testh264::Plane;
using testh264::planeOf;
using testh264::readStream;
using testh264::Stream;

void takeAll(H264Decoder& decoder, std::vector<Plane>* out) {
  Picture p;
  while (decoder.nextPicture(&p)) out->push_back(planeOf(p.planes, p.strides, p.width, p.height, p.time));
}

std::vector<Plane> decodeOurs(const Stream& s) {
  H264Decoder decoder;
  std::vector<Plane> out;
  EXPECT_EQ(decoder.configure(s.record.data(), s.record.size()), AvStatus::Ok);
  for (const AvcPacket& p : s.packets) {
    EXPECT_EQ(decoder.decode(p.payload.data(), p.payload.size(), p.decodeTime, p.presentationTime),
              AvStatus::Ok);
    takeAll(decoder, &out);
  }
  EXPECT_EQ(decoder.drain(), AvStatus::Ok);
  takeAll(decoder, &out);
  return out;
}

class H264DecoderStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testaudio::ScratchDir;
    const std::string flv = dir_->file("bframes.flv");
    ASSERT_TRUE(
        testaudio::run("ffmpeg -nostdin -y -f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
                       "-c:v libx264 -bf 2 -g 25 -pix_fmt yuv420p -flags +bitexact -fflags +bitexact "
                       "-threads 1 -an -f flv " +
                       flv));
    stream_ = new Stream(readStream(testaudio::readFile(flv)));
  }
  static void TearDownTestSuite() {
    delete stream_;
    delete dir_;
  }
  static testaudio::ScratchDir* dir_;
  static Stream* stream_;
};
testaudio::ScratchDir* H264DecoderStream::dir_ = nullptr;
Stream* H264DecoderStream::stream_ = nullptr;

TEST_F(H264DecoderStream, PicturesMatchLibavcodecInPresentationOrder) {
  ASSERT_FALSE(stream_->record.empty());
  ASSERT_EQ(stream_->packets.size(), 50u);
  AvcConfig config;
  ASSERT_EQ(host::av::parseAvcConfig(stream_->record.data(), stream_->record.size(), &config), AvStatus::Ok);
  EXPECT_EQ(config.nalLengthSize, 4);
  EXPECT_EQ(config.spsCount, 1);
  EXPECT_EQ(config.ppsCount, 1);

  const std::vector<Plane> ours = decodeOurs(*stream_);
  const std::vector<Plane> oracle = decodeOracle(*stream_);
  ASSERT_EQ(ours.size(), 50u);
  ASSERT_EQ(ours.size(), oracle.size());
  for (size_t i = 0; i < ours.size(); ++i) EXPECT_TRUE(ours[i] == oracle[i]) << "picture " << i;

  // Reordered: decode order differs from presentation order, and the pictures come out by presentation time
  // (decode time + composition offset).
  bool reordered = false;
  std::set<int64_t> presentationTimes;
  for (const AvcPacket& p : stream_->packets) {
    reordered |= p.presentationTime != p.decodeTime + stream_->packets[0].presentationTime;
    presentationTimes.insert(p.presentationTime);
  }
  EXPECT_TRUE(reordered);
  std::vector<int64_t> times;
  for (const Plane& p : ours) times.push_back(p.time);
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  EXPECT_EQ(std::set<int64_t>(times.begin(), times.end()), presentationTimes);
  EXPECT_EQ(ours[0].width, 160);
  EXPECT_EQ(ours[0].height, 120);
}

TEST_F(H264DecoderStream, DrainHandsOutHeldPicturesAndDecodingGoesOn) {
  H264Decoder decoder;
  ASSERT_EQ(decoder.configure(stream_->record.data(), stream_->record.size()), AvStatus::Ok);
  std::vector<Plane> out;
  for (size_t i = 0; i < 10; ++i) {
    const AvcPacket& p = stream_->packets[i];
    ASSERT_EQ(decoder.decode(p.payload.data(), p.payload.size(), p.decodeTime, p.presentationTime),
              AvStatus::Ok);
    takeAll(decoder, &out);
  }
  const size_t beforeDrain = out.size();
  EXPECT_LT(beforeDrain, 10u);  // the decoder holds pictures back for reordering
  ASSERT_EQ(decoder.drain(), AvStatus::Ok);
  takeAll(decoder, &out);
  EXPECT_EQ(out.size(), 10u);
  // A reconfiguration from the record lets the next keyframe (packet 25, the second group) decode.
  ASSERT_EQ(decoder.configure(stream_->record.data(), stream_->record.size()), AvStatus::Ok);
  for (size_t i = 25; i < 30; ++i) {
    const AvcPacket& p = stream_->packets[i];
    ASSERT_EQ(decoder.decode(p.payload.data(), p.payload.size(), p.decodeTime, p.presentationTime),
              AvStatus::Ok);
  }
  ASSERT_EQ(decoder.drain(), AvStatus::Ok);
  out.clear();
  takeAll(decoder, &out);
  EXPECT_EQ(out.size(), 5u);
}

TEST_F(H264DecoderStream, CorruptLengthPrefixIsRefusedAndTheDecoderGoesOn) {
  H264Decoder decoder;
  ASSERT_EQ(decoder.configure(stream_->record.data(), stream_->record.size()), AvStatus::Ok);
  const AvcPacket& key = stream_->packets[0];
  Bytes bad = key.payload;
  bad[0] = 0x7F;  // the first unit's length now runs far past the packet
  EXPECT_EQ(decoder.decode(bad.data(), bad.size(), 0, 0), AvStatus::BadPacket);
  Picture p;
  EXPECT_FALSE(decoder.nextPicture(&p));
  ASSERT_EQ(decoder.decode(key.payload.data(), key.payload.size(), key.decodeTime, key.presentationTime),
            AvStatus::Ok);
  ASSERT_EQ(decoder.drain(), AvStatus::Ok);
  EXPECT_TRUE(decoder.nextPicture(&p));
}

TEST(H264Decoder, NewConfigurationGivesPicturesOfTheNewSize) {
  testaudio::ScratchDir dir;
  std::vector<Stream> streams;
  for (const char* size : {"320x240", "640x360"}) {
    const std::string flv = dir.file(std::string(size) + ".flv");
    ASSERT_TRUE(testaudio::run(std::string("ffmpeg -nostdin -y -f lavfi -i testsrc=size=") + size +
                               ":rate=25:duration=0.2 -c:v libx264 -pix_fmt yuv420p -flags +bitexact "
                               "-fflags +bitexact -threads 1 -an -f flv " +
                               flv));
    streams.push_back(readStream(testaudio::readFile(flv)));
  }
  H264Decoder decoder;
  std::vector<Plane> out;
  for (const Stream& s : streams) {
    // The second record arrives while the first stream's last pictures are still held for reordering.
    ASSERT_EQ(decoder.configure(s.record.data(), s.record.size()), AvStatus::Ok);
    for (const AvcPacket& p : s.packets)
      ASSERT_EQ(decoder.decode(p.payload.data(), p.payload.size(), p.decodeTime, p.presentationTime),
                AvStatus::Ok);
  }
  ASSERT_EQ(decoder.drain(), AvStatus::Ok);
  takeAll(decoder, &out);
  ASSERT_EQ(out.size(), streams[0].packets.size() + streams[1].packets.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const bool first = i < streams[0].packets.size();
    EXPECT_EQ(out[i].width, first ? 320 : 640) << i;
    EXPECT_EQ(out[i].height, first ? 240 : 360) << i;
  }
}

TEST(H264Decoder, NalUnitsBeforeConfigurationGiveNoPicture) {
  H264Decoder decoder;
  const uint8_t nal[] = {0, 0, 0, 2, 0x65, 0x88};
  EXPECT_FALSE(decoder.configured());
  EXPECT_EQ(decoder.decode(nal, sizeof nal, 0, 0), AvStatus::NotConfigured);
  EXPECT_EQ(decoder.drain(), AvStatus::NotConfigured);
  Picture p;
  EXPECT_FALSE(decoder.nextPicture(&p));
}

TEST(H264Decoder, ConfigurationRecordChecks) {
  // version, profile, compatibility, level, length size - 1, SPS count; SPS (len 3); PPS count; PPS (len 2).
  const Bytes good = {1, 0x42, 0, 0x1E, 0xFF, 0xE1, 0, 3, 0x67, 0x42, 0, 1, 0, 2, 0x68, 0xCE};
  struct Case {
    const char* name;
    Bytes record;
    AvStatus status;
  };
  auto with = [&](size_t at, uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  const std::vector<Case> cases = {
      {"good", good, AvStatus::Ok},
      {"trailing extension bytes",
       [&] {
         Bytes b = good;
         b.insert(b.end(), {0xFC, 0xF8, 0xF8, 0});
         return b;
       }(),
       AvStatus::Ok},
      {"version 0", with(0, 0), AvStatus::BadConfig},
      {"length size 3", with(4, 0xFE), AvStatus::BadConfig},
      {"SPS count past the payload", with(5, 0xE2), AvStatus::BadConfig},
      {"SPS length past the payload", with(7, 0x40), AvStatus::BadConfig},
      {"empty SPS", with(7, 0), AvStatus::BadConfig},
      {"PPS count past the payload", with(11, 2), AvStatus::BadConfig},
      {"PPS length past the payload", with(13, 3), AvStatus::BadConfig},
      {"no PPS count", Bytes(good.begin(), good.begin() + 11), AvStatus::BadConfig},
      {"header only", Bytes(good.begin(), good.begin() + 6), AvStatus::BadConfig},
      {"empty", {}, AvStatus::BadConfig},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::av::parseAvcConfig(c.record.data(), c.record.size(), nullptr), c.status) << c.name;
    // A refused record never opens a decoder.
    H264Decoder decoder;
    if (c.status != AvStatus::Ok) {
      EXPECT_EQ(decoder.configure(c.record.data(), c.record.size()), AvStatus::BadConfig) << c.name;
      EXPECT_FALSE(decoder.configured()) << c.name;
    }
  }
}

TEST(H264Decoder, NalLengthPrefixChecks) {
  struct Case {
    const char* name;
    Bytes data;
    int lengthSize;
    AvStatus status;
  };
  const std::vector<Case> cases = {
      {"two units", {0, 0, 0, 1, 0x09, 0, 0, 0, 2, 0x65, 0x88}, 4, AvStatus::Ok},
      {"two-byte prefixes", {0, 1, 0x09, 0, 2, 0x65, 0x88}, 2, AvStatus::Ok},
      {"one-byte prefixes", {1, 0x09, 2, 0x65, 0x88}, 1, AvStatus::Ok},
      {"empty packet", {}, 4, AvStatus::Ok},
      {"length past the end", {0, 0, 0, 3, 0x65, 0x88}, 4, AvStatus::BadPacket},
      {"huge length", {0xFF, 0xFF, 0xFF, 0xFF, 0x65}, 4, AvStatus::BadPacket},
      {"truncated prefix", {0, 0, 0, 1, 0x09, 0, 0}, 4, AvStatus::BadPacket},
      {"length size 3", {0, 0, 1, 0x09}, 3, AvStatus::BadPacket},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::av::checkNalUnits(c.data.data(), c.data.size(), c.lengthSize), c.status) << c.name;
}

}  // namespace
