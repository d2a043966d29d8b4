// NetStreamList: the NetStreams of one connection, as the connection layer sees them (NetStreamChannel), with
// the lock that the receive thread holds while it routes a message or a user control event to one of them
// and that the main thread holds while it links or unlinks one. The channels are borrowed: a stream unlinks
// itself before it goes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "net/rtmp/net_stream_channel.h"
#include "platform/host/threads/critical_section.h"

namespace coreplayer {

class NetStreamList {
 public:
  void add(NetStreamChannel* stream) {
    host::CriticalSectionLock hold(lock);
    streams_.push_back(stream);
  }
  void remove(NetStreamChannel* stream) {
    host::CriticalSectionLock hold(lock);
    streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
  }
  // The first stream carrying the id (a stream without its server id carries 0); callers hold `lock`.
  // With skipDeleted a stream being deleted does not count.
  NetStreamChannel* findById(uint32_t streamId, bool skipDeleted) const {
    for (NetStreamChannel* s : streams_) {
      if (s->streamId() == streamId && !(skipDeleted && s->beingDeleted())) return s;
    }
    return nullptr;
  }
  bool empty() const { return streams_.empty(); }
  bool contains(const NetStreamChannel* stream) {
    host::CriticalSectionLock hold(lock);
    return std::find(streams_.begin(), streams_.end(), stream) != streams_.end();
  }
  // The streams as they are now (a stream that a callback unlinks stays in the copy).
  std::vector<NetStreamChannel*> snapshot() {
    host::CriticalSectionLock hold(lock);
    return streams_;
  }
  const std::vector<NetStreamChannel*>& streams() const { return streams_; }

  host::TMutex lock;

 private:
  std::vector<NetStreamChannel*> streams_;
};

}  // namespace coreplayer
