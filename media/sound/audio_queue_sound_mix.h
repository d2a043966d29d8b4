// AudioQueueSoundMix: the mixer's output device over one host::AudioQueue. The queue's thread refills each
// buffer it has played (the mixer mixes there, under its lock), the start time of each submission tells the
// channels when their samples are heard, and while the application is inactive more buffers are in flight.
#pragma once

#include <atomic>
#include <cstdint>

#include "media/sound/sound_mix.h"
#include "platform/host/audio/audio_queue.h"

namespace coreplayer {

class AudioQueueSoundMix final : public SoundMix {
 public:
  static constexpr int kQueueBuffers = 8;
  static constexpr uint32_t kQueueBufferBytes = 4096;
  static constexpr intptr_t kFree = -1;
  static constexpr intptr_t kNeverUsed = -2;

  explicit AudioQueueSoundMix(host::CriticalSection* lock = nullptr);
  ~AudioQueueSoundMix() override;

  void setSpeakerphone(int32_t value) override;
  bool mayCloseWhenIdle() const override { return false; }
  void applyPlaybackMode() override;
  bool deviceOpen(uint32_t* format) override;
  void deviceClose() override;
  void queryFormat(uint32_t* format, int32_t* bufferCount, int32_t* bufferBytes) override;
  void deviceShutdown() override { deviceClose(); }
  bool isOpen() const override { return queue_ != nullptr; }
  void submitBuffer(MixBuffer* buffer) override;

  static void outputCallback(void* device, host::AudioQueue* queue, host::AudioQueueBuffer* buffer);
  static void interruptionCallback(void* device, uint32_t state);
  // The application's active state (process-wide).
  static void willResignActive(AudioQueueSoundMix* device);
  static void didBecomeActive(AudioQueueSoundMix* device);

  // What tests read.
  host::AudioQueue* queue() const { return queue_; }
  const host::AudioQueueBuffer* queueBuffer(int i) const { return queueBuffers_[i]; }
  int32_t lastError() const { return lastError_; }

 private:
  uint32_t queueBufferBytes_ = 0;
  int32_t lastError_ = 0;
  host::AudioQueue* queue_ = nullptr;
  host::AudioQueueBuffer* queueBuffers_[kQueueBuffers] = {};
  std::atomic<bool> running_{false};
  float volume_ = -1.0f;
  bool listening_ = false;
};

}  // namespace coreplayer
