// RtmpMessageQueue: where script-side producers and consumers of RTMP messages meet the connection's threads.
// A connection has one for its own commands, every stream four (one per channel class). The outgoing list is
// drained by the sender through the queue's chunk stream, whose source decides what may leave now: the
// connection's urgent message first, and for a stream without its server id only messages already stamped
// with one. The incoming list is filled by the receive thread. The queue reaches its connection only through
// RtmpQueueOwner.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "net/rtmp/rtmp_chunk_stream.h"
#include "net/rtmp/rtmp_message_list.h"
#include "platform/host/threads/critical_section.h"

namespace coreplayer {

class NetStreamChannel;
class RtmpMessageQueue;
class RtmpSender;

// What a queue needs of its connection and the connection's I/O object.
class RtmpQueueOwner {
 public:
  enum class Urgent { kNone, kMessage, kHeld };

  virtual ~RtmpQueueOwner() = default;
  // Takes the connection's urgent slot under the connection's lock: a message there is handed out once
  // (kMessage, in *message) and the slot becomes held; while it is held (kHeld) every queue of the connection
  // waits.
  virtual Urgent takeUrgent(std::unique_ptr<RtmpMessage>* message) = 0;
  // Wakes the I/O object's send loop (and the peer-to-peer session).
  virtual void wakeSender() = 0;
  // The first early message (one that came before its stream had an id) with this stream id, or null.
  virtual std::unique_ptr<RtmpMessage> takeEarlyMessage(uint32_t streamId) = 0;
  // Peer-to-peer: whether the queue's flow holds its output now (not writable, or its stream's data flow is
  // being opened, which messages waiting on the queue ask for). An RTMP connection has no flow.
  virtual bool flowHolds(RtmpMessageQueue& queue, bool outgoingWaiting) { return false; }
  // Peer-to-peer: the flow context a whole-message take hands back with this queue's messages.
  virtual void* flowContext(RtmpMessageQueue& queue) { return nullptr; }
};

class RtmpMessageQueue : public RtmpMessageSource {
 public:
  // A queue of the connection (stream null) or of a stream; both outlive the queue.
  explicit RtmpMessageQueue(RtmpQueueOwner* owner, NetStreamChannel* stream = nullptr);
  // Releases what is left. A registered chunk stream is marked closing first, so the sender drops it before
  // it would pull again; the sender must outlive its queues.
  ~RtmpMessageQueue() override;
  RtmpMessageQueue(const RtmpMessageQueue&) = delete;
  RtmpMessageQueue& operator=(const RtmpMessageQueue&) = delete;

  // Makes the chunk stream of a queue that has none (its stream was built without one).
  void attachChunkStream();
  // Registers the chunk stream with the sender, which owns it from then on.
  RtmpChunkStream* registerWith(RtmpSender& sender, int32_t weight, int32_t sourceClass);
  // The chunk stream was marked closing by whoever registered it (the sender may free it at any time now):
  // the queue's end marks nothing more.
  void forgetSender() { sender_ = nullptr; }
  RtmpChunkStream* chunkStream() const { return chunkStream_; }

  // Releases types 40 and 41, and audio and video without a stream id; queues the rest. Wakes the sender in
  // every case.
  void pushOutgoing(std::unique_ptr<RtmpMessage> message);
  bool send(uint8_t type, const uint8_t* bytes, uint32_t n, uint32_t timestamp);
  // A message of the type with the stream's id (0 without a stream), the timestamp and a copy of the bytes.
  std::unique_ptr<RtmpMessage> buildMessage(uint8_t type, const uint8_t* bytes, uint32_t n,
                                            uint32_t timestamp);
  void pushIncoming(std::unique_ptr<RtmpMessage> message);
  // The first incoming message of the type (18, 19 and 20 also take their AMF3 forms 15, 16 and 17); -1 takes
  // the oldest message of any type.
  std::unique_ptr<RtmpMessage> takeIncoming(int32_t type);
  void clearOutgoing();
  // The stream has its server id: every outgoing message takes it, and the early messages for it come in.
  void streamIdAssigned();

  // The chunk stream's source (the sender calls it under its lock).
  std::unique_ptr<RtmpMessage> pullMessage(int32_t sourceClass, uint32_t* streamId,
                                           uint32_t* timestamp) override;
  void* flowContext() override;

  // The list length at which appends drop the oldest messages (-1: no limit), and how many they drop.
  void setLimit(int32_t limit, int32_t dropCount);
  int32_t outgoingCount();
  int32_t incomingCount() const { return incomingCount_.load(std::memory_order_acquire); }
  // The payload bytes of the incoming list (the receive thread holds back while a connection has too many).
  uint64_t incomingBytes() const { return incomingBytes_.load(std::memory_order_acquire); }
  NetStreamChannel* stream() const { return stream_; }

 private:
  void appendLimited(RtmpMessageList& list, std::unique_ptr<RtmpMessage> message);

  std::unique_ptr<RtmpChunkStream> ownedChunkStream_;
  RtmpChunkStream* chunkStream_ = nullptr;
  RtmpSender* sender_ = nullptr;
  RtmpQueueOwner* owner_;
  NetStreamChannel* stream_;
  RtmpMessageList outgoing_;
  RtmpMessageList incoming_;
  // Read without the lock: an empty incoming list answers at once.
  std::atomic<int32_t> incomingCount_{0};
  std::atomic<uint64_t> incomingBytes_{0};
  host::TMutex lock_;
  int32_t limit_ = -1;
  int32_t dropCount_ = 1;
};

}  // namespace coreplayer
