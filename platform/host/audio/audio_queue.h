// host::AudioQueue: the stand-in for the platform's output audio queues. A queue plays 16-bit interleaved
// buffers of its own rate and channel count, in the order they were enqueued, on the process's audio sink
// (audio_output.h); each buffer it has used up goes back to its owner through the output callback, on the
// sink's thread. The sink converts every queue to its own format and sums them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace host {

enum AudioStatus : int32_t {
  kAudioOk = 0,
  kAudioParameterError = -50,
  kAudioNoDevice = 0x21646576,  // '!dev': the sink takes no queues (it cannot open)
  kAudioNoMemory = -108,
};

struct AudioFormat {
  int32_t sampleRate = 44100;
  int32_t channels = 2;  // 16-bit signed samples, interleaved
  int32_t bytesPerFrame() const { return 2 * channels; }
};

struct AudioQueueBuffer {
  uint8_t* audioData = nullptr;
  uint32_t capacity = 0;
  uint32_t byteSize = 0;
  intptr_t userData = 0;
};

class AudioQueue;
using AudioQueueOutputCallback = void (*)(void* user, AudioQueue* queue, AudioQueueBuffer* buffer);

class AudioQueue {
 public:
  static constexpr int kMaxBuffers = 16;

  // A stopped queue on the current sink; an error status (and null) when the sink takes none.
  static int32_t newOutput(const AudioFormat& format, AudioQueueOutputCallback callback, void* user,
                           AudioQueue** queue);
  // Stops the queue, waits until the sink no longer plays it, frees it and its buffers.
  static void dispose(AudioQueue* queue);

  int32_t allocateBuffer(uint32_t capacity, AudioQueueBuffer** buffer);
  // Appends the buffer; *startNanos (when given) is the host time at which its first frame will play,
  // from the frames already queued ahead of it.
  int32_t enqueue(AudioQueueBuffer* buffer, int64_t* startNanos);
  int32_t start();
  // Immediate: the queued buffers are dropped without callbacks.
  int32_t stop();
  int32_t setVolume(float volume);
  int32_t volume(float* volume) const;
  bool isRunning() const;
  const AudioFormat& format() const { return format_; }

  // The sink's side: adds up to `frames` frames of the sink's format (44.1 kHz stereo) into out, scaled by
  // the volume, firing the callback for each buffer used up. Returns the frames the queue had.
  int32_t mixInto(int32_t* out, int32_t frames);

 private:
  AudioQueue(const AudioFormat& format, AudioQueueOutputCallback callback, void* user);
  ~AudioQueue();
  struct Converter;
  // Frames of the queue's own format still queued (head buffer's rest included); under mutex_.
  int64_t queuedFrames() const;

  AudioFormat format_;
  AudioQueueOutputCallback callback_;
  void* user_;
  mutable std::mutex mutex_;
  AudioQueueBuffer* owned_[kMaxBuffers] = {};
  int ownedCount_ = 0;
  AudioQueueBuffer* queued_[kMaxBuffers] = {};
  int queuedHead_ = 0;
  int queuedCount_ = 0;
  uint32_t headOffset_ = 0;  // bytes of the head buffer already played
  bool running_ = false;
  float volume_ = 1.0f;
  std::unique_ptr<Converter> converter_;  // for formats other than the sink's
};

}  // namespace host
