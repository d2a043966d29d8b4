#include "platform/host/av/player_sound.h"

#include <cmath>
#include <cstring>

#include "platform/host/audio/audio_queue.h"
#include "platform/host/av/video_player.h"

namespace host::av {

namespace {

constexpr int kBuffers = 12;

}  // namespace

PlayerSound::PlayerSound(int rate, int channels) : rate_(rate), channels_(channels) {
  if (rate <= 0 || channels < 1 || channels > 2) return;
  AudioFormat format;
  format.sampleRate = rate;
  format.channels = channels;
  if (AudioQueue::newOutput(format, &PlayerSound::bufferDone, this, &queue_) != kAudioOk) {
    queue_ = nullptr;
    return;
  }
  const auto capacity =
      static_cast<uint32_t>(std::ceil(kLeadSeconds * rate)) * uint32_t(format.bytesPerFrame());
  for (int i = 0; i < kBuffers; ++i) {
    AudioQueueBuffer* buffer = nullptr;
    if (queue_->allocateBuffer(capacity, &buffer) != kAudioOk) break;
    all_.push_back(buffer);
  }
  free_ = all_;
}

PlayerSound::~PlayerSound() {
  if (queue_) AudioQueue::dispose(queue_);
}

void PlayerSound::bufferDone(void* user, AudioQueue*, AudioQueueBuffer* buffer) {
  auto* self = static_cast<PlayerSound*>(user);
  std::lock_guard<std::mutex> hold(self->lock_);
  self->free_.push_back(buffer);
}

void PlayerSound::start(double seconds) {
  if (!queue_ || running_) return;
  cursor_ = std::llround(std::max(seconds, 0.0) * rate_);
  running_ = queue_->start() == kAudioOk;
}

void PlayerSound::stop() {
  if (!queue_ || !running_) return;
  queue_->stop();
  running_ = false;
  // A stopped queue drops its buffers without giving them back: all of them are free again.
  std::lock_guard<std::mutex> hold(lock_);
  free_ = all_;
}

void PlayerSound::pump(PlayerItem& item, double seconds) {
  if (!running_) return;
  const int64_t target = std::llround((seconds + kLeadSeconds) * rate_);
  if (target <= cursor_) return;
  AudioQueueBuffer* buffer = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (free_.empty()) return;
    buffer = free_.back();
    free_.pop_back();
  }
  const int64_t room = buffer->capacity / (2 * channels_);
  scratch_.clear();
  const int64_t frames = item.soundFrames(cursor_, std::min(target, cursor_ + room), &scratch_);
  if (frames <= 0) {
    std::lock_guard<std::mutex> hold(lock_);
    free_.push_back(buffer);
    return;
  }
  std::memcpy(buffer->audioData, scratch_.data(), size_t(frames) * 2 * size_t(channels_));
  buffer->byteSize = uint32_t(frames * 2 * channels_);
  if (queue_->enqueue(buffer, nullptr) != kAudioOk) {
    std::lock_guard<std::mutex> hold(lock_);
    free_.push_back(buffer);
    return;
  }
  cursor_ += frames;
}

}  // namespace host::av
