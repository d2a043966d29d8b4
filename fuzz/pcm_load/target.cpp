// Script-supplied sound from the input: loadPCMFromByteArray's conversion with the rate, channel count,
// sample format and byte order taken from the input's first bytes, and sampleData answers filling the
// script-fed ring between mixer reads.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/sound/pcm_resampler.h"
#include "media/sound/sample_data_decompressor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace coreplayer;
  if (size < 8) return 0;
  uint32_t rateBits;
  std::memcpy(&rateBits, bytes, 4);
  const double rate = 2 + (rateBits % 96000000) / 1000.0;  // (1, 96000]
  const bool stereo = bytes[4] & 1;
  const bool floats = bytes[4] & 2;
  const bool bigEndian = bytes[4] & 4;
  const uint16_t answer = static_cast<uint16_t>(bytes[5] << 8 | bytes[6]);
  bytes += 8;
  size -= 8;

  const int64_t frameBytes = (stereo ? 2 : 1) * (floats ? 4 : 2);
  const int64_t n = static_cast<int64_t>(size) / frameBytes;
  const std::vector<uint8_t> input(bytes, bytes + n * frameBytes);
  const int64_t frames = std::min<int64_t>(resampledFrames(n, rate), 1 << 20);
  PcmResampler resampler(rate);
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2 + 2);
  resampler.convert({input.data(), n, stereo, floats, bigEndian}, out.data(), frames);

  SampleDataDecompressor ring;
  SoundDescriptor d;
  d.format = 0x10F;
  ring.setup(&d, true, 0);
  std::vector<uint8_t> mixed(4096 * 4);
  for (size_t at = 0; at < size;) {
    const size_t take = std::min<size_t>(size - at, answer % 65537);
    const std::vector<uint8_t> piece(bytes + at, bytes + at + take);
    ring.fill(piece.data(), static_cast<int32_t>(take), bigEndian, 2048);
    const int32_t got = ring.decompress(mixed.data(), 4096, 0);
    if (got < 0 || got > 4096 || ring.availableFrames() >= ring.capacity()) __builtin_trap();
    at += take ? take : size;
  }
  return 0;
}
