// A sound as a movie declares it: format byte, sample count and data, decoded through the factory's
// decoders with frame counts and skips taken from the input. The data sits in a buffer of exactly its size,
// so any read past it is caught; the duration walk runs over every format.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "media/sound/sound_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace coreplayer;
  if (size < 9) return 0;
  SoundDescriptor sound;
  sound.format = bytes[0];
  int32_t declared;
  std::memcpy(&declared, bytes + 1, 4);
  sound.sampleCount = declared;
  // Two steps, each a frame count (negative: a skip of that many), applied over four rounds.
  int16_t steps[2];
  std::memcpy(steps, bytes + 5, 4);
  const std::vector<uint8_t> data(bytes + 9, bytes + size);
  sound.data = data.empty() ? nullptr : data.data();
  sound.dataLength = static_cast<int32_t>(data.size());

  SoundDescriptor measured = sound;
  computeSoundDuration(&measured);

  std::unique_ptr<SoundDecompressor> decoder = createSoundDecompressor(sound.format & 0xFFF0);
  if (!decoder) return 0;
  decoder->setup(&sound, true, 0);
  std::vector<uint8_t> out;
  for (int round = 0; round < 4; ++round) {
    const int32_t step = steps[round & 1] / (round + 1);
    if (step < 0) {
      decoder->decompress(nullptr, -step, 0);
    } else {
      out.assign(static_cast<size_t>(step) * 4, 0);
      const int32_t got = decoder->decompress(out.data(), step, 0);
      if (got < 0 || got > step) __builtin_trap();
    }
    if (round == 2) decoder->setup(&sound, true, 0);
  }
  return 0;
}
