// StreamAudioPlayer: plays the audio messages of one stream (or of a microphone looped back) on a voice
// speaker of its own, apart from the mixer. Each message is decoded into PCM packets queued on the speaker;
// the speech formats (G.711, Speex, or every format when the stream asks for the jitter buffer) go into a
// jitter buffer instead, from which the speaker pulls. A latency estimate from the messages' arrival
// jitter decides how much is buffered before the speaker is unmuted; too much buffered audio is dropped or
// played faster. The SpeakerManager lists every player of the process.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "media/sound/catch_up_converter.h"
#include "media/sound/voice_speaker.h"
#include "net/rtmp/rtmp_message.h"
#include "platform/host/globals/ct_globals.h"
#include "platform/host/threads/critical_section.h"
#include "player/movie/swf/sound_decompressor.h"
#include "player/movie/swf/sound_info.h"

struct JitterBuffer_;

namespace coreplayer {

class SpeakerManager;

// The parts of an audio message the player reads: its payload (the sound format byte first), length,
// timestamp and stream id.
struct StreamAudioMessage {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t timestamp = 0;
  uint32_t streamId = 0;
};

// One decoded packet of PCM; owned by its player, lent to the speaker while queued.
struct StreamAudioPacket {
  StreamAudioPlayer* owner = nullptr;
  StreamAudioPacket* next = nullptr;  // the player's packet list
  bool free = false;
  int32_t capacity = 0;
  int32_t length = 0;     // bytes
  int32_t timestamp = 0;  // ms
  int32_t duration = 0;   // ms
  bool queued = false;
  StreamAudioPacket* queueNext = nullptr;  // the speaker's queue
  std::vector<uint8_t> data;
};

// The arrival-jitter estimate: 16 slots of 10 s of audio each, the spread of each slot's arrival offsets
// weighted towards the recent ones.
class StreamLatencyEstimator {
 public:
  static constexpr int32_t kSlots = 16;
  static constexpr int32_t kSlotMs = 10000;
  static constexpr int32_t kMinimumMs = 120;
  static constexpr int32_t kMaximumMs = 3000;

  // A message of `durationMs` stamped `timestamp` arrived at `nowMs`.
  void record(int64_t timestamp, int32_t durationMs, double nowMs);
  // Ends a talk spurt: the slot's spread is carried, its offsets start afresh.
  void closeSlot();
  void startSlot();
  int32_t estimate() const;

 private:
  struct Slot {
    double first = INFINITY;
    double largest = 0;
    double carried = 0;
  };
  int32_t index_ = 0;
  int32_t amount_ = 0;
  Slot slots_[kSlots];
};

// Turns the speech formats that come at 8 and 16 kHz into 16-bit mono PCM a speaker without them can play:
// Nellymoser 8 kHz and G.711 as 11.025 kHz (format byte 0x06), Nellymoser 16 kHz and Speex as 22.05 kHz
// (0x0A). Other messages pass unchanged.
class VoiceTranscoder {
 public:
  // The transcoded message (its format byte first) into `out`; false when the message passes unchanged.
  bool transcode(const StreamAudioMessage& message, std::vector<uint8_t>* out);
  // The format byte a message of this format byte is transcoded to (0x06 or 0x0A); 0 when it passes
  // unchanged.
  static uint32_t transcodedFormat(uint32_t formatByte);

 private:
  std::unique_ptr<SoundDecompressor> decoder_;
  uint32_t code_ = 0xFF;
  SoundDescriptor descriptor_;
  std::vector<int16_t> samples_;
};

class StreamAudioPlayer {
 public:
  // The estimator's ceiling: what non-speech audio may have buffered before messages are dropped.
  static constexpr int32_t kMaxBufferedMs = StreamLatencyEstimator::kMaximumMs;
  // Room a decoded packet has beyond its samples (a decoder's overrun, a catch-up lengthening).
  static constexpr int32_t kPacketSlack = 2960;
  // Consecutive missing jitter steps that are concealed; later ones are silence.
  static constexpr int32_t kConcealedLosses = 5;

  // `manager` (may be null) lists the player while it lives.
  explicit StreamAudioPlayer(SpeakerManager* manager);
  ~StreamAudioPlayer();
  StreamAudioPlayer(const StreamAudioPlayer&) = delete;
  StreamAudioPlayer& operator=(const StreamAudioPlayer&) = delete;

  // The stream id of a microphone's messages looped back to a timeline, which end with the microphone's
  // sound transform: five 32-bit values (volume, leftToLeft, rightToLeft, leftToRight, rightToRight) in host
  // byte order.
  static constexpr uint32_t kLoopbackStreamId = 0xFFFFFF;
  static constexpr uint32_t kTransformTrailerBytes = 20;
  using DecoderFactory = std::function<std::unique_ptr<SoundDecompressor>(uint32_t format)>;

  // One arriving audio message (its first payload byte the sound format byte). The ms of audio decoded, or
  // when none the descriptor's packet length in ms.
  int32_t feed(const StreamAudioMessage& message, const StreamAudioContext& context);
  // With the stream's own sound transform only.
  int32_t feed(const StreamAudioMessage& message, const SoundXform* transform = nullptr) {
    return feed(message, StreamAudioContext{.own = transform});
  }
  // The stream's own messages.
  int32_t feed(const RtmpMessage& message, const SoundXform* transform = nullptr) {
    return feed(
        StreamAudioMessage{message.payload(), message.length(), message.timestamp(), message.streamId()},
        transform);
  }
  // Where the decoders come from (the player's, which knows the platform's codecs); by default the sound
  // system's own.
  void setDecoderFactory(DecoderFactory factory) { decoderFactory_ = std::move(factory); }
  // Drops everything buffered and starts afresh (muted, prebuffering).
  void reset(bool freePackets);
  // The stream time of what is playing now, in ms.
  int32_t position();
  // The same once a packet of what plays now was played (false before, after an underrun, or while muted or
  // idle).
  bool heardPosition(int32_t* ms);
  bool isPlaying();
  bool isVoiceFormat() const;
  void setUseJitterBuffer(bool use) { useJitterBuffer_ = use; }
  void setNativeVoice(bool native) { nativeVoice_ = native; }

  // The speaker's side.
  StreamAudioPacket* takePacket(int32_t capacity);
  // Fills the packet with the next step of speech from the jitter buffer: its frames, or -1.
  int32_t fillPacket(StreamAudioPacket* packet);
  void releasePacket(StreamAudioPacket* packet);
  // The sound format byte being played, its rate, channels and bytes per sample as the speaker plays them.
  uint32_t format() const { return format_; }
  int32_t speakerSampleRate() const { return sampleRateHz(format_); }
  int32_t speakerChannels() const;

  // The speaker manager's operations.
  bool idle();
  void stopOutput();
  void restartOutput();

  // 8000 for G.711 and Nellymoser 8 kHz, 16000 for Nellymoser 16 kHz and Speex, else the rate code's rate.
  static int32_t sampleRateHz(uint32_t formatByte);
  // What the decoders give for a format byte: the speech decoders 16-bit mono whatever its bits say, the
  // others its channels and sample size.
  static int32_t decodedChannels(uint32_t formatByte);
  static bool decodesSixteenBit(uint32_t formatByte);
  // Samples per packet of a format byte for a message of `dataLength` bytes after the format byte.
  static int32_t samplesPerPacket(uint32_t formatByte, int32_t dataLength);

  // Tests: the state behind the decisions.
  int32_t buffered();
  bool prebuffering();
  int32_t skipping();
  int32_t estimate();
  int32_t jitterStep() const { return jitterStep_; }
  VoiceSpeaker* speaker() const { return speaker_.get(); }
  StreamLatencyEstimator& estimator() { return estimator_; }

 private:
  friend class SpeakerManager;
  static bool isSpeechCode(uint32_t code);
  bool isSpeech(uint32_t formatByte) const;
  int32_t messageDuration(const StreamAudioMessage& message);
  int32_t feedMessage(const StreamAudioMessage& message, const SoundXform& transform,
                      const StreamAudioContext& context);
  int32_t decodePacket(const StreamAudioMessage& message, const SoundXform& transform);
  // A packet that holds nothing to play goes back to the list unplayed.
  void markFree(StreamAudioPacket* packet);
  void jitterPut(const StreamAudioMessage& message);
  void makeJitterBuffer(int32_t step);
  void applyTransform(StreamAudioPacket* packet, const SoundXform& transform);
  double nowMs() const;

  SpeakerManager* manager_;
  StreamAudioPlayer* next_ = nullptr;  // the manager's list

  // Under stateLock_.
  int32_t buffered_ = 0;
  bool prebuffering_ = true;
  bool idle_ = true;
  StreamLatencyEstimator estimator_;
  int32_t position_ = 0, reportedPosition_ = 0;
  double positionClock_ = 0;
  // The position is a played packet's (an underrun clears it until the next one has played).
  bool positionKnown_ = false;
  int32_t skip_ = 0;
  StreamAudioPacket* packets_ = nullptr;
  host::TMutex stateLock_;

  // Under feedLock_.
  std::atomic<uint32_t> format_{0x52};
  int32_t samplesPerPacket_ = 256;
  SoundDescriptor descriptor_;
  std::unique_ptr<SoundDecompressor> decoder_;
  std::unique_ptr<CatchUpConverter> catchUp_;
  std::unique_ptr<VoiceSpeaker> speaker_;
  std::atomic<bool> speakerActive_{false};
  // The speaker plays the speech formats as they come; once one would not start, they are transcoded.
  bool nativeVoice_ = true;
  VoiceTranscoder transcoder_;
  std::vector<uint8_t> transcoded_;
  std::atomic<bool> useJitterBuffer_{false};
  std::vector<uint8_t> messageData_;  // the current message's data after its format byte
  DecoderFactory decoderFactory_;
  std::vector<uint8_t> aacConfig_;  // the stream's AAC configuration body, as it last came
  host::TMutex feedLock_;

  // Under jitterLock_.
  JitterBuffer_* jitter_ = nullptr;
  int32_t jitterStep_ = 20;
  int32_t lastTimestamp_ = 0;
  int32_t span_ = 40;
  int32_t packetTime_ = 0, remaining_ = 0;
  int32_t losses_ = 0;
  std::vector<uint8_t> jitterData_;
  SoundDescriptor jitterDescriptor_;
  SoundXform pullTransform_;  // a NetStream's transform for the speech pulled
  host::TMutex jitterLock_;
};

// Every stream audio player of the process; the enhanced-microphone switch stops and restarts their speakers.
class SpeakerManager {
 public:
  void add(StreamAudioPlayer* player);
  void remove(StreamAudioPlayer* player);
  bool allIdle();
  void stopAllOutputs();
  void restartAllOutputs();

 private:
  StreamAudioPlayer* head_ = nullptr;
  host::TMutex lock_;
};

// The process's speaker manager, kept by the platform globals beside the mixer.
SpeakerManager* getSpeakerManager(host::CTGlobals& globals);

}  // namespace coreplayer
