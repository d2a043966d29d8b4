// The spectrum of the mixer's latest output: the 512 frames of its snapshot (left then right) turned into
// 256 values per channel, either the samples themselves or the log magnitude of a 2048-point transform of
// them zero-padded, picked by the stretch factor.
#pragma once

#include <cstdint>

namespace coreplayer {

constexpr int kSpectrumValues = 512;  // 256 of the left channel, then 256 of the right

// snapshot: 512 left samples followed by 512 right samples. stretchFactor must not be negative.
void computeSoundSpectrum(const int16_t* snapshot, bool fftMode, int32_t stretchFactor, float* out);

}  // namespace coreplayer
