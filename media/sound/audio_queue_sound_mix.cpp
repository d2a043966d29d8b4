// The audio-queue device: opening (session, scratch buffers taken before playback, eight queue buffers,
// the first submissions), the queue's callback, submission with the play-time delay, interruptions and the
// application's active state.
#include "media/sound/audio_queue_sound_mix.h"

#include <algorithm>
#include <cstring>

#include "media/sound/audio_session.h"
#include "platform/host/clock.h"
#include "vm/gc/enter_frame.h"

namespace coreplayer {

namespace {

std::atomic<bool> gAppResigned{false};

}  // namespace

AudioQueueSoundMix::AudioQueueSoundMix(host::CriticalSection* lock) : SoundMix(lock) {}

AudioQueueSoundMix::~AudioQueueSoundMix() {
  deviceClose();
}

void AudioQueueSoundMix::queryFormat(uint32_t* format, int32_t* bufferCount, int32_t* bufferBytes) {
  *format = (*format & 0xFFF0) | 0xF;
  queueBufferBytes_ = 0;
  running_ = false;
  *bufferCount = 2;
  volume_ = -1.0f;
  *bufferBytes = 4096;
  queue_ = nullptr;
  lastError_ = 0;
  listening_ = false;
}

void AudioQueueSoundMix::setSpeakerphone(int32_t value) {
  speakerphone_ = value;
  audioSessionState().speakerphone = value != 0;
  applySpeakerOverride();
}

void AudioQueueSoundMix::applyPlaybackMode() {
  installRouteListener();
  AudioSessionState& session = audioSessionState();
  host::AudioCategory category;
  switch (playbackMode()) {
    case 0:
      category = host::AudioCategory::kPlayback;
      break;
    case 1:
      category = host::AudioCategory::kPlayAndRecord;
      session.speakerphone = speakerphone_ != 0;
      break;
    case 2:
      category = host::AudioCategory::kAmbient;
      break;
    default:
      return;
  }
  session.playbackMode = playbackMode();
  setSessionCategory(category);
  applySpeakerOverride();
}

bool AudioQueueSoundMix::deviceOpen(uint32_t*) {
  InitializeAudioSession();
  if (!listening_) addInterruptionListener(interruptionCallback, this);
  listening_ = true;
  applyPlaybackMode();
  // Every scratch buffer exists before playback, so that the callback never allocates.
  for (int i = 0; i < kMaxChannels; ++i) takeScratch();
  resetScratch();
  queueBufferBytes_ = kQueueBufferBytes;
  const host::AudioFormat format{44100, 2};
  host::AudioQueue* queue = nullptr;
  const int32_t made = host::AudioQueue::newOutput(format, outputCallback, this, &queue);
  if (made != host::kAudioOk) {
    queue_ = nullptr;
    lastError_ = made;
    return false;
  }
  for (int i = 0; i < kQueueBuffers; ++i) {
    queue->allocateBuffer(queueBufferBytes_, &queueBuffers_[i]);
    if (queueBuffers_[i]) queueBuffers_[i]->userData = i == 0 ? kFree : kNeverUsed;
  }
  const int32_t started = queue->start();
  if (started != host::kAudioOk) {
    host::AudioQueue::dispose(queue);
    queue_ = nullptr;
    lastError_ = started;
    return false;
  }
  queue_ = queue;
  running_ = true;
  {
    host::CriticalSectionLock guard(lock());
    if (lastError_ != 0) {
      fillBuffer(0, true);
    } else {
      for (int i = 0; i < kMaxBuffers; ++i) fillBuffer(i, true);
    }
  }
  if (volume_ >= 0) {
    queue_->setVolume(volume_);
  } else if (queue_->volume(&volume_) != host::kAudioOk) {
    volume_ = 0;
  }
  return true;
}

void AudioQueueSoundMix::deviceClose() {
  if (listening_) removeInterruptionListener(interruptionCallback, this);
  listening_ = false;
  running_ = false;
  if (queue_) host::AudioQueue::dispose(queue_);
  queue_ = nullptr;
  std::fill(std::begin(queueBuffers_), std::end(queueBuffers_), nullptr);
  lastError_ = 0;
}

void AudioQueueSoundMix::outputCallback(void* device, host::AudioQueue*, host::AudioQueueBuffer* buffer) {
  auto* self = static_cast<AudioQueueSoundMix*>(device);
  // A thread already inside the runtime does not come in again.
  if (QZgc::EnterFrame* frame = QZgc::EnterFrame::current(); frame && frame->active()) return;
  QZgc::runEntry([&] {
    if (!self->running_) return;
    host::CriticalSectionLock guard(self->lock());
    const intptr_t index = buffer->userData;
    buffer->userData = kFree;
    if (index >= 0) self->fillBuffer(static_cast<int>(index), false);
  });
}

void AudioQueueSoundMix::submitBuffer(MixBuffer* mixBuffer) {
  if (!running_ || !queue_) return;
  mixBuffer->takenBytes = 0;
  host::AudioQueueBuffer* target = nullptr;
  for (host::AudioQueueBuffer* b : queueBuffers_) {
    if (b && (b->userData == kNeverUsed || b->userData == kFree)) {
      target = b;
      break;
    }
  }
  if (!target) return;  // nothing free: the mixed samples are dropped
  const uint32_t length = static_cast<uint32_t>(std::max(mixBuffer->length, 0));
  const uint32_t bytes =
      target->userData == kNeverUsed ? std::min<uint32_t>(128, length) : std::min(length, target->capacity);
  std::memcpy(target->audioData, mixBuffer->data, bytes);
  target->byteSize = bytes;
  mixBuffer->takenBytes = static_cast<int32_t>(std::min(length, target->capacity));
  target->userData = mixBuffer->index;
  int64_t startNanos = 0;
  int32_t delay = 0;
  if (queue_->enqueue(target, &startNanos) == host::kAudioOk) {
    delay = static_cast<int32_t>(
        std::max<int64_t>((startNanos - host::monotonicNanos()) / host::kNanosPerMilli, 0));
  }
  bufferSubmitted(mixBuffer->index, delay);
  if (!gAppResigned && mixBuffer->index >= 2) releaseBuffer(mixBuffer->index);
}

void AudioQueueSoundMix::interruptionCallback(void* device, uint32_t state) {
  auto* self = static_cast<AudioQueueSoundMix*>(device);
  const bool running = self->queue_ ? self->queue_->isRunning() : true;
  if (state != 0 || !running || !self->queue_) return;
  host::AudioSession::shared().setActive(true);
  if (self->queue_->start() != host::kAudioOk) self->deviceClose();
}

void AudioQueueSoundMix::willResignActive(AudioQueueSoundMix* device) {
  gAppResigned = true;
  if (!device || !device->running_) return;
  host::CriticalSectionLock guard(device->lock());
  int last = -1;
  for (int i = 0; i < kQueueBuffers; ++i) {
    if (device->queueBuffers_[i] && device->queueBuffers_[i]->userData >= 0) last = i;
  }
  for (int k = 1; k <= kMaxBuffers; ++k) {
    const int c = (last + k) % kMaxBuffers;
    if (device->isBufferFree(c)) {
      device->prepareBuffer(c);
      device->fillBuffer(c, false);
    }
  }
}

void AudioQueueSoundMix::didBecomeActive(AudioQueueSoundMix*) {
  gAppResigned = false;
}

}  // namespace coreplayer
