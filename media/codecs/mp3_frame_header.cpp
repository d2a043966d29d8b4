// MPEG audio frame headers: the standard bitrate, rate and frame-size tables.
#include "media/codecs/mp3_frame_header.h"

namespace coreplayer {

namespace {

// Kilobits per second by row and bitrate index: MPEG-1 layers I, II, III; MPEG-2/2.5 layer I; MPEG-2/2.5
// layers II and III. Index 0 (free format) and 15 are refused before the table is read.
constexpr int32_t kBitrates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
constexpr int32_t kMpeg1Rates[3] = {44100, 48000, 32000};
constexpr int32_t kSamplesPerFrame[3][3] = {{384, 1152, 1152}, {384, 1152, 576}, {384, 1152, 576}};

}  // namespace

int parseMp3FrameHeader(const uint8_t* b, Mp3FrameInfo* info) {
  *info = {};
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return 0;
  const int versionBits = (b[1] >> 3) & 3;
  const int layerBits = (b[1] >> 1) & 3;
  if (versionBits == 1 || layerBits == 0) return 0;
  const int bitrateIndex = b[2] >> 4;
  const int rateIndex = (b[2] >> 2) & 3;
  if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;

  const int layer = 4 - layerBits;
  const int version = (b[1] & 0x08) ? 0 : (b[1] & 0x10) ? 1 : 2;
  const int row = version == 0 ? layer - 1 : (layer == 1 ? 3 : 4);
  const int32_t bitrate = kBitrates[row][bitrateIndex] * 1000;
  const int32_t rate = kMpeg1Rates[rateIndex] >> version;
  const int32_t padding = (b[2] >> 1) & 1;

  int32_t bytes;
  if (rate == 0) {
    bytes = padding;
  } else if (layer == 1) {
    bytes = (12 * bitrate / rate + padding) * 4;
  } else {
    const int32_t slots = (layer == 3 && version != 0) ? 72 : 144;
    bytes = slots * bitrate / rate + padding;
  }
  info->frameBits = bytes * 8;
  info->samplesPerFrame = kSamplesPerFrame[version][layer - 1];
  info->versionIndex = version;
  info->sampleRateIndex = rateIndex;
  info->sampleRate = rate;
  info->channels = b[3] >= 192 ? 1 : 2;
  info->frameMilliseconds = static_cast<float>(info->samplesPerFrame) * 1000.0f / static_cast<float>(rate);
  return 1;
}

}  // namespace coreplayer
