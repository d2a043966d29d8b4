// The description of one sound as its decoder reads it: the sound format word, the sample count and the
// compressed bytes. A movie sound's channel fills one from its definition, a stream's from each block; the
// decompressors (media/sound) never read outside [data, data + dataLength).
#pragma once

#include <cstdint>

namespace coreplayer {

struct SoundDescriptor {
  // The format byte widened: bit 0 stereo, bit 1 16-bit samples, bits 2-3 rate code, bits 4 and up the
  // format code.
  uint32_t format = 0;
  const void* owner = nullptr;  // the movie that owns the data (movie sounds)
  int32_t sampleCount = 0;      // frames at the sound's own rate; 0x7fffffff for an endless fed sound
  const uint8_t* data = nullptr;
  int32_t dataLength = 0;
  uint32_t seekSamples = 0;  // MP3 movie sounds: frames to drop at the start
  bool dataComplete = false;
  bool ranDry = false;          // a progressively loading sound is starved
  int32_t blockSamples = 0;     // stream blocks: samples per block (0 for event sounds)
  bool recountSamples = false;  // fed channels: the extra word of the decompressor's setup
  double computedSamples = 0;   // samples the data really holds (0 when not computed)
  bool dataMayMove = false;     // the data buffer grows while loading
  int32_t endMark = 0;

  uint32_t codec() const { return (format >> 4) & 0xfff; }
  void setData(const uint8_t* bytes) { data = bytes; }
};

// Sound format words: the layout above, shared by sounds, the mixer and the output device.
namespace soundformat {
constexpr uint32_t kStereo = 1;
constexpr uint32_t kSixteenBit = 2;
constexpr uint32_t kRate44 = 0x0C;
constexpr uint32_t kDevice = kStereo | kSixteenBit | kRate44;  // 44.1 kHz 16-bit stereo

constexpr int rateCode(uint32_t format) {
  return static_cast<int>((format >> 2) & 3);
}
// Frames of 44.1 kHz output per frame at the format's rate, as a shift.
constexpr int rateShift(uint32_t format) {
  return 3 - rateCode(format);
}
constexpr int sampleRate(uint32_t format) {
  return 44100 >> rateShift(format);
}
constexpr bool stereo(uint32_t format) {
  return (format & kStereo) != 0;
}
constexpr bool sixteenBit(uint32_t format) {
  return (format & kSixteenBit) != 0;
}
constexpr int channels(uint32_t format) {
  return stereo(format) ? 2 : 1;
}
constexpr int bytesPerFrame(uint32_t format) {
  return (sixteenBit(format) ? 2 : 1) * channels(format);
}
constexpr uint8_t silenceByte(uint32_t format) {
  return sixteenBit(format) ? 0 : 0x80;
}
}  // namespace soundformat

}  // namespace coreplayer
