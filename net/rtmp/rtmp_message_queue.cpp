// The message queue's lists, its pull rule and the stream-id hand-over.
#include "net/rtmp/rtmp_message_queue.h"

#include "net/rtmp/net_stream_channel.h"
#include "net/rtmp/rtmp_protocol.h"
#include "net/rtmp/rtmp_sender.h"

namespace coreplayer {

RtmpMessageQueue::RtmpMessageQueue(RtmpQueueOwner* owner, NetStreamChannel* stream)
    : owner_(owner), stream_(stream) {
  attachChunkStream();
}

RtmpMessageQueue::~RtmpMessageQueue() {
  if (sender_) sender_->markClosing(chunkStream_);
}

void RtmpMessageQueue::attachChunkStream() {
  if (chunkStream_) return;
  ownedChunkStream_ = std::make_unique<RtmpChunkStream>();
  ownedChunkStream_->setSource(this);
  chunkStream_ = ownedChunkStream_.get();
}

RtmpChunkStream* RtmpMessageQueue::registerWith(RtmpSender& sender, int32_t weight, int32_t sourceClass) {
  if (!ownedChunkStream_) return nullptr;
  sender_ = &sender;
  return sender.addChunkStream(std::move(ownedChunkStream_), weight, sourceClass);
}

void RtmpMessageQueue::setLimit(int32_t limit, int32_t dropCount) {
  host::CriticalSectionLock hold(lock_);
  limit_ = limit;
  dropCount_ = dropCount;
}

int32_t RtmpMessageQueue::outgoingCount() {
  host::CriticalSectionLock hold(lock_);
  return outgoing_.size();
}

void RtmpMessageQueue::appendLimited(RtmpMessageList& list, std::unique_ptr<RtmpMessage> message) {
  if (limit_ != -1 && list.size() >= limit_ && dropCount_ > 0) {
    for (int32_t i = 0; i < dropCount_ && !list.empty(); i++) list.takeFirst();
  }
  list.append(std::move(message));
}

void RtmpMessageQueue::pushOutgoing(std::unique_ptr<RtmpMessage> message) {
  if (!message) return;
  const uint8_t type = message->type();
  const bool local = type == rtmp::kLocalOnly40 || type == rtmp::kLocalOnly41;
  // Audio and video belong to a stream; without its id there is nowhere to send them.
  const bool orphanMedia = (type == rtmp::kAudio || type == rtmp::kVideo) && message->streamId() == 0;
  if (!local && !orphanMedia) {
    if (type > rtmp::kSetPeerBandwidth && stream_) stream_->countMessage(message->length(), type);
    host::CriticalSectionLock hold(lock_);
    appendLimited(outgoing_, std::move(message));
  }
  if (owner_) owner_->wakeSender();
}

std::unique_ptr<RtmpMessage> RtmpMessageQueue::buildMessage(uint8_t type, const uint8_t* bytes, uint32_t n,
                                                            uint32_t timestamp) {
  std::unique_ptr<RtmpMessage> message = RtmpMessage::create(n);
  if (!message || !message->append(bytes, n)) return nullptr;
  message->setType(type);
  message->setStreamId(stream_ ? stream_->streamId() : 0);
  message->setTimestamp(timestamp);
  return message;
}

bool RtmpMessageQueue::send(uint8_t type, const uint8_t* bytes, uint32_t n, uint32_t timestamp) {
  std::unique_ptr<RtmpMessage> message = buildMessage(type, bytes, n, timestamp);
  if (!message) return false;
  pushOutgoing(std::move(message));
  return true;
}

void RtmpMessageQueue::pushIncoming(std::unique_ptr<RtmpMessage> message) {
  if (!message) return;
  host::CriticalSectionLock hold(lock_);
  appendLimited(incoming_, std::move(message));
  incomingCount_.store(incoming_.size(), std::memory_order_release);
  incomingBytes_.store(incoming_.bytes(), std::memory_order_release);
}

std::unique_ptr<RtmpMessage> RtmpMessageQueue::takeIncoming(int32_t type) {
  if (incomingCount() == 0) return nullptr;
  // The AMF3 form of data, shared-object and command messages is three type numbers below the AMF0 one.
  const int32_t amf3 = type >= rtmp::kDataAmf0 && type <= rtmp::kCommandAmf0 ? type - 3 : type;
  host::CriticalSectionLock hold(lock_);
  std::unique_ptr<RtmpMessage> found = incoming_.takeFirstWhere(
      [&](const RtmpMessage& m) { return type == -1 || m.type() == type || m.type() == amf3; });
  incomingCount_.store(incoming_.size(), std::memory_order_release);
  incomingBytes_.store(incoming_.bytes(), std::memory_order_release);
  return found;
}

void RtmpMessageQueue::clearOutgoing() {
  host::CriticalSectionLock hold(lock_);
  outgoing_.clear();
}

void RtmpMessageQueue::streamIdAssigned() {
  if (stream_) {
    host::CriticalSectionLock hold(lock_);
    const uint32_t id = stream_->streamId();
    outgoing_.forEach([id](RtmpMessage& m) { m.setStreamId(id); });
    if (owner_) {
      while (std::unique_ptr<RtmpMessage> early = owner_->takeEarlyMessage(id))
        pushIncoming(std::move(early));
    }
  }
  if (owner_) owner_->wakeSender();
}

std::unique_ptr<RtmpMessage> RtmpMessageQueue::pullMessage(int32_t, uint32_t* streamId, uint32_t* timestamp) {
  host::CriticalSectionLock hold(lock_);
  std::unique_ptr<RtmpMessage> next;
  const RtmpQueueOwner::Urgent urgent = owner_ ? owner_->takeUrgent(&next) : RtmpQueueOwner::Urgent::kNone;
  // The urgent message (the connect command) leaves first, and nothing leaves until it has been answered.
  if (urgent == RtmpQueueOwner::Urgent::kHeld) return nullptr;
  if (urgent != RtmpQueueOwner::Urgent::kMessage || !next) {
    next = nullptr;
    if (owner_ && owner_->flowHolds(*this, !outgoing_.empty())) return nullptr;
    if (stream_ && !stream_->ready())
      next = outgoing_.takeFirstWhere([](const RtmpMessage& m) { return m.streamId() != 0; });
    else
      next = outgoing_.takeFirst();
    // A message queued before the stream had its id takes the id it has now.
    if (next && stream_ && next->streamId() == 0) next->setStreamId(stream_->streamId());
    if (next && stream_ && stream_->beingDeleted()) return nullptr;
  }
  if (next) {
    *streamId = next->streamId();
    *timestamp = next->timestamp();
  }
  return next;
}

void* RtmpMessageQueue::flowContext() {
  return owner_ ? owner_->flowContext(*this) : nullptr;
}

}  // namespace coreplayer
