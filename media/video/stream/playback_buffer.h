// PlaybackBuffer: the buffered tag store of one stream. Producers append tags by kind (audio, video, data,
// type 23) under the append rules; the feeder takes them out in timestamp order. The buffer decides when the
// stream is buffering and when it is full, measures how much is buffered, and collects the playback
// notifications that the main thread posts as status events at most ten times a second. It also keeps the
// stream's audio clock: samples the mixer consumed, counted at 44.1 kHz, with the drift correction, the
// hourly wrap, the wall clock of a stream without audio and the live catch-up.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "net/rtmp/rtmp_message.h"
#include "platform/host/threads/critical_section.h"

namespace coreplayer {

class NetStreamCore;

// The queue of a tag: audio 0 (types 8, 40), video 1 (9, 41), type 23 goes to 3, every other type to 2.
int32_t streamKindOf(uint8_t type);
inline bool isAudioTag(const RtmpMessage& t) {
  return streamKindOf(t.type()) == 0;
}
inline bool isVideoTag(const RtmpMessage& t) {
  return streamKindOf(t.type()) == 1;
}
// Two tags of the same timestamp, length and payload.
bool sameTag(const RtmpMessage& a, const RtmpMessage& b);
// The frame type of a video tag (the high nibble of its first byte), 0 for an empty tag.
uint8_t videoFrameType(const RtmpMessage& t);
// A video info frame (frame type 5) with at least its marker byte.
bool isVideoInfoFrame(const RtmpMessage& t);
// An AVC end of sequence (packet type 2).
bool isAvcEndOfSequence(const RtmpMessage& t);
// A video info frame (frame type 5) stamped exactly 1 ms: the seek marker.
bool isSeekMarker(const RtmpMessage& t);
// AVC (codec 7) with packet type 0 and a frame type other than 5.
bool isAvcSequenceHeader(const RtmpMessage& t);
// AAC (format 10), at least two bytes, packet type 0.
bool isAacSequenceHeader(const RtmpMessage& t);

// The tags of one kind, ascending by timestamp.
using TagQueue = std::deque<std::unique_ptr<RtmpMessage>>;
// The span of some tag lists: the largest tail timestamp minus the smallest head timestamp, 1 when they are
// equal, 0 when every list is empty.
uint32_t tagSpan(const TagQueue* lists, size_t count);
uint64_t tagBytes(const TagQueue& list);

class PlaybackBuffer {
 public:
  enum Kind : int32_t { kAudio = 0, kVideo = 1, kData = 2, kOther = 3, kKinds = 4 };
  // One hour at 44.1 kHz: the played-sample count wraps here.
  static constexpr int32_t kHourOfSamples = 158760000;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  explicit PlaybackBuffer(NetStreamCore& owner);
  ~PlaybackBuffer();
  PlaybackBuffer(const PlaybackBuffer&) = delete;
  PlaybackBuffer& operator=(const PlaybackBuffer&) = delete;

  // Takes the tag in every case: appended, or released by the rules.
  void appendTag(std::unique_ptr<RtmpMessage> tag, bool forced);
  void checkFull(const RtmpMessage* tag);
  bool isFull(const RtmpMessage* tag);
  void startBuffering();
  void markEndOfStream();
  // The buffered span; withPlayhead counts from the playhead rather than the oldest queued tag.
  uint32_t bufferLength(bool withPlayhead);
  uint32_t lockedBufferLength(bool withPlayhead);
  uint32_t queueDuration(int32_t kind);
  uint64_t queuedBytes(int32_t kind);
  // The larger of the audio and video tails' timestamps (0 when both are empty).
  uint32_t newestTime();
  // Head of a kind queue, null when empty (callers hold the lock).
  RtmpMessage* head(int32_t kind);
  std::unique_ptr<RtmpMessage> pop(int32_t kind);
  std::unique_ptr<RtmpMessage> lockedPop(int32_t kind);
  bool empty(int32_t kind) { return queues_[kind].empty(); }
  bool lockedEmpty(int32_t kind) {
    host::CriticalSectionLock hold(lock);
    return empty(kind);
  }
  size_t tagCount(int32_t kind) const { return queues_[kind].size(); }
  // The i-th tag of a kind queue, null past its end (callers hold the lock).
  const RtmpMessage* tagAt(int32_t kind, size_t i) const {
    return i < queues_[kind].size() ? queues_[kind][i].get() : nullptr;
  }
  bool allEmpty();
  // commandOutstanding: a pause or seek was sent to the server; keepData: the queued tags stay.
  void reset(bool commandOutstanding, bool keepData);
  void flushNotifications();
  void setBufferTime(uint32_t ms);
  uint32_t bufferTime() const { return bufferTime_.load(std::memory_order_acquire); }
  void noteSeek(uint32_t time);
  void noteStep();
  void notePlayStart();
  void notePauseNotify();
  void noteUnpauseNotify();
  // Moves every queued tag out, data first, then video, then audio, in queue order.
  template <class Sink>
  void drainInto(Sink&& sink) {
    for (int32_t kind : {kData, kVideo, kAudio, kOther}) {
      while (!queues_[kind].empty()) sink(pop(kind));
    }
  }

  // ---- what was played, kept for seeks inside the buffer (in_buffer_seek.cpp; all under the lock)
  // A copy of a tag the stream consumed while in-buffer seek is active, the played lists trimmed to the back
  // buffer time behind the playhead.
  void recordPlayed(const RtmpMessage& tag);
  // Whether `time` lies in the buffered or played range of the video or the audio.
  bool canSeekTo(uint32_t time);
  // The queues restart at `time`: the video at the keyframe at or before it with its sequence header in
  // front, the audio at the first tag at or after it with its AAC header, the last metadata again at it.
  void seekTo(uint32_t time);
  // The tags at or after `time` go; with appendEnd an AVC stream gets its end of sequence there.
  void truncateAt(uint32_t time, bool appendEnd);
  // The span played behind the playhead in ms (0 when nothing was played).
  uint32_t backBufferLength();
  // The largest number of tags in one played list.
  size_t playedCount() const;
  // The presentation time of the frame `frames` frames away from the one shown (backwards when negative),
  // over the played and the queued tags in presentation order; -1 when it is not held.
  int64_t findStepTarget(int32_t frames);
  const TagQueue& played(int32_t kind) const { return played_[kind]; }
  // A clearing reset empties the played lists and forgets the kept header and metadata.
  void clearPlayed();

  // ---- the audio clock
  // Frames the mixer took from the decoder, at the channel's rate shift (3, 2, 1, 0 for 5.5 to 44 kHz); the
  // drift against the stream's last audio time pulled is corrected first.
  void advanceAudioClock(int32_t frames, int32_t rateShift);
  // The stream time in ms from the audio clock (or the wall clock without audio).
  int32_t currentTime();
  int32_t wallClockTime();
  // 0, or the catch-up step interval of a live stream behind its bufferTimeMax: 16, 32 or 64 ms.
  int32_t catchUpInterval();
  // Starts the wall clock at `now` with the stream at `streamTime`.
  void startWallClock(uint32_t now, int32_t streamTime);
  // Stops the wall clock: the clock offset keeps the stream time.
  void clearWallClock();
  int32_t playedSamples() const { return playedSamples_.load(); }
  int32_t clockOffset() const { return clockOffset_.load(); }
  int32_t wallClockBase() const { return wallClockBase_.load(); }
  // The channel's played-frame count and its progress, as the stream's audio channel reports them; the
  // channel state lives with the stream.
  struct ChannelClock {
    bool present = false;
    bool running = false;  // its two progress counters differ
    bool drained = false;
    uint32_t lastCallback = 0;  // player time of its last pull
    int32_t baseCount = 0;      // its count at 44.1 kHz, for a keeping reset
    uint32_t formatByte = 0;    // bit 0 stereo, bit 1 16-bit, bits 2-3 the rate
  };
  ChannelClock channel;

  // ---- state (under the lock unless said otherwise)
  host::TMutex lock;
  bool serverPauseKeptData = false;
  bool fullReported = false;
  int32_t pauseCount = 0;
  bool truncating = false;
  uint32_t lastAppendedTime = 0;
  int32_t lastVideoTime = -1;
  bool recordedStream = false;
  std::atomic<bool> buffering{true};  // set under `lock`; the main thread reads it without
  bool endOfStream = false;
  bool waitForKeyframe = true;
  bool audioStarted = false;
  uint32_t emptyTime = kNone;
  uint32_t fullTime = kNone;
  uint32_t lastFlushTime = 0;
  uint32_t seekNotifyTime = 0;
  uint32_t inBufferSeekTarget = 0;
  // Pending notifications.
  bool pausePending = false;
  bool unpausePending = false;
  bool playStartPending = false;
  bool playStopPending = false;
  bool seekPending = false;
  bool stepPending = false;
  bool flushPending = false;

 private:
  bool acceptable(const RtmpMessage& tag, bool forced);
  void releaseQueues(bool keepAvcConfiguration);

  NetStreamCore& owner_;
  std::atomic<uint32_t> bufferTime_{0};
  TagQueue queues_[kKinds];
  // The played tags of each kind, oldest first, continuing the kind queues backwards in time; the last AVC
  // sequence header and "onMetaData" trimmed from them.
  TagQueue played_[kKinds];
  std::unique_ptr<RtmpMessage> keptConfiguration_;
  std::unique_ptr<RtmpMessage> keptMetaData_;
  // The played-list trimming of a new tag.
  void trimPlayed(const RtmpMessage& tag);

  // The audio clock: written by the mixer's pulls without the lock.
  std::atomic<int32_t> playedSamples_{0};
  std::atomic<int32_t> clockOffset_{0};
  std::atomic<int32_t> wallClockBase_{-1};
  double offsetSubtract_ = 0;
  double accumulated_ = 0;
  int32_t sampleBase_ = 0;
  double lastComputedTime_ = 0;
  uint32_t lastComputedAt_ = 0;
  uint32_t lastCatchUpStep_ = 0;
};

}  // namespace coreplayer
