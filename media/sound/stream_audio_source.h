// The decoder of a NetStream's sound channel: the mixer's reads are the stream's pulls of decoded PCM in the
// channel's format, and what the stream has not got is silence. Its length is 2^30 frames, its level 100.
// The stream lets go of it by detaching it (from any thread, without waiting: a pull may be waiting for
// the stream's locks); `waitIdle` returns once no pull runs, so that the stream may go.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/host/threads/critical_section.h"
#include "player/movie/swf/sound_decompressor.h"

namespace coreplayer {

class StreamAudioSource final : public SoundDecompressor {
 public:
  // Writes up to `frames` frames to the buffer; the frames written.
  using Pull = std::function<int32_t(uint8_t* buffer, int32_t frames)>;
  static constexpr int32_t kLengthFrames = 0x40000000;

  explicit StreamAudioSource(Pull pull) : pull_(std::move(pull)) {}

  int32_t decompress(uint8_t* destination, int32_t frames, int32_t flags) override;
  int32_t availableFrames() const override { return kLengthFrames; }
  int activityLevel() const override { return 100; }

  void detach() { detached_.store(true, std::memory_order_release); }
  bool detached() const { return detached_.load(std::memory_order_acquire); }
  void waitIdle() { host::CriticalSectionLock hold(lock_); }

 protected:
  void configure(const SoundDescriptor* sound, bool) override { format_ = sound ? sound->format : 0; }

 private:
  Pull pull_;
  std::atomic<bool> detached_{false};
  host::TMutex lock_;
  uint32_t format_ = 0;
};

}  // namespace coreplayer
