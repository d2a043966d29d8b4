// The audio-queue speaker: eight buffers of 40 or 100 ms, each refilled on the queue's thread from the
// packets queued on it and topped up from the player's pull; silence when muted or when nothing came.
#include "media/sound/voice_speaker.h"

#include <algorithm>
#include <cstring>

#include "media/sound/audio_session.h"
#include "media/sound/sound_formats.h"
#include "media/sound/stream_audio_player.h"
#include "vm/gc/enter_frame.h"

namespace coreplayer {

AudioQueueSpeaker::AudioQueueSpeaker(StreamAudioPlayer* player) : player_(player) {
  InitializeAudioSession();
}

AudioQueueSpeaker::~AudioQueueSpeaker() {
  shutdown();
  // A fill that started before the shutdown has left once the lock is free.
  host::CriticalSectionLock pass(lock_);
}

int32_t AudioQueueSpeaker::bufferBytes(uint32_t soundFormat) {
  const int32_t rate = StreamAudioPlayer::sampleRateHz(soundFormat);
  const uint32_t code = soundFormat >> 4;
  const bool speech = code == kCodecAlaw || code == kCodecMulaw || code == kCodecSpeex;
  // The queue plays 16-bit samples; the speech formats are mono.
  const int32_t channels =
      speech || code == kCodecNellymoser16k || code == kCodecNellymoser8k || code == kCodecNellymoser
          ? 1
          : soundformat::channels(soundFormat);
  const int32_t bytesPerSecond = rate * 2 * channels;
  return speech ? bytesPerSecond / 100 * 4 : bytesPerSecond / 10;
}

bool AudioQueueSpeaker::start() {
  if (!listening_) addInterruptionListener(interruptionCallback, this);
  listening_ = true;
  installRouteListener();
  if (!isMuted()) open();
  return true;
}

void AudioQueueSpeaker::open() {
  host::AudioFormat format;
  int32_t bytes = 0;
  {
    host::CriticalSectionLock guard(lock_);
    if (running_ || opening_) return;
    opening_ = true;
    format = {player_->speakerSampleRate(), player_->speakerChannels()};
    bytes = bufferBytes(player_->format());
  }
  // The queue joins the sink outside the lock: the sink's thread holds its own lock while it calls the
  // output callback, which takes this speaker's.
  host::AudioQueue* queue = nullptr;
  if (host::AudioQueue::newOutput(format, outputCallback, this, &queue) != host::kAudioOk) queue = nullptr;
  host::AudioQueueBuffer* made[kBuffers] = {};
  if (queue) {
    queue->setVolume(1.0f);
    for (int i = 0; i < kBuffers; ++i) {
      if (queue->allocateBuffer(uint32_t(bytes), &made[i]) != host::kAudioOk) made[i] = nullptr;
      if (made[i]) made[i]->userData = i;
    }
  }
  bool started = false;
  {
    host::CriticalSectionLock guard(lock_);
    opening_ = false;
    if (queue && queue->start() == host::kAudioOk) {
      queue_ = queue;
      bufferBytes_ = bytes;
      std::copy(std::begin(made), std::end(made), std::begin(buffers_));
      active_ = true;
      running_ = true;
      started = true;
      for (host::AudioQueueBuffer* b : buffers_)
        if (b) fillBuffer(b);
    }
  }
  if (queue && !started) host::AudioQueue::dispose(queue);
}

void AudioQueueSpeaker::reset() {
  host::AudioQueue* queue = nullptr;
  {
    host::CriticalSectionLock guard(lock_);
    if (running_) {
      running_ = false;
      queuedPackets_ = 0;
      active_ = false;
      queue = queue_;
      queue_ = nullptr;
      std::fill(std::begin(buffers_), std::end(buffers_), nullptr);
    }
  }
  // Disposed outside the lock: the queue's thread may be waiting for it in a fill, and the disposal waits
  // for that thread.
  if (queue) {
    queue->stop();
    host::AudioQueue::dispose(queue);
  }
  host::CriticalSectionLock guard(lock_);
  releaseQueued();
}

void AudioQueueSpeaker::shutdown() {
  if (listening_) removeInterruptionListener(interruptionCallback, this);
  listening_ = false;
  reset();
}

void AudioQueueSpeaker::mute() {
  VoiceSpeaker::mute();
}

void AudioQueueSpeaker::unmute() {
  VoiceSpeaker::unmute();
  // A speaker started muted opens its queue now.
  if (listening_) open();
}

void AudioQueueSpeaker::enqueuePacket(StreamAudioPacket* packet) {
  if (!packet) return;
  // Held while muted too: a prebuffering player mutes until enough is queued, then unmutes to play it.
  host::CriticalSectionLock guard(lock_);
  append(packet);
}

void AudioQueueSpeaker::append(StreamAudioPacket* packet) {
  packet->queueNext = nullptr;
  packet->queued = true;
  StreamAudioPacket** tail = &head_;
  while (*tail) tail = &(*tail)->queueNext;
  *tail = packet;
  ++queuedPackets_;
}

void AudioQueueSpeaker::releaseQueued() {
  while (StreamAudioPacket* p = head_) {
    head_ = p->queueNext;
    p->queueNext = nullptr;
    player_->releasePacket(p);
  }
  queuedPackets_ = 0;
}

void AudioQueueSpeaker::fillBuffer(host::AudioQueueBuffer* buffer) {
  buffer->byteSize = 0;
  if (!active_ || !queue_) return;
  const uint32_t capacity = buffer->capacity;
  if (isMuted()) {
    std::memset(buffer->audioData, 0, capacity);
    buffer->byteSize = capacity;
  } else {
    while (head_ && head_->length >= 0 && uint32_t(head_->length) <= capacity - buffer->byteSize) {
      StreamAudioPacket* p = head_;
      head_ = p->queueNext;
      p->queueNext = nullptr;
      std::memcpy(buffer->audioData + buffer->byteSize, p->data.data(), size_t(p->length));
      buffer->byteSize += uint32_t(p->length);
      --queuedPackets_;
      player_->releasePacket(p);
    }
    if (buffer->byteSize == 0) {
      // Half a buffer of silence, whole frames.
      buffer->byteSize = capacity / 2 & ~3u;
      std::memset(buffer->audioData, 0, buffer->byteSize);
    }
    // Top up from the player's pull: at least two packets, and as many as a buffer's worth takes (a speech
    // step is 10 or 20 ms), never past five queued.
    uint32_t pulled = 0;
    for (int pulls = 0; (pulls < kPullsPerFill || pulled < capacity) && queuedPackets_ < kMaxQueuedPackets;
         ++pulls) {
      StreamAudioPacket* p = player_->takePacket(bufferBytes_);
      if (!p) break;
      if (player_->fillPacket(p) <= 0 || p->length <= 0) {
        player_->releasePacket(p);
        break;
      }
      pulled += uint32_t(p->length);
      append(p);
    }
  }
  if (queue_->enqueue(buffer, nullptr) != host::kAudioOk) queue_->stop();
}

void AudioQueueSpeaker::outputCallback(void* speaker, host::AudioQueue*, host::AudioQueueBuffer* buffer) {
  auto* self = static_cast<AudioQueueSpeaker*>(speaker);
  // A thread already inside the runtime does not come in again.
  if (QZgc::EnterFrame* frame = QZgc::EnterFrame::current(); frame && frame->active()) return;
  QZgc::runEntry([&] {
    host::CriticalSectionLock guard(self->lock_);
    if (self->active_ && self->running_) self->fillBuffer(buffer);
  });
}

void AudioQueueSpeaker::interruptionCallback(void* speaker, uint32_t state) {
  auto* self = static_cast<AudioQueueSpeaker*>(speaker);
  host::AudioQueue* queue = self->queue_;
  if (state != 0 || !queue || !queue->isRunning()) return;
  host::AudioSession::shared().setActive(true);
  if (queue->start() != host::kAudioOk) self->shutdown();
}

}  // namespace coreplayer
