// The decoder face of one playing sound or stream: set up over a descriptor, then asked for frames. The
// implementations live with the sound system (media/sound); sound channels own one through this face.
#pragma once

#include <cstdint>

#include "player/movie/swf/sound_descriptor.h"

namespace coreplayer {

class SoundDecompressor {
 public:
  static constexpr int32_t kUnlimitedFrames = 0x40000000;

  virtual ~SoundDecompressor() = default;
  // Points the decoder at the descriptor's data; restart brings it to the data's start. `extra` is the
  // descriptor's recount flag for fed channels and stream blocks, else 0.
  virtual void setup(const SoundDescriptor* sound, bool restart, int32_t extra) {
    sound_ = sound;
    data_ = sound ? sound->data : nullptr;
    configure(sound, restart);
  }
  // A stream block yielded fewer frames than asked.
  virtual void restartStream(const SoundDescriptor* sound) {}
  // Up to `frames` frames into destination (null skips them); the count reported, as each format defines.
  virtual int32_t decompress(uint8_t* destination, int32_t frames, int32_t flags) = 0;
  // The last decoding status; 3 and 4 with no frames decoded mean the data has ended.
  virtual int status() const { return 0; }
  virtual int32_t concealLoss(uint8_t* destination, int32_t frames) { return 0; }
  virtual int32_t availableFrames() const { return kUnlimitedFrames; }
  virtual int activityLevel() const { return 100; }
  virtual bool readsFrom(const uint8_t* start, int32_t length) const { return false; }

 protected:
  virtual void configure(const SoundDescriptor* sound, bool restart) = 0;

  // The rate conversion state of decoders that resample (MP3): the newest history frame is at index
  // historyCount & 31.
  double resamplePhase_ = 0;
  int32_t historyCount_ = 0;
  float history_[32][2] = {};
  const uint8_t* data_ = nullptr;
  const SoundDescriptor* sound_ = nullptr;
};

}  // namespace coreplayer
