#include "media/video/stream/publish_queue.h"

#include <algorithm>

#include "media/video/stream/net_stream_core.h"
#include "net/rtmp/connection/net_connection.h"

namespace coreplayer {

std::unique_ptr<RtmpMessage> PublishPullSource::pullMessage(int32_t, uint32_t* streamId,
                                                            uint32_t* timestamp) {
  return queue_.pull(kind_, streamId, timestamp);
}

PublishQueue::PublishQueue(NetStreamCore& owner) : owner_(owner) {}

uint32_t PublishQueue::lengthLocked() const {
  return tagSpan(lists_, 2);
}

void PublishQueue::push(std::unique_ptr<RtmpMessage> tag) {
  if (!tag) return;
  host::CriticalSectionLock hold(lock_);
  const uint32_t a = bufferTime_;
  if (a == 0 || streamId_ == 0) return;
  const int32_t kind = streamKindOf(tag->type());
  if (kind != 0 && kind != 1) return;
  const uint32_t b = lengthLocked();
  const uint32_t now = owner_.now();
  bool dropDisposable = false;
  if (uint64_t(b) > 2 * uint64_t(a)) {
    lists_[0].clear();
    lists_[1].clear();
    waitingForKeyframe_ = true;
    fullTime_ = now;
  } else if (b > a + a / 2) {
    lists_[1].clear();
    waitingForKeyframe_ = true;
    fullTime_ = now;
  }
  if (b > a) {
    fullTime_ = now;
    dropDisposable = true;
  }
  if (kind == 1 && tag->length()) {
    const uint8_t frameType = tag->payload()[0] >> 4;
    if (frameType == 3 && dropDisposable) return;
    if (waitingForKeyframe_) {
      if (frameType != 1) return;
      waitingForKeyframe_ = false;
    }
  }
  tag->next = nullptr;
  lists_[kind].push_back(std::move(tag));
  if (NetConnection* c = owner_.connection()) c->wakeSender();
}

std::unique_ptr<RtmpMessage> PublishQueue::pull(int32_t kind, uint32_t* streamId, uint32_t* timestamp) {
  host::CriticalSectionLock hold(lock_);
  if (bufferTime_ == 0 || streamId_ == 0 || lists_[kind].empty()) return nullptr;
  std::unique_ptr<RtmpMessage> m = std::move(lists_[kind].front());
  lists_[kind].pop_front();
  if (streamId) *streamId = streamId_;
  if (timestamp) *timestamp = m->timestamp();
  if (lists_[0].empty() && lists_[1].empty()) emptyTime_ = owner_.now();
  return m;
}

void PublishQueue::clear() {
  host::CriticalSectionLock hold(lock_);
  waitingForKeyframe_ = true;
  emptyTime_ = kNone;
  fullTime_ = kNone;
  lists_[0].clear();
  lists_[1].clear();
}

void PublishQueue::setStreamId(uint32_t id) {
  host::CriticalSectionLock hold(lock_);
  streamId_ = id;
}

void PublishQueue::setBufferTime(uint32_t ms) {
  host::CriticalSectionLock hold(lock_);
  bufferTime_ = ms == 0 ? 0 : std::max(kMinimumBufferTime, ms);
}

uint32_t PublishQueue::bufferLength() {
  host::CriticalSectionLock hold(lock_);
  return lengthLocked();
}

uint32_t PublishQueue::queueDuration(int32_t kind) {
  host::CriticalSectionLock hold(lock_);
  return tagSpan(&lists_[kind & 1], 1);
}

uint64_t PublishQueue::queuedBytes(int32_t kind) {
  host::CriticalSectionLock hold(lock_);
  return tagBytes(lists_[kind & 1]);
}

void PublishQueue::reportBufferEvents() {
  host::CriticalSectionLock hold(lock_);
  const uint32_t now = owner_.now();
  if (int64_t(now) - 1000 < int64_t(lastReport_)) return;
  lastReport_ = now;
  const auto post = [&](uint32_t& time, const char* code) {
    if (time == kNone) return;
    time = kNone;
    owner_.postStatus(code);
  };
  if (emptyTime_ != kNone && emptyTime_ < fullTime_) {
    post(emptyTime_, "NetStream.Buffer.Empty");
    post(fullTime_, "NetStream.Buffer.Full");
  } else {
    post(fullTime_, "NetStream.Buffer.Full");
    post(emptyTime_, "NetStream.Buffer.Empty");
  }
}

}  // namespace coreplayer
