// The sample arithmetic of one mixing pass: converting frames between sample formats (rate by doubling or
// halving, width, channels), volume envelopes and sound transforms. Integer throughout; samples are 8-bit
// unsigned or 16-bit signed, interleaved, in the format words of sound_descriptor.h.
#pragma once

#include <cstdint>

#include "player/movie/swf/sound_info.h"

namespace coreplayer {

// The last source frame of a channel's previous pass, which the first frames of the next pass interpolate
// from (sound format; 4 bytes hold any frame).
struct LastFrame {
  uint8_t bytes[4] = {};
  bool valid = false;
};

// Converts frames44 >> (source rate shift) source frames in place into the device format; the buffer has
// room for frames44 device frames.
void convertSoundFrames(uint8_t* buffer, int32_t frames44, uint32_t source, uint32_t device, LastFrame* last);
// Applies the envelope from `position` (44.1 kHz samples) over frames44 >> (rate shift) frames.
void applyEnvelope(uint32_t format, uint8_t* buffer, int32_t frames44, int32_t position,
                   const SoundEnvelope& envelope);
// Every step-th sample times a 17.15 gain that grows by slope after each one; the gain as it ends.
int64_t rampGain8(uint8_t* samples, int32_t count, int32_t step, int64_t gain, int64_t slope);
int64_t rampGain16(int16_t* samples, int32_t count, int32_t step, int64_t gain, int64_t slope);
// first, then second.
void combineSoundXform(SoundXform* result, const SoundXform& first, const SoundXform& second);
// 16-bit formats only; saturating.
void applySoundXform(int16_t* samples, int32_t frames, uint32_t format, const SoundXform& transform);

// The speech rates 8 and 16 kHz as 11.025 and 22.05 kHz: the output frame count for `frames` input frames.
constexpr int32_t speechStretchedFrames(int32_t frames) {
  return frames > 0 ? int32_t(int64_t{frames} * 1378125 / 1000000) : 0;
}
// Spreads `frames` mono samples in place over `count` (at least as many, less than twice) by linear
// interpolation; the buffer holds `count`. The first two and the last sample stay as they are.
void stretchSamplesLinear(int16_t* samples, int32_t frames, int32_t count);

}  // namespace coreplayer
