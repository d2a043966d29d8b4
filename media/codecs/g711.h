// G.711 sample conversions (A-law and mu-law) between 16-bit linear PCM and 8-bit codes, and the
// packet-loss concealer of a G.711 stream: pitch-period repetition with overlap-add at the joins and an
// attenuation of 20 % per further lost frame. Plain functions over caller-owned memory: nothing allocates,
// nothing locks, nothing fails.
#pragma once

#include <cstdint>

namespace coreplayer {

uint8_t linearToAlaw(int32_t sample);
uint8_t linearToMulaw(int32_t sample);
int16_t alawToLinear(uint8_t code);
int16_t mulawToLinear(uint8_t code);

// The concealer of one decoding stream. Its output is delayed by kDelay samples: every frame handed back
// is the one that ends kDelay samples before the newest sample of the history.
struct G711PacketLossConcealer {
  static constexpr int32_t kHistoryLength = 990;
  static constexpr int32_t kDelay = 30;
  // The longest frame the delayed store can hold (a longer one would be read from before the history).
  static constexpr int32_t kMaxFrameLength = kHistoryLength - kDelay;

  int16_t erasureCount;   // frames synthesised since the last good frame, at most 6
  int16_t overlapLength;  // a quarter of the pitch period
  int16_t pitchOffset;    // read position in the repeated segment
  int16_t pitch;          // found at the first lost frame
  int16_t pitchLength;    // of the repeated segment: 1, 2 or 3 pitch periods
  int16_t* pitchEnd;      // just past the pitch buffer's last sample
  int16_t* pitchStart;    // first sample of the repeated segment
  int16_t pitchBuffer[kHistoryLength];
  int16_t lastQuarter[kDelay];      // the pitch buffer's last overlap samples before the first cross-fade
  int16_t history[kHistoryLength];  // the most recent output, newest last
  int16_t frameLength;
  double attenuationStep;  // gain lost per sample while attenuating
  int16_t correlationLength;
  int16_t correlationBufferLength;
  int16_t pitchSearchRange;
  int16_t maxPitch;
  int16_t overlapIncrement;
};

// Zero-fills the record for frames of `frameLength` samples (1 to kMaxFrameLength), discarding the history.
void init(G711PacketLossConcealer* c, int32_t frameLength);
int32_t frameLength(const G711PacketLossConcealer* c);
// A good frame of frame-length samples; the buffer comes back holding the delayed output frame.
void addToHistory(G711PacketLossConcealer* c, int16_t* samples);
// One synthetic frame of frame-length samples in place of a missing one, delayed as good frames are.
void concealFrame(G711PacketLossConcealer* c, int16_t* samples);

}  // namespace coreplayer
