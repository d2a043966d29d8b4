// The playback information that a sound-start record gives a sound channel (sync flags, in and out points,
// loop count and up to eight envelope points), and the sound transform of players, timelines and channels.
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
  uint32_t outPoint = 0x7FFFFFFF;  // kept when the record has none
  uint16_t loopCount = 0;
  uint8_t envelopeCount = 0;  // points stored, at most kMaxEnvelopePoints
  SoundEnvelopePoint envelope[kMaxEnvelopePoints];
};

// A volume envelope: levels 0..32768 (full) at positions in 44.1 kHz samples; at most 8 points are used.
struct SoundEnvelope {
  int32_t count = 0;
  SoundEnvelopePoint points[SoundInfo::kMaxEnvelopePoints];
};

// Percentages: left out = leftToLeft x L + rightToLeft x R, right out = leftToRight x L + rightToRight x R,
// both scaled by volume.
struct SoundXform {
  int32_t volume = 100;
  int32_t leftToLeft = 100;
  int32_t rightToLeft = 0;
  int32_t leftToRight = 0;
  int32_t rightToRight = 100;

  bool isIdentity() const {
    return volume == 100 && leftToLeft == 100 && rightToLeft == 0 && leftToRight == 0 && rightToRight == 100;
  }
};

// What plays with a stream's audio message besides its data: the transforms its packets take, and for AAC
// the stream's configuration record. Packets take the stream's own transform when it has one; else a
// looped-back microphone's trailer; else the display chain's above the timeline; then the player's global
// transform.
struct StreamAudioContext {
  const SoundXform* own = nullptr;
  const SoundXform* chain = nullptr;
  const SoundXform* global = nullptr;
  // A NetStream's messages: the speech pulled from the jitter buffer takes the transform as well.
  bool netStream = false;
  // The stream's AAC configuration body (packet type 0, then the configuration), which a new AAC decoder is
  // set up with before the first raw frame.
  const uint8_t* aacConfig = nullptr;
  uint32_t aacConfigLength = 0;
};

}  // namespace coreplayer
