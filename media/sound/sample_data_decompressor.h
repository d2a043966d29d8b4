// The decoder of script-fed sounds (code 16): a ring of 44.1 kHz stereo frames that "sampleData" listeners
// fill on the main thread (`fill`) and the mixer drains on the device's thread (`decompress`), guarded by
// the ring's own lock. The ring's size follows the largest answer a listener gave.
#pragma once

#include <cstdint>

#include "platform/host/threads/critical_section.h"
#include "player/movie/swf/sound_decompressor.h"

namespace coreplayer {

class SampleDataDecompressor final : public SoundDecompressor {
 public:
  static constexpr int32_t kRingFrames = 44100;
  static constexpr int32_t kUnsized = 88200;  // the capacity of a ring not yet sized by an answer

  SampleDataDecompressor();

  int32_t decompress(uint8_t* destination, int32_t frames, int32_t flags) override;
  int32_t availableFrames() const override;

  // The listeners' answer: `position` bytes of (left, right) float pairs in the array's byte order.
  // `mixerFrames` is the mixer's buffering (buffer count x frames per buffer), the ring's least size.
  void fill(const uint8_t* bytes, int32_t position, bool bigEndian, int32_t mixerFrames);
  // The position reported to the listeners: frames delivered and buffered since configure.
  double eventPosition() const;

  void end() { ended_ = true; }
  bool ended() const { return ended_; }
  int32_t capacity() const { return capacity_; }
  int32_t maxEventFrames() const { return maxEventFrames_; }

 protected:
  void configure(const SoundDescriptor* sound, bool restart) override;

 private:
  int32_t bufferedLocked() const;

  mutable host::PlatformCriticalSection lock_;
  int16_t ring_[kRingFrames][2] = {};
  int64_t framesAtConfigure_ = 0;
  uint64_t delivered_ = 0;
  bool ended_ = false;
  int32_t writeIndex_ = 0;
  int32_t readIndex_ = 0;
  int32_t capacity_ = kUnsized;
  int32_t maxEventFrames_ = 0;
};

}  // namespace coreplayer
