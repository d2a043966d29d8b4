#include "media/codecs/mp3_frame_header.h"

#include <gtest/gtest.h>

namespace coreplayer {
namespace {

struct HeaderCase {
  uint8_t bytes[4];
  int32_t frameBytes;
  int32_t samples;
  int32_t version;
  int32_t rate;
  int32_t channels;
};

TEST(Mp3FrameHeader, AcceptedHeadersGiveLengthSamplesRateAndChannels) {
  const HeaderCase cases[] = {
      {{0xFF, 0xFB, 0x90, 0x64}, 417, 1152, 0, 44100, 2},  // MPEG-1 III 128k 44.1k joint stereo
      {{0xFF, 0xFB, 0x92, 0xC4}, 418, 1152, 0, 44100, 1},  // padded, single channel
      {{0xFF, 0xF3, 0x88, 0xC4}, 288, 576, 1, 16000, 1},   // MPEG-2 III 64k 16k: 72 slots
      {{0xFF, 0xE3, 0x18, 0x44}, 72, 576, 2, 8000, 2},     // MPEG-2.5 III 8k 8k
      {{0xFF, 0xFD, 0x90, 0x04}, 522, 1152, 0, 44100, 2},  // MPEG-1 II 160k: row of layer II
      {{0xFF, 0xFF, 0x90, 0x04}, 312, 384, 0, 44100, 2},   // MPEG-1 I 288k: 4-byte slots
  };
  for (const HeaderCase& c : cases) {
    Mp3FrameInfo info;
    ASSERT_EQ(parseMp3FrameHeader(c.bytes, &info), 1) << std::hex << int{c.bytes[1]} << int{c.bytes[2]};
    EXPECT_EQ(info.frameBits, c.frameBytes * 8) << int{c.bytes[2]};
    EXPECT_EQ(info.samplesPerFrame, c.samples);
    EXPECT_EQ(info.versionIndex, c.version);
    EXPECT_EQ(info.sampleRate, c.rate);
    EXPECT_EQ(info.channels, c.channels);
  }
  Mp3FrameInfo info;
  parseMp3FrameHeader(cases[0].bytes, &info);
  EXPECT_NEAR(info.frameMilliseconds, 26.12f, 0.01f);
}

TEST(Mp3FrameHeader, RefusesFreeFormatAndReservedFields) {
  const uint8_t refused[][4] = {
      {0xFF, 0xFB, 0x00, 0x64},  // free format
      {0xFF, 0xFB, 0xF0, 0x64},  // bitrate index 15
      {0xFF, 0xFB, 0x9C, 0x64},  // rate index 3
      {0xFF, 0xEB, 0x90, 0x64},  // version bits 01
      {0xFF, 0xF9, 0x90, 0x64},  // layer bits 00
      {0xFE, 0xFB, 0x90, 0x64},  // no sync
      {0xFF, 0xDB, 0x90, 0x64},
  };
  for (const auto& bytes : refused) {
    Mp3FrameInfo info;
    info.sampleRate = 7;
    EXPECT_EQ(parseMp3FrameHeader(bytes, &info), 0) << std::hex << int{bytes[1]} << " " << int{bytes[2]};
    EXPECT_EQ(info.sampleRate, 0);
    EXPECT_EQ(info.frameBits, 0);
  }
}

}  // namespace
}  // namespace coreplayer
