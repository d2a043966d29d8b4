// DirectQueue: the tag store of a playing stream whose buffer time is 0. Tags go straight to it (no
// buffering state); the feeder takes what is due. Late disposable video frames are skipped at the take, and a
// list whose timestamps start over (a live stream reconnected) is emptied and begins again. Its lock also
// guards the stream's direct-mode flag.
#pragma once

#include <cstdint>
#include <memory>

#include "media/video/stream/playback_buffer.h"
#include "net/rtmp/rtmp_message.h"
#include "platform/host/threads/critical_section.h"

namespace coreplayer {

class NetStreamCore;

class DirectQueue {
 public:
  explicit DirectQueue(NetStreamCore& owner) : owner_(owner) {}
  DirectQueue(const DirectQueue&) = delete;
  DirectQueue& operator=(const DirectQueue&) = delete;

  void push(std::unique_ptr<RtmpMessage> tag);
  // The due tag of a kind at time t, or null; for video the last of a run of due disposable frames.
  std::unique_ptr<RtmpMessage> popDue(int32_t kind, uint32_t t);
  void clear();
  uint32_t bufferLength();
  uint32_t queueDuration(int32_t kind);
  uint64_t queuedBytes(int32_t kind);
  uint32_t timeSinceArrival();
  RtmpMessage* head(int32_t kind) { return lists_[kind].empty() ? nullptr : lists_[kind].front().get(); }
  bool empty(int32_t kind) const { return lists_[kind].empty(); }
  size_t tagCount(int32_t kind) const { return lists_[kind].size(); }
  const RtmpMessage* tagAt(int32_t kind, size_t i) const {
    return i < lists_[kind].size() ? lists_[kind][i].get() : nullptr;
  }
  // The head of a kind list (callers hold the lock).
  std::unique_ptr<RtmpMessage> pop(int32_t kind);

  host::TMutex lock;
  // The stream's direct-mode flag (under `lock`).
  bool directMode = false;

 private:
  NetStreamCore& owner_;
  TagQueue lists_[PlaybackBuffer::kKinds];
  uint32_t lastArrival_ = 0;
};

}  // namespace coreplayer
