// StatusFifo: the status events that threads other than the main thread (the connect thread, the
// peer-to-peer glue) leave for a NetConnection. Producers append `StatusRecord`s at the tail; the main
// thread's service pass takes them from the head and dispatches them to scripts, so no other thread ever
// calls into a script. The lock is held only for the link operations. What a record's kind means and how it
// is dispatched is the service pass's.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host/threads/critical_section.h"
#include "player/core/util/vexil_string.h"

namespace coreplayer {

class NetConnection;
class NetConnectionGroup;
class NetStreamChannel;

struct StatusRecord {
  // The kinds the service pass dispatches; kinds above kStreamStatus are served as kGroupName.
  enum Kind : uint32_t {
    kGroupIndex = 0,
    kGroupRequest = 1,
    kGroupObject = 2,
    kMulticastReset = 3,
    kGroupPost = 4,
    kGroupRouted = 5,
    kStreamError = 6,
    kGroupName = 7,
    kGroupBare = 8,
    kGroupNeighbor = 9,
    kConnectionStatus = 10,
    kSendPeerInfo = 11,
    kStreamStatus = 12,
  };
  // Which of the connection's lists `valueId` names for kinds 10 and 12.
  enum ValueName : uint8_t { kNoValue, kGroupValue, kStreamValue };

  uint32_t kind = kConnectionStatus;
  NetStreamChannel* stream = nullptr;   // borrowed: kinds 3, 6 and 12
  NetConnection* connection = nullptr;  // borrowed: kinds 10 and 11
  NetConnectionGroup* group = nullptr;  // borrowed: kinds 0 to 2, 4, 5, 7 to 9
  VexilString code;
  VexilString level;
  VexilString name;
  VexilString from;  // also the peer id of kind 9
  VexilString neighbor;
  bool fromLocal = false;
  uint32_t requestId = 0;
  uint64_t index = 0;
  std::vector<uint8_t> data;  // kinds 2, 4 and 5: one value in the connection's object encoding
  ValueName valueName = kNoValue;
  int32_t valueId = 0;
  std::unique_ptr<StatusRecord> next;
};

class StatusFifo {
 public:
  StatusFifo() = default;
  ~StatusFifo() { clear(); }
  StatusFifo(const StatusFifo&) = delete;
  StatusFifo& operator=(const StatusFifo&) = delete;

  // Any thread.
  void push(std::unique_ptr<StatusRecord> record);
  // The oldest record, unlinked; null when there is none.
  std::unique_ptr<StatusRecord> pop();
  // Frees every record (a connection that closes drops what it has not dispatched).
  void clear();
  bool empty();
  // The records still queued for the group lose it (a group that goes has none of its events delivered).
  void forgetGroup(const NetConnectionGroup* group);

 private:
  host::TMutex lock_;
  std::unique_ptr<StatusRecord> head_;
  StatusRecord* tail_ = nullptr;
};

}  // namespace coreplayer
