// host::AudioQueue: the stand-in for the platform's audio queues. An output queue plays 16-bit interleaved
// buffers of its own rate and channel count, in the order they were enqueued, on the process's audio sink
// (audio_output.h); each buffer it has used up goes back to its owner through the output callback, on the
// sink's thread. The sink converts every queue to its own format and sums them. An input queue fills the
// buffers enqueued on it with 16-bit samples of its format from the selected input (audio_input.h) and hands
// each full one to its owner through the input callback: a test source's samples are taken on the sink's
// pacing pass, as many as the host clock has moved on; SDL's capture device delivers on its own thread.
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
class AudioInputSource;
using AudioQueueOutputCallback = void (*)(void* user, AudioQueue* queue, AudioQueueBuffer* buffer);
// An input queue's full buffer (byteSize bytes of samples); the owner enqueues it again to go on.
using AudioQueueInputCallback = void (*)(void* user, AudioQueue* queue, AudioQueueBuffer* buffer);

class AudioQueue {
 public:
  static constexpr int kMaxBuffers = 16;

  // A stopped queue on the current sink; an error status (and null) when the sink takes none.
  static int32_t newOutput(const AudioFormat& format, AudioQueueOutputCallback callback, void* user,
                           AudioQueue** queue);
  // A stopped input queue on the selected input; kAudioNoDevice (and null) when there is none.
  static int32_t newInput(const AudioFormat& format, AudioQueueInputCallback callback, void* user,
                          AudioQueue** queue);
  // Stops the queue, waits until the sink (or the capture device) no longer uses it, frees it and its
  // buffers.
  static void dispose(AudioQueue* queue);

  int32_t allocateBuffer(uint32_t capacity, AudioQueueBuffer** buffer);
  // Appends the buffer (an input queue's to be filled); *startNanos (when given) is the host time at which
  // its first frame will play, from the frames already queued ahead of it.
  int32_t enqueue(AudioQueueBuffer* buffer, int64_t* startNanos);
  int32_t start();
  // Immediate: the queued buffers are dropped without callbacks.
  int32_t stop();
  int32_t setVolume(float volume);
  int32_t volume(float* volume) const;
  bool isRunning() const;
  const AudioFormat& format() const { return format_; }

  // The sink's side: adds up to `frames` frames of the sink's format (44.1 kHz stereo) into out, scaled by
  // the volume, firing the callback for each buffer used up. Returns the frames the queue had (an input
  // queue: none).
  int32_t mixInto(int32_t* out, int32_t frames);
  bool isInput() const { return input_; }
  // An input queue on a test source: takes the frames due by host time `nowNanos` since it started.
  void captureDue(int64_t nowNanos);
  // An input queue's captured samples (whole frames of its format): into the enqueued buffers in order,
  // each full one handed to the callback; what finds no buffer is lost.
  void captured(const int16_t* samples, int32_t frames);

 private:
  AudioQueue(const AudioFormat& format, AudioQueueOutputCallback callback, void* user);
  struct Capture;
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
  // Input.
  bool input_ = false;
  std::unique_ptr<AudioInputSource> source_;  // a test source; null on SDL's capture device
  int64_t startNanos_ = 0;                    // when the queue (re)started
  int64_t framesCaptured_ = 0;                // since then
  std::unique_ptr<Capture> capture_;          // SDL's capture device
};

}  // namespace host
