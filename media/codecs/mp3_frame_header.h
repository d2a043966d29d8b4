// The MPEG audio frame header parser: one 4-byte header to its frame length, samples per frame, rate and
// channel count. Used to count an MP3 sound's frames and samples and to find frame boundaries; the decoding
// itself is the stream decoder's (mp3_stream_decoder.h).
#pragma once

#include <cstdint>

namespace coreplayer {

struct Mp3FrameInfo {
  int32_t frameBits = 0;  // the whole frame with its padding
  int32_t samplesPerFrame = 0;
  int32_t versionIndex = 0;  // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
  int32_t sampleRateIndex = 0;
  int32_t sampleRate = 0;
  int32_t channels = 0;
  float frameMilliseconds = 0;

  int32_t frameBytes() const { return frameBits / 8; }
};

// 1 when the four bytes at `header` form an accepted header (info filled in), else 0 (info zeroed). Free
// format, reserved versions, layers, bitrates and rates are refused.
int parseMp3FrameHeader(const uint8_t* header, Mp3FrameInfo* info);

}  // namespace coreplayer
