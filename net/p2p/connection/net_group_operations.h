// The NetGroup operations of an rtmfp connection: each runs on the network thread against a group handle and
// gives the script's result (texts for routing, modes and strategies), and `NetGroupEvents`, the handle's
// delegate for a NetGroup, which turns what the group reports into `GroupStatus` records for the main
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/p2p/rtmfp/group_handle.h"

namespace coreplayer {

class RtmfpConnection;

// One status of a NetGroup, as the main thread posts it; the kinds are the connection's status kinds.
struct GroupStatus {
  enum Kind : uint32_t {
    kIndex = 0,
    kRequest = 1,
    kObject = 2,
    kPost = 4,
    kRouted = 5,
    kName = 7,
    kBare = 8,
    kNeighbor = 9,
    kConnect = 10,
  };
  uint32_t kind = kBare;
  void* group = nullptr;
  std::string code;
  std::string level = "status";
  std::string name;
  std::string from;  // also the peer ID of kind 9
  std::string neighbor;
  bool fromLocal = false;
  int32_t requestId = 0;
  uint64_t index = 0;
  std::vector<uint8_t> data;
};

// The texts of the script's routing results: 0 and 1 "sent", −1 "no route", anything else "error".
const char* routingResultText(int result);
// "nextIncreasing" 0, "nextDecreasing" 1, "allNeighbors" 2 (exactly so spelled); −1 for anything else.
int32_t neighborModeOf(const char* text);

// The operations, on the connection's network thread; each answers its default when the connection is not
// running or there is no handle.
class NetGroupOperations {
 public:
  explicit NetGroupOperations(RtmfpConnection* connection) : connection_(connection) {}
  double estimatedMemberCount(rtmfp::GroupHandle* handle);
  double neighborCount(rtmfp::GroupHandle* handle);
  bool post(rtmfp::GroupHandle* handle, const std::vector<uint8_t>& message);
  // Empty when not run.
  std::string sendToNearest(rtmfp::GroupHandle* handle, const std::vector<uint8_t>& message,
                            const std::string& destination, const std::string* low, const std::string* high);
  std::string sendToNeighbor(rtmfp::GroupHandle* handle, const std::vector<uint8_t>& message,
                             const char* mode);
  std::string receiveMode(rtmfp::GroupHandle* handle);
  void setReceiveMode(rtmfp::GroupHandle* handle, const char* mode);
  std::string replicationStrategy(rtmfp::GroupHandle* handle);
  void setReplicationStrategy(rtmfp::GroupHandle* handle, const char* strategy);
  void changeHaveObjects(rtmfp::GroupHandle* handle, bool add, uint64_t first, uint64_t last);
  void changeWantObjects(rtmfp::GroupHandle* handle, bool add, uint64_t first, uint64_t last);
  void writeRequestedObject(rtmfp::GroupHandle* handle, int32_t requestId,
                            const std::vector<uint8_t>& object);
  void denyRequestedObject(rtmfp::GroupHandle* handle, int32_t requestId);
  bool addNeighbor(rtmfp::GroupHandle* handle, const std::string& peerId);
  bool addMemberHint(rtmfp::GroupHandle* handle, const std::string& peerId);
  std::string localCoverageFrom(rtmfp::GroupHandle* handle);
  std::string localCoverageTo(rtmfp::GroupHandle* handle);
  std::string convertPeerIdToGroupAddress(rtmfp::GroupHandle* handle, const std::string& peerId);
  // The eight flow-rate sums: posting send data and control, posting receive data and control, routing send
  // and receive, replication send and receive.
  std::vector<double> readInfo(rtmfp::GroupHandle* handle);

 private:
  // Runs `call` with the handle on the network thread; false when it did not run.
  template <typename F>
  bool run(rtmfp::GroupHandle* handle, F call);
  RtmfpConnection* connection_;
};

// The delegate of a NetGroup's handle: every event becomes a record for `sink` (called on the network
// thread), except the played stream's, which are a group stream's.
class NetGroupEvents : public rtmfp::GroupHandleDelegate {
 public:
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void pushGroupStatus(GroupStatus status) = 0;
  };
  explicit NetGroupEvents(Sink* sink) : sink_(sink) {}
  void onNeighborConnect(rtmfp::GroupHandle*, void* group, const std::string& address,
                         const std::string& peerId) override;
  void onNeighborDisconnect(rtmfp::GroupHandle*, void* group, const std::string& address,
                            const std::string& peerId) override;
  void onLocalCoverageNotify(rtmfp::GroupHandle*, void* group) override;
  void onMulticastPublishNotify(rtmfp::GroupHandle*, void* group, const std::string& name) override;
  void onMulticastUnpublishNotify(rtmfp::GroupHandle*, void* group, const std::string& name) override;
  void onPostingNotify(rtmfp::GroupHandle*, void* group, const uint8_t* data, uint32_t length) override;
  void onSendToNotify(rtmfp::GroupHandle*, void* group, const std::string& from, bool fromLocal,
                      const uint8_t* data, uint32_t length) override;
  void onFetchSendNotify(rtmfp::GroupHandle*, void* group, uint64_t index) override;
  void onFetchFailed(rtmfp::GroupHandle*, void* group, uint64_t index) override;
  void onReplicationRequest(rtmfp::GroupHandle*, void* group, uint64_t index, int32_t requestId) override;
  void onFetchResult(rtmfp::GroupHandle*, void* group, uint64_t index, const uint8_t* data,
                     uint32_t length) override;

 private:
  void push(void* group, uint32_t kind, const char* code, GroupStatus status = {});
  Sink* sink_;
};

}  // namespace coreplayer
