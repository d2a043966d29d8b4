// PublishQueue: a publishing stream's outgoing audio and video until the transport takes them through its two
// pull sources. When the connection cannot keep up it drops disposable frames, then all queued video (and
// waits for a keyframe), then the audio too, and it reports Buffer.Empty and Buffer.Full to the publisher at
// most once a second.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "media/video/stream/playback_buffer.h"
#include "net/rtmp/rtmp_chunk_stream.h"
#include "net/rtmp/rtmp_message.h"
#include "platform/host/threads/critical_section.h"

namespace coreplayer {

class NetStreamCore;
class PublishQueue;

// One of the queue's two sources: the transport pulls the audio (0) or the video (1) list through it.
class PublishPullSource final : public RtmpMessageSource {
 public:
  PublishPullSource(PublishQueue& queue, int32_t kind) : queue_(queue), kind_(kind) {}
  std::unique_ptr<RtmpMessage> pullMessage(int32_t sourceClass, uint32_t* streamId,
                                           uint32_t* timestamp) override;

 private:
  PublishQueue& queue_;
  int32_t kind_;
};

class PublishQueue {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  static constexpr uint32_t kMinimumBufferTime = 500;

  explicit PublishQueue(NetStreamCore& owner);
  PublishQueue(const PublishQueue&) = delete;
  PublishQueue& operator=(const PublishQueue&) = delete;

  void push(std::unique_ptr<RtmpMessage> tag);
  // The transport's pull of kind 0 (audio) or 1 (video).
  std::unique_ptr<RtmpMessage> pull(int32_t kind, uint32_t* streamId, uint32_t* timestamp);
  void clear();
  void setStreamId(uint32_t id);
  void setBufferTime(uint32_t ms);
  uint32_t bufferTime() const { return bufferTime_; }
  bool hasBufferTime() const { return bufferTime_ != 0; }
  uint32_t bufferLength();
  uint32_t queueDuration(int32_t kind);
  uint64_t queuedBytes(int32_t kind);
  void reportBufferEvents();
  RtmpMessageSource& source(int32_t kind) { return kind == 0 ? audioSource_ : videoSource_; }
  // The chunk streams the connection's transport registered for the two sources (null without one).
  RtmpChunkStream* subFlow[2] = {nullptr, nullptr};

 private:
  uint32_t lengthLocked() const;

  NetStreamCore& owner_;
  host::TMutex lock_;
  bool waitingForKeyframe_ = true;
  uint32_t emptyTime_ = kNone;
  uint32_t fullTime_ = kNone;
  uint32_t bufferTime_ = 0;
  uint32_t lastReport_ = 0;
  uint32_t streamId_ = 0;
  TagQueue lists_[2];
  PublishPullSource audioSource_{*this, 0};
  PublishPullSource videoSource_{*this, 1};
};

}  // namespace coreplayer
