// The table of sound format codes: which codes the system plays, which decoder each makes, and how many
// frames a movie sound's data really holds.
#pragma once

#include <cstdint>
#include <memory>

#include "player/movie/swf/sound_decompressor.h"

namespace coreplayer {

enum SoundCodec : uint32_t {
  kCodecPcm = 0,
  kCodecAdpcm = 1,
  kCodecMp3 = 2,
  kCodecPcmLittleEndian = 3,
  kCodecNellymoser16k = 4,
  kCodecNellymoser8k = 5,
  kCodecNellymoser = 6,
  kCodecAlaw = 7,
  kCodecMulaw = 8,
  kCodecAac = 10,
  kCodecSpeex = 11,
  kCodecSampleData = 16,  // fed by script events, never in a movie
};

// Codes 0-8, 10 and 11.
bool isSoundFormatSupported(uint32_t format);
// The decoder for format code x 16 (the low four bits must be clear, else null); null for the codes that
// have no decoder here.
std::unique_ptr<SoundDecompressor> createSoundDecompressor(uint32_t format);
// Stores the frames a movie sound's data holds in computedSamples (codes 0-6) and lowers an over-declared
// sampleCount to it.
void computeSoundDuration(SoundDescriptor* sound);

}  // namespace coreplayer
