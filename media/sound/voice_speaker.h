// The speakers that stream and loopback audio plays on, apart from the sound mixer. A speaker holds a queue
// of the stream audio player's PCM packets, plays them and gives each back to the player once used; for
// the speech formats it also pulls packets the player fills from its jitter buffer. `AudioQueueSpeaker`
// plays over a host::AudioQueue of the player's rate and channels (the paced sink headless and in tests).
// Every speaker operation is safe from any thread: the player's threads enqueue and reset, the queue's
// thread fills, each under the speaker's lock.
#pragma once

#include <cstdint>

#include "platform/host/audio/audio_queue.h"
#include "platform/host/threads/critical_section.h"

namespace coreplayer {

class StreamAudioPlayer;
struct StreamAudioPacket;

class VoiceSpeaker {
 public:
  virtual ~VoiceSpeaker() = default;
  // Opens the output; false when it cannot play.
  virtual bool start() = 0;
  // Stops playing and gives back every queued packet; unmuted afterwards where the speaker says so.
  virtual void reset() = 0;
  virtual void shutdown() = 0;
  virtual void mute() { muted_ = true; }
  virtual void unmute() { muted_ = false; }
  bool isMuted() const { return muted_; }
  // Queues a packet to be played once unmuted; a muted speaker plays silence and keeps what it holds.
  virtual void enqueuePacket(StreamAudioPacket* packet) = 0;
  // Whether what is played reaches an echo canceller: never here (no voice-processing unit).
  virtual bool usesVoiceProcessing() const { return false; }

 protected:
  std::atomic<bool> muted_{false};
};

class AudioQueueSpeaker final : public VoiceSpeaker {
 public:
  static constexpr int kBuffers = 8;
  // The most packets the fill step keeps queued, and pulls from the player for each buffer.
  static constexpr int32_t kMaxQueuedPackets = 5;
  static constexpr int32_t kPullsPerFill = 2;

  explicit AudioQueueSpeaker(StreamAudioPlayer* player);
  ~AudioQueueSpeaker() override;

  bool start() override;
  void reset() override;
  void shutdown() override;
  void mute() override;
  void unmute() override;
  void enqueuePacket(StreamAudioPacket* packet) override;

  // The byte size of each queue buffer: 40 ms of the player's audio for G.711 and Speex, else 100 ms.
  static int32_t bufferBytes(uint32_t soundFormat);
  bool running() const { return running_; }
  int32_t queueBufferBytes() const { return bufferBytes_; }

 private:
  static void outputCallback(void* speaker, host::AudioQueue* queue, host::AudioQueueBuffer* buffer);
  static void interruptionCallback(void* speaker, uint32_t state);
  void open();
  // Fills and enqueues one buffer; under lock_.
  void fillBuffer(host::AudioQueueBuffer* buffer);
  // Queues a packet at the tail; under lock_.
  void append(StreamAudioPacket* packet);
  // Gives back every queued packet; under lock_.
  void releaseQueued();

  StreamAudioPlayer* player_;
  host::AudioQueue* queue_ = nullptr;
  host::AudioQueueBuffer* buffers_[kBuffers] = {};
  StreamAudioPacket* head_ = nullptr;
  bool running_ = false;
  bool opening_ = false;  // a queue is being made outside the lock
  int32_t queuedPackets_ = 0;
  int32_t bufferBytes_ = 0;
  bool listening_ = false;
  bool active_ = true;
  host::TMutex lock_;
};

}  // namespace coreplayer
