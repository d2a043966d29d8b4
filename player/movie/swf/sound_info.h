// The playback information that a sound-start record gives a sound channel: sync flags, in and out points,
// loop count and up to eight envelope points.
#pragma once

#include <cstdint>

namespace coreplayer {

struct SoundEnvelopePoint {
  uint32_t position = 0;  // in 44 kHz samples
  uint16_t leftLevel = 0;
  uint16_t rightLevel = 0;
};

struct SoundInfo {
  static constexpr int kMaxEnvelopePoints = 8;
  static constexpr uint8_t kSyncStop = 2;
  static constexpr uint8_t kSyncNoMultiple = 1;

  uint8_t syncFlags = 0;  // the top four bits of the record's flag byte
  uint32_t inPoint = 0;
  uint32_t outPoint = 0;
  uint16_t loopCount = 0;
  uint8_t envelopeCount = 0;  // points stored, at most kMaxEnvelopePoints
  SoundEnvelopePoint envelope[kMaxEnvelopePoints];
};

}  // namespace coreplayer
