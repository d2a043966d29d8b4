// A sound file arriving in chunks whose sizes come from the input's first bytes: format discovery past an
// ID3v2 tag, the frame count and the length after every chunk, then the tag's frames, the duration walk
// and a decode of the loaded data. Every chunk is a buffer of exactly its size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/sound/sound_formats.h"
#include "media/sound/sound_load_buffer.h"
#include "player/core/util/id3v2_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace coreplayer;
  if (size < 4) return 0;
  const uint8_t* splits = bytes;
  bytes += 4;
  size -= 4;
  SoundLoadBuffer sound;
  sound.descriptor.ranDry = true;
  std::vector<uint8_t> chunk;
  size_t round = 0;
  for (size_t at = 0; at < size;) {
    const size_t n = std::min<size_t>(size - at, 1 + splits[round++ % 4] * 13);
    chunk.assign(bytes + at, bytes + at + n);
    at += n;
    sound.append(chunk.data(), static_cast<int64_t>(n), 10);
    if (sound.lengthMs(round & 1 ? 10 : 9) < 0) __builtin_trap();
    if (sound.descriptor.data &&
        (sound.descriptor.data < sound.data() ||
         sound.descriptor.data + sound.descriptor.dataLength > sound.data() + sound.length()))
      __builtin_trap();
  }
  sound.complete();
  if (sound.hasId3v1() && !sound.id3v1()) __builtin_trap();

  Id3v2Reader reader;
  if (reader.open(sound.data(), sound.length()) > 0) {
    std::string id;
    std::string text;
    for (int frames = 0; reader.nextFrame(&id, &text); ++frames) {
      if (frames > 1 << 20) __builtin_trap();
    }
  }
  SoundDescriptor measured = sound.descriptor;
  computeSoundDuration(&measured);
  int64_t written = 0;
  sound.extract(
      -1, 20000, [](uint32_t format) { return createSoundDecompressor(format); },
      [&](float, float) { ++written; });
  if (written > 20000) __builtin_trap();
  return 0;
}
