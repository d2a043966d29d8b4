// Audio queues: the FIFO of enqueued buffers, the start time of a new buffer, and the sink's pull, which
// converts a queue of another format with SDL's audio stream and hands used-up buffers back; input queues
// fill their buffers from a test source on the sink's pass or from SDL's capture device.
#include "platform/host/audio/audio_queue.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/host/audio/audio_input.h"
#include "platform/host/audio/audio_output.h"
#include "platform/host/clock.h"

namespace host {

struct AudioQueue::Converter {
  SDL_AudioStream* stream = nullptr;
  ~Converter() {
    if (stream) SDL_FreeAudioStream(stream);
  }
};

struct AudioQueue::Capture {
  SDL_AudioDeviceID device = 0;
};

namespace {

constexpr int kEmptyBufferLimit = 64;  // zero-length buffers handed back in one pull before it gives up
constexpr int32_t kCaptureChunkFrames = 1024;

void sdlCaptureCallback(void* user, Uint8* stream, int length) {
  auto* queue = static_cast<AudioQueue*>(user);
  const int32_t frameBytes = queue->format().bytesPerFrame();
  queue->captured(reinterpret_cast<const int16_t*>(stream), length / frameBytes);
}

bool validFormat(const AudioFormat& format) {
  return format.sampleRate >= 1000 && format.sampleRate <= 384000 && format.channels >= 1 &&
         format.channels <= 2;
}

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
  if (!callback || !validFormat(format)) return kAudioParameterError;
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

int32_t AudioQueue::newInput(const AudioFormat& format, AudioQueueInputCallback callback, void* user,
                             AudioQueue** queue) {
  *queue = nullptr;
  if (!callback || !validFormat(format)) return kAudioParameterError;
  const AudioInputChoice choice = AudioInput::selected();
  if (choice.kind == AudioInputKind::kNone) return kAudioNoDevice;
  auto* q = new AudioQueue(format, callback, user);
  q->input_ = true;
  if (choice.kind == AudioInputKind::kSdl) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      delete q;
      return kAudioNoDevice;
    }
    SDL_AudioSpec want{};
    want.freq = format.sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = kCaptureChunkFrames;
    want.callback = sdlCaptureCallback;
    want.userdata = q;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (device == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      delete q;
      return kAudioNoDevice;
    }
    q->capture_ = std::make_unique<Capture>();
    q->capture_->device = device;
  } else {
    q->source_ = AudioInput::makeSource(choice, format);
    if (!q->source_ || !AudioOutput::attach(q)) {
      delete q;
      return kAudioNoDevice;
    }
  }
  *queue = q;
  return kAudioOk;
}

void AudioQueue::dispose(AudioQueue* queue) {
  if (!queue) return;
  queue->stop();
  if (queue->capture_) {
    // Closing waits for a capture callback in progress.
    SDL_CloseAudioDevice(queue->capture_->device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  } else {
    AudioOutput::detach(queue);
  }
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
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (input_ && !running_) {
      startNanos_ = monotonicNanos();
      framesCaptured_ = 0;
    }
    running_ = true;
  }
  // SDL's device lock is taken outside the queue's: its callback takes the queue's.
  if (capture_) SDL_PauseAudioDevice(capture_->device, 0);
  return kAudioOk;
}

int32_t AudioQueue::stop() {
  if (capture_) SDL_PauseAudioDevice(capture_->device, 1);
  std::lock_guard<std::mutex> guard(mutex_);
  running_ = false;
  queuedCount_ = 0;
  queuedHead_ = 0;
  headOffset_ = 0;
  if (converter_) SDL_AudioStreamClear(converter_->stream);
  return kAudioOk;
}

void AudioQueue::captureDue(int64_t nowNanos) {
  int64_t due;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!input_ || !running_ || !source_) return;
    due = (nowNanos - startNanos_) * format_.sampleRate / kNanosPerSecond - framesCaptured_;
    if (due <= 0) return;
    // After a long stall (a real clock) only the last second is taken.
    if (due > format_.sampleRate) {
      framesCaptured_ += due - format_.sampleRate;
      due = format_.sampleRate;
    }
    framesCaptured_ += due;
  }
  // The source is read only here, on the sink's pass.
  int16_t chunk[2 * kCaptureChunkFrames];
  while (due > 0) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(due, kCaptureChunkFrames));
    source_->read(chunk, n);
    captured(chunk, n);
    due -= n;
  }
}

void AudioQueue::captured(const int16_t* samples, int32_t frames) {
  const uint32_t frameBytes = static_cast<uint32_t>(format_.bytesPerFrame());
  while (frames > 0) {
    AudioQueueBuffer* full = nullptr;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (!running_ || queuedCount_ == 0) return;
      AudioQueueBuffer* head = queued_[queuedHead_];
      const uint32_t room = (head->capacity - std::min(headOffset_, head->capacity)) / frameBytes;
      const uint32_t n = std::min(room, static_cast<uint32_t>(frames));
      std::memcpy(head->audioData + headOffset_, samples, size_t(n) * frameBytes);
      headOffset_ += n * frameBytes;
      samples += size_t(n) * size_t(format_.channels);
      frames -= static_cast<int32_t>(n);
      if (headOffset_ + frameBytes > head->capacity) {
        head->byteSize = headOffset_;
        queuedHead_ = (queuedHead_ + 1) % kMaxBuffers;
        --queuedCount_;
        headOffset_ = 0;
        full = head;
      }
    }
    if (full) callback_(user_, this, full);
  }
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
  if (input_) return 0;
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
