#include "media/video/stream/playback_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/sound/sound_formats.h"
#include "media/video/stream/net_stream_core.h"

namespace coreplayer {

namespace {

constexpr uint8_t kFrameTypeKey = 1;
constexpr uint8_t kFrameTypeInfo = 5;

}  // namespace

bool sameTag(const RtmpMessage& a, const RtmpMessage& b) {
  return a.timestamp() == b.timestamp() && a.length() == b.length() &&
         std::memcmp(a.payload(), b.payload(), a.length()) == 0;
}

int32_t streamKindOf(uint8_t type) {
  if (type == 23) return PlaybackBuffer::kOther;
  switch (type & ~0x20) {
    case 8:
      return PlaybackBuffer::kAudio;
    case 9:
      return PlaybackBuffer::kVideo;
    default:
      return PlaybackBuffer::kData;
  }
}

uint8_t videoFrameType(const RtmpMessage& t) {
  return t.length() ? uint8_t(t.payload()[0] >> 4) : 0;
}

bool isVideoInfoFrame(const RtmpMessage& t) {
  return isVideoTag(t) && t.length() >= 2 && videoFrameType(t) == kFrameTypeInfo;
}

bool isAvcEndOfSequence(const RtmpMessage& t) {
  return isVideoTag(t) && t.length() >= 2 && (t.payload()[0] & 0x0F) == 7 && t.payload()[1] == 2;
}

bool isSeekMarker(const RtmpMessage& t) {
  return isVideoTag(t) && t.length() && videoFrameType(t) == kFrameTypeInfo && t.timestamp() == 1;
}

bool isAvcSequenceHeader(const RtmpMessage& t) {
  return isVideoTag(t) && t.length() >= 2 && (t.payload()[0] & 0x0F) == 7 && t.payload()[1] == 0 &&
         videoFrameType(t) != kFrameTypeInfo;
}

bool isAacSequenceHeader(const RtmpMessage& t) {
  return isAudioTag(t) && t.length() >= 2 && (t.payload()[0] >> 4) == 10 && t.payload()[1] == 0;
}

uint32_t tagSpan(const TagQueue* lists, size_t count) {
  bool any = false;
  uint32_t head = 0, tail = 0;
  for (size_t i = 0; i < count; ++i) {
    const TagQueue& list = lists[i];
    if (list.empty()) continue;
    head = any ? std::min(head, list.front()->timestamp()) : list.front()->timestamp();
    tail = any ? std::max(tail, list.back()->timestamp()) : list.back()->timestamp();
    any = true;
  }
  if (!any) return 0;
  return head >= tail ? 1 : tail - head;
}

uint64_t tagBytes(const TagQueue& list) {
  uint64_t n = 0;
  for (const auto& t : list) n += t->length();
  return n;
}

PlaybackBuffer::PlaybackBuffer(NetStreamCore& owner) : owner_(owner) {}

PlaybackBuffer::~PlaybackBuffer() = default;

bool PlaybackBuffer::acceptable(const RtmpMessage& tag, bool forced) {
  if (forced) return true;
  if (bufferTime() == 0) return false;
  if (!owner_.serverCommandOutstanding) return true;
  return !owner_.peerToPeer() && lastVideoTime != -1 && int64_t(tag.timestamp()) == lastVideoTime;
}

void PlaybackBuffer::appendTag(std::unique_ptr<RtmpMessage> tag, bool forced) {
  if (!tag) return;
  host::CriticalSectionLock hold(lock);
  tag->next = nullptr;
  if (!acceptable(*tag, forced)) return;
  const int32_t kind = streamKindOf(tag->type());
  if (truncating && kind == kAudio) {
    if (int64_t(tag->timestamp()) < owner_.lastAudioTimeFed.load() && !isAacSequenceHeader(*tag)) return;
    if (int64_t(tag->timestamp()) >= owner_.lastAudioTimeFed.load()) truncating = false;
  }
  TagQueue& q = queues_[kind];
  if (owner_.inBufferSeekActive() && !q.empty()) {
    const RtmpMessage& tail = *q.back();
    if (tag->timestamp() < tail.timestamp() || sameTag(*tag, tail)) return;
  }
  if (!forced && !owner_.peerToPeer()) {
    if (kind == kVideo && !isSeekMarker(*tag)) {
      lastAppendedTime = tag->timestamp();
      lastVideoTime = int32_t(tag->timestamp());
    } else if (lastVideoTime == -1) {
      lastAppendedTime = tag->timestamp();
    }
  }
  if (kind == kAudio) {
    if (owner_.audioOutputDisabled) return;
    if (tag->length() && !isSoundFormatSupported(tag->payload()[0] & 0xF0u)) return;
  } else if (kind == kVideo && tag->length() && waitForKeyframe) {
    const uint8_t frameType = videoFrameType(*tag);
    if (frameType == kFrameTypeKey) {
      waitForKeyframe = false;
    } else if (frameType != kFrameTypeInfo) {
      return;
    }
  }
  const RtmpMessage* appended = tag.get();
  q.push_back(std::move(tag));
  checkFull(appended);
}

bool PlaybackBuffer::isFull(const RtmpMessage* tag) {
  if (!buffering) return false;
  if (endOfStream) return true;
  const uint32_t length = bufferLength(true);
  if (length >= bufferTime()) return true;
  return tag && isAudioTag(*tag) && tag->length() == 0 && length >= 40 && !recordedStream;
}

void PlaybackBuffer::checkFull(const RtmpMessage* tag) {
  host::CriticalSectionLock hold(lock);
  if (!isFull(tag)) return;
  buffering = false;
  fullTime = owner_.now();
}

void PlaybackBuffer::startBuffering() {
  host::CriticalSectionLock hold(lock);
  if (buffering || owner_.bufferTimeSetToZero) return;
  owner_.raiseBufferTimeAfterUnderrun();
  if (fullReported) emptyTime = owner_.now();
  if (owner_.configuration.mode == 1 && owner_.decoder && !owner_.endOfInputSent && !endOfStream) {
    owner_.decoder->startPaused(int32_t(bufferTime()));
    owner_.endOfInputSent = true;
    owner_.requestResync(owner_.streamTimeMs());
  }
  if (!owner_.hasAudioFormat()) {
    wallClockBase_.store(-1);
    clockOffset_.store(0);
    owner_.requestResync(owner_.streamTimeMs());
  }
  buffering = true;
}

void PlaybackBuffer::markEndOfStream() {
  host::CriticalSectionLock hold(lock);
  if (!endOfStream) flushPending = true;
  endOfStream = true;
}

uint32_t PlaybackBuffer::bufferLength(bool withPlayhead) {
  // Times in 64 bits: -1 is "none" for the heads, the tails and the times fed.
  int64_t c = -1;
  int64_t b = -1;
  bool anyQueued = false;
  for (const TagQueue& q : queues_) {
    if (q.empty()) continue;
    anyQueued = true;
    c = std::max<int64_t>(c, q.back()->timestamp());
    if (b == -1 || q.front()->timestamp() < b) b = q.front()->timestamp();
  }
  if (withPlayhead && !owner_.waitingForFirstStart) {
    const int64_t d = owner_.resyncPending.load() ? owner_.resyncTime.load() : owner_.streamTimeMs();
    const int64_t f = std::max(owner_.lastAudioTimeFed.load(), owner_.lastVideoTimeFed.load());
    if (d != -1 && (b == -1 || d < b)) b = d;
    if (!anyQueued || c < f) {
      if (!anyQueued && (b == -1 || b >= f)) return 0;
      if (f < b) return 0;
      if (b == f || b == -1) return 1;
      return uint32_t(f - b);
    }
  }
  if (!anyQueued || c < b) return 0;
  if (b == c || b == -1) return 1;
  return uint32_t(c - b);
}

uint32_t PlaybackBuffer::lockedBufferLength(bool withPlayhead) {
  host::CriticalSectionLock hold(lock);
  return bufferLength(withPlayhead);
}

uint32_t PlaybackBuffer::queueDuration(int32_t kind) {
  const TagQueue& q = queues_[kind];
  if (q.empty()) return 0;
  size_t first = 0;
  if (kind == kVideo && isSeekMarker(*q.front())) {
    if (q.size() == 1) return 1;
    first = 1;
  }
  const uint32_t headTime = q[first]->timestamp();
  const uint32_t tailTime = q.back()->timestamp();
  if (headTime == tailTime || headTime == kNone) return 1;
  return tailTime > headTime ? tailTime - headTime : 0;
}

uint64_t PlaybackBuffer::queuedBytes(int32_t kind) {
  return tagBytes(queues_[kind]);
}

uint32_t PlaybackBuffer::newestTime() {
  uint32_t t = 0;
  for (int32_t kind : {kAudio, kVideo}) {
    if (!queues_[kind].empty()) t = std::max(t, queues_[kind].back()->timestamp());
  }
  return t;
}

RtmpMessage* PlaybackBuffer::head(int32_t kind) {
  return queues_[kind].empty() ? nullptr : queues_[kind].front().get();
}

std::unique_ptr<RtmpMessage> PlaybackBuffer::pop(int32_t kind) {
  if (queues_[kind].empty()) return nullptr;
  std::unique_ptr<RtmpMessage> t = std::move(queues_[kind].front());
  queues_[kind].pop_front();
  return t;
}

std::unique_ptr<RtmpMessage> PlaybackBuffer::lockedPop(int32_t kind) {
  host::CriticalSectionLock hold(lock);
  return pop(kind);
}

bool PlaybackBuffer::allEmpty() {
  return std::all_of(std::begin(queues_), std::end(queues_), [](const TagQueue& q) { return q.empty(); });
}

void PlaybackBuffer::releaseQueues(bool keepAvcConfiguration) {
  clearPlayed();
  for (TagQueue& q : queues_) {
    for (auto& t : q) {
      if (keepAvcConfiguration && isAvcSequenceHeader(*t)) owner_.keepAvcConfiguration(std::move(t));
    }
    q.clear();
  }
}

void PlaybackBuffer::reset(bool commandOutstanding, bool keepData) {
  host::CriticalSectionLock hold(lock);
  fullReported = false;
  playedSamples_.store(0);
  clockOffset_.store(0);
  wallClockBase_.store(-1);
  truncating = false;
  lastAppendedTime = 0;
  if (keepData) {
    audioStarted = true;
    sampleBase_ = channel.baseCount;
    playedSamples_.store(sampleBase_);
    accumulated_ += sampleBase_ / 44.1;
    clockOffset_.fetch_add(int32_t(sampleBase_ / 44.1));
    if (commandOutstanding) {
      flushPending = true;
    } else if (!buffering) {
      emptyTime = kNone;
      if (!owner_.paused) fullTime = owner_.now();
    }
    if (owner_.inBufferSeekActive() && owner_.paused) flushPending = true;
    return;
  }
  lastVideoTime = -1;
  waitForKeyframe = true;
  owner_.serverCommandOutstanding = commandOutstanding;
  emptyTime = kNone;
  buffering = true;
  endOfStream = false;
  flushPending = false;
  owner_.requestResync(-1);
  releaseQueues(owner_.contentVersion() < 15);
}

void PlaybackBuffer::setBufferTime(uint32_t ms) {
  host::CriticalSectionLock hold(lock);
  bufferTime_.store(ms, std::memory_order_release);
}

void PlaybackBuffer::noteSeek(uint32_t time) {
  host::CriticalSectionLock hold(lock);
  seekPending = true;
  seekNotifyTime = time;
  playStartPending = true;
}

void PlaybackBuffer::noteStep() {
  host::CriticalSectionLock hold(lock);
  stepPending = true;
  playStartPending = true;
}

void PlaybackBuffer::notePlayStart() {
  host::CriticalSectionLock hold(lock);
  playStartPending = true;
}

void PlaybackBuffer::notePauseNotify() {
  host::CriticalSectionLock hold(lock);
  pausePending = true;
}

void PlaybackBuffer::noteUnpauseNotify() {
  host::CriticalSectionLock hold(lock);
  unpausePending = true;
}

void PlaybackBuffer::flushNotifications() {
  if (owner_.bufferTimeSetToZero) return;
  const uint32_t now = owner_.now();
  if (int64_t(now) - 100 < int64_t(lastFlushTime)) return;
  bool pause, unpause, seek, step, start, stop, flush;
  uint32_t seekTime, empty, full;
  {
    host::CriticalSectionLock hold(lock);
    lastFlushTime = now;
    pause = std::exchange(pausePending, false);
    unpause = std::exchange(unpausePending, false);
    seek = std::exchange(seekPending, false);
    step = std::exchange(stepPending, false);
    start = std::exchange(playStartPending, false);
    stop = std::exchange(playStopPending, false);
    flush = std::exchange(flushPending, false);
    seekTime = seekNotifyTime;
    empty = std::exchange(emptyTime, kNone);
    full = std::exchange(fullTime, kNone);
    if (full != kNone) fullReported = true;
  }
  if (pause) owner_.postStatus("NetStream.Pause.Notify");
  if (unpause) owner_.postStatus("NetStream.Unpause.Notify");
  if (seek)
    owner_.postStatus("NetStream.Seek.Notify",
                      "Seeking " + std::to_string(seekTime) + ";client-inBufferSeek");
  if (step) owner_.postStatus("NetStream.Step.Notify");
  if (!owner_.peerToPeer()) {
    if (start) {
      owner_.playStarted = true;
      owner_.stopped = false;
    }
    if (stop) owner_.stopped = true;
  }
  if (start) owner_.postStatus("NetStream.Play.Start");
  if (stop) owner_.postStatus("NetStream.Play.Stop");
  const bool emptyFirst = empty != kNone && full != kNone && empty < full;
  if (emptyFirst) {
    owner_.postStatus("NetStream.Buffer.Empty");
    owner_.postStatus("NetStream.Buffer.Full");
  } else {
    if (full != kNone) owner_.postStatus("NetStream.Buffer.Full");
    if (empty != kNone) owner_.postStatus("NetStream.Buffer.Empty");
  }
  if (flush || stop) owner_.postStatus("NetStream.Buffer.Flush");
}

void PlaybackBuffer::advanceAudioClock(int32_t frames, int32_t rateShift) {
  const int32_t pulled = owner_.lastAudioTimePulled.load();
  if (pulled != -1) {
    const int64_t drift = int64_t(playedSamples_.load()) * 10 / 441 + clockOffset_.load() - pulled;
    if (drift > 50 || drift < -50) clockOffset_.fetch_sub(int32_t(drift));
  }
  const int64_t played = int64_t(playedSamples_.load()) + (int64_t(frames) << rateShift);
  if (played > kHourOfSamples) {
    playedSamples_.store(int32_t(played - kHourOfSamples));
    channel.baseCount -= std::min(channel.baseCount, kHourOfSamples);
    clockOffset_.fetch_add(3600000);
  } else {
    playedSamples_.store(int32_t(played));
  }
}

int32_t PlaybackBuffer::currentTime() {
  const uint32_t now = owner_.now();
  if (!owner_.hasAudioFormat() && !channel.present && wallClockBase_.load() != -1 && owner_.bufferTimeMax &&
      owner_.bufferTimeMax < lockedBufferLength(true)) {
    const int32_t c = catchUpInterval();
    if (c > 0 && int64_t(now) - int64_t(lastCatchUpStep_) >= c) {
      clockOffset_.fetch_add(1);
      lastCatchUpStep_ = now;
    }
  }
  if (owner_.directQueue.directMode.load()) {
    // Without a buffer the stream plays what it was fed as it comes. Its time stands while it is paused;
    // with sound on the relay it is that of the sound heard (standing while none is); otherwise (no sound,
    // or a live stream, which has no relay) the newest tag fed (the stream time until the first one after
    // a start or seek).
    if (owner_.paused) return owner_.streamTimeMs();
    int32_t heard;
    if (owner_.relayTime(&heard)) return heard;
    const int32_t fed = std::max(owner_.lastAudioTimeFed.load(), owner_.lastVideoTimeFed.load());
    return fed >= 0 ? fed : owner_.streamTimeMs();
  }
  if (wallClockBase_.load() == -1) return owner_.streamTimeMs();
  if (!owner_.hasAudioFormat()) return wallClockTime();
  if (!channel.present || owner_.resyncPending.load()) return owner_.streamTimeMs();
  double a = playedSamples_.load() / 44.1 + clockOffset_.load() - offsetSubtract_;
  if (!(owner_.paused && owner_.peerToPeer()) && channel.running) a += double(now) - channel.lastCallback;
  bool audioQueueEmpty;
  {
    host::CriticalSectionLock hold(lock);
    audioQueueEmpty = queues_[kAudio].empty();
  }
  if (endOfStream && channel.drained && audioQueueEmpty)
    return int32_t(std::lround(std::max(a, double(now) - lastComputedAt_ + lastComputedTime_)));
  lastComputedTime_ = a;
  lastComputedAt_ = now;
  return int32_t(std::lround(a));
}

int32_t PlaybackBuffer::wallClockTime() {
  const int32_t base = wallClockBase_.load();
  if (base == -1) return clockOffset_.load();
  return int32_t(std::max<int64_t>(0, int64_t(owner_.now()) - base) + clockOffset_.load());
}

int32_t PlaybackBuffer::catchUpInterval() {
  if ((recordedStream || owner_.peerToPeer()) && !owner_.dataGeneration()) return 0;
  int64_t a = owner_.bufferTimeMax;
  if ((owner_.options & kOptionLiveSource) && owner_.bufferTimeSetToZero) {
    a = 300;
  } else if (a == 0) {
    return 0;
  }
  const int64_t length = lockedBufferLength(true);
  if (length < a) return 0;
  // The step quickens with every buffer time the stream is behind beyond its maximum.
  const int64_t b = bufferTime();
  const int64_t diff = length - a;
  if (diff > 2 * b) return 16;
  if (diff > b) return 32;
  return 64;
}

void PlaybackBuffer::startWallClock(uint32_t now, int32_t streamTime) {
  wallClockBase_.store(int32_t(now));
  clockOffset_.store(streamTime);
  playedSamples_.store(0);
}

void PlaybackBuffer::clearWallClock() {
  wallClockBase_.store(-1);
}

}  // namespace coreplayer
