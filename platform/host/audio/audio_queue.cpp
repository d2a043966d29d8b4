// Audio queues: the FIFO of enqueued buffers, the start time of a new buffer, and the sink's pull, which
// converts a queue of another format with SDL's audio stream and hands used-up buffers back.
#include "platform/host/audio/audio_queue.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/host/audio/audio_output.h"
#include "platform/host/clock.h"

namespace host {

struct AudioQueue::Converter {
  SDL_AudioStream* stream = nullptr;
  ~Converter() {
    if (stream) SDL_FreeAudioStream(stream);
  }
};

namespace {

constexpr int kEmptyBufferLimit = 64;  // zero-length buffers handed back in one pull before it gives up

}  // namespace

AudioQueue::AudioQueue(const AudioFormat& format, AudioQueueOutputCallback callback, void* user)
    : format_(format), callback_(callback), user_(user) {}

AudioQueue::~AudioQueue() {
  for (int i = 0; i < ownedCount_; ++i) {
    std::free(owned_[i]->audioData);
    delete owned_[i];
  }
}

int32_t AudioQueue::newOutput(const AudioFormat& format, AudioQueueOutputCallback callback, void* user,
                              AudioQueue** queue) {
  *queue = nullptr;
  if (!callback || format.sampleRate < 1000 || format.sampleRate > 384000 || format.channels < 1 ||
      format.channels > 2) {
    return kAudioParameterError;
  }
  auto* q = new AudioQueue(format, callback, user);
  if (format.sampleRate != AudioOutput::kRate || format.channels != AudioOutput::kChannels) {
    q->converter_ = std::make_unique<Converter>();
    q->converter_->stream =
        SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(format.channels), format.sampleRate, AUDIO_S16SYS,
                           AudioOutput::kChannels, AudioOutput::kRate);
    if (!q->converter_->stream) {
      delete q;
      return kAudioNoMemory;
    }
  }
  if (!AudioOutput::attach(q)) {
    delete q;
    return kAudioNoDevice;
  }
  *queue = q;
  return kAudioOk;
}

void AudioQueue::dispose(AudioQueue* queue) {
  if (!queue) return;
  queue->stop();
  AudioOutput::detach(queue);
  delete queue;
}

int32_t AudioQueue::allocateBuffer(uint32_t capacity, AudioQueueBuffer** buffer) {
  *buffer = nullptr;
  std::lock_guard<std::mutex> guard(mutex_);
  if (ownedCount_ >= kMaxBuffers || capacity == 0) return kAudioParameterError;
  auto* data = static_cast<uint8_t*>(std::calloc(capacity, 1));
  if (!data) return kAudioNoMemory;
  auto* b = new AudioQueueBuffer{data, capacity, 0, 0};
  owned_[ownedCount_++] = b;
  *buffer = b;
  return kAudioOk;
}

int64_t AudioQueue::queuedFrames() const {
  int64_t bytes = 0;
  for (int i = 0; i < queuedCount_; ++i) bytes += queued_[(queuedHead_ + i) % kMaxBuffers]->byteSize;
  bytes -= headOffset_;
  return std::max<int64_t>(bytes, 0) / format_.bytesPerFrame();
}

int32_t AudioQueue::enqueue(AudioQueueBuffer* buffer, int64_t* startNanos) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!buffer || buffer->byteSize > buffer->capacity) return kAudioParameterError;
  if (queuedCount_ >= kMaxBuffers) return kAudioParameterError;
  if (startNanos) *startNanos = monotonicNanos() + queuedFrames() * kNanosPerSecond / format_.sampleRate;
  queued_[(queuedHead_ + queuedCount_) % kMaxBuffers] = buffer;
  ++queuedCount_;
  return kAudioOk;
}

int32_t AudioQueue::start() {
  std::lock_guard<std::mutex> guard(mutex_);
  running_ = true;
  return kAudioOk;
}

int32_t AudioQueue::stop() {
  std::lock_guard<std::mutex> guard(mutex_);
  running_ = false;
  queuedCount_ = 0;
  queuedHead_ = 0;
  headOffset_ = 0;
  if (converter_) SDL_AudioStreamClear(converter_->stream);
  return kAudioOk;
}

int32_t AudioQueue::setVolume(float volume) {
  std::lock_guard<std::mutex> guard(mutex_);
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  return kAudioOk;
}

int32_t AudioQueue::volume(float* volume) const {
  std::lock_guard<std::mutex> guard(mutex_);
  *volume = volume_;
  return kAudioOk;
}

bool AudioQueue::isRunning() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return running_;
}

int32_t AudioQueue::mixInto(int32_t* out, int32_t frames) {
  int32_t done = 0;
  int empties = 0;
  while (done < frames) {
    AudioQueueBuffer* finished = nullptr;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (!running_) break;
      const int32_t gain = static_cast<int32_t>(volume_ * 65536.0f);
      if (converter_) {
        const int32_t wanted = (frames - done) * 4;
        const int available = SDL_AudioStreamAvailable(converter_->stream);
        if (available < wanted && queuedCount_ > 0) {
          finished = queued_[queuedHead_];
          SDL_AudioStreamPut(converter_->stream, finished->audioData, static_cast<int>(finished->byteSize));
          queuedHead_ = (queuedHead_ + 1) % kMaxBuffers;
          --queuedCount_;
        } else {
          int16_t chunk[2048];
          const int bytes = std::min<int>({wanted, available, static_cast<int>(sizeof chunk)}) & ~3;
          if (bytes <= 0) break;
          const int got = SDL_AudioStreamGet(converter_->stream, chunk, bytes);
          if (got <= 0) break;
          for (int i = 0; i < got / 2; ++i) out[2 * done + i] += (chunk[i] * gain) >> 16;
          done += got / 4;
        }
      } else {
        if (queuedCount_ == 0) break;
        AudioQueueBuffer* head = queued_[queuedHead_];
        const int32_t left =
            static_cast<int32_t>((head->byteSize - std::min(headOffset_, head->byteSize)) / 4);
        const int32_t n = std::min(left, frames - done);
        const auto* samples = reinterpret_cast<const int16_t*>(head->audioData + headOffset_);
        for (int32_t i = 0; i < 2 * n; ++i) out[2 * done + i] += (samples[i] * gain) >> 16;
        done += n;
        headOffset_ += static_cast<uint32_t>(n) * 4;
        if (headOffset_ + 3 >= head->byteSize) {
          queuedHead_ = (queuedHead_ + 1) % kMaxBuffers;
          --queuedCount_;
          headOffset_ = 0;
          finished = head;
        }
      }
    }
    if (finished) {
      if (finished->byteSize == 0 && ++empties > kEmptyBufferLimit) break;
      callback_(user_, this, finished);
    }
  }
  return done;
}

}  // namespace host
