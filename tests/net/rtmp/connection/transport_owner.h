// The connection's side of a transport's queues in the transport's tests: no urgent message, producers wake
// the send thread, early messages come from the transport.
#pragma once

#include <memory>

#include "net/rtmp/connection/net_connection_io.h"
#include "net/rtmp/rtmp_message_queue.h"

namespace coreplayer::testing {

class TransportOwner : public RtmpQueueOwner {
 public:
  explicit TransportOwner(NetConnectionIO& io) : io_(io) {}
  Urgent takeUrgent(std::unique_ptr<RtmpMessage>*) override { return Urgent::kNone; }
  void wakeSender() override { io_.wakeCondition().signal(); }
  std::unique_ptr<RtmpMessage> takeEarlyMessage(uint32_t streamId) override {
    return io_.takeEarlyMessage(streamId);
  }

 private:
  NetConnectionIO& io_;
};

}  // namespace coreplayer::testing
