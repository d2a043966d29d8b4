#include "net/p2p/connection/net_group_operations.h"

#include <cstring>

#include "net/p2p/connection/rtmfp_connection.h"
#include "net/p2p/rtmfp/group_mesh.h"

namespace coreplayer {

const char* routingResultText(int result) {
  if (result == 0 || result == 1) return "sent";
  return result == -1 ? "no route" : "error";
}

int32_t neighborModeOf(const char* text) {
  if (!text) return -1;
  if (std::strcmp(text, "nextIncreasing") == 0) return 0;
  if (std::strcmp(text, "nextDecreasing") == 0) return 1;
  if (std::strcmp(text, "allNeighbors") == 0) return 2;
  return -1;
}

template <typename F>
bool NetGroupOperations::run(rtmfp::GroupHandle* handle, F call) {
  if (!handle) return false;
  bool ran = false;
  connection_->marshal([&] {
    if (!handle->isOpen()) return;
    call();
    ran = true;
  });
  return ran;
}

double NetGroupOperations::estimatedMemberCount(rtmfp::GroupHandle* handle) {
  double n = 0;
  return run(handle, [&] { n = handle->mesh()->estimatedMemberCount(); }) ? n : 0;
}

double NetGroupOperations::neighborCount(rtmfp::GroupHandle* handle) {
  double n = 0;
  return run(handle, [&] { n = handle->mesh()->neighborCount(); }) ? n : 0;
}

bool NetGroupOperations::post(rtmfp::GroupHandle* handle, const std::vector<uint8_t>& message) {
  bool posted = false;
  run(handle, [&] { posted = handle->post(message.data(), static_cast<uint32_t>(message.size()), false); });
  return posted;
}

std::string NetGroupOperations::sendToNearest(rtmfp::GroupHandle* handle, const std::vector<uint8_t>& message,
                                              const std::string& destination, const std::string* low,
                                              const std::string* high) {
  int result = -2;
  if (!run(handle, [&] {
        result =
            handle->sendToNearest(message.data(), static_cast<uint32_t>(message.size()), destination.c_str(),
                                  low ? low->c_str() : nullptr, high ? high->c_str() : nullptr);
      }))
    return {};
  return routingResultText(result);
}

std::string NetGroupOperations::sendToNeighbor(rtmfp::GroupHandle* handle,
                                               const std::vector<uint8_t>& message, const char* mode) {
  const int32_t m = neighborModeOf(mode);
  // An unknown mode never reaches the network thread.
  if (m < 0) return "error";
  int result = -2;
  if (!run(handle, [&] {
        result = handle->sendToNeighbor(message.data(), static_cast<uint32_t>(message.size()), m);
      }))
    return {};
  return routingResultText(result);
}

std::string NetGroupOperations::receiveMode(rtmfp::GroupHandle* handle) {
  int32_t mode = 1;
  if (!run(handle, [&] { mode = handle->mesh()->receiveModeOf(); })) return {};
  return mode == 1 ? "nearest" : "exact";
}

void NetGroupOperations::setReceiveMode(rtmfp::GroupHandle* handle, const char* mode) {
  if (!mode) return;
  int32_t value = -1;
  if (std::strcmp(mode, "exact") == 0) value = 0;
  if (std::strcmp(mode, "nearest") == 0) value = 1;
  if (value >= 0) run(handle, [&] { handle->mesh()->setReceiveMode(value); });
}

std::string NetGroupOperations::replicationStrategy(rtmfp::GroupHandle* handle) {
  int32_t strategy = -1;
  run(handle, [&] { strategy = handle->mesh()->replicationStrategyOf(); });
  if (strategy == rtmfp::GroupMesh::kLowestFirst) return "lowestFirst";
  if (strategy == rtmfp::GroupMesh::kRarestFirst) return "rarestFirst";
  return "error";
}

void NetGroupOperations::setReplicationStrategy(rtmfp::GroupHandle* handle, const char* strategy) {
  if (!strategy) return;
  int32_t value = -1;
  if (std::strcmp(strategy, "rarestFirst") == 0) value = rtmfp::GroupMesh::kRarestFirst;
  if (std::strcmp(strategy, "lowestFirst") == 0) value = rtmfp::GroupMesh::kLowestFirst;
  if (value >= 0) run(handle, [&] { handle->mesh()->setReplicationStrategy(value); });
}

void NetGroupOperations::changeHaveObjects(rtmfp::GroupHandle* handle, bool add, uint64_t first,
                                           uint64_t last) {
  run(handle, [&] { handle->changeHaveObjects(first, last, add); });
}

void NetGroupOperations::changeWantObjects(rtmfp::GroupHandle* handle, bool add, uint64_t first,
                                           uint64_t last) {
  run(handle, [&] { handle->changeWantObjects(first, last, add); });
}

void NetGroupOperations::writeRequestedObject(rtmfp::GroupHandle* handle, int32_t requestId,
                                              const std::vector<uint8_t>& object) {
  run(handle,
      [&] { handle->writeRequestedObject(requestId, object.data(), static_cast<uint32_t>(object.size())); });
}

void NetGroupOperations::denyRequestedObject(rtmfp::GroupHandle* handle, int32_t requestId) {
  run(handle, [&] { handle->denyRequestedObject(requestId); });
}

bool NetGroupOperations::addNeighbor(rtmfp::GroupHandle* handle, const std::string& peerId) {
  bool added = false;
  run(handle, [&] { added = handle->addMember(peerId.c_str(), false); });
  return added;
}

bool NetGroupOperations::addMemberHint(rtmfp::GroupHandle* handle, const std::string& peerId) {
  bool added = false;
  run(handle, [&] { added = handle->addMember(peerId.c_str(), true); });
  return added;
}

std::string NetGroupOperations::localCoverageFrom(rtmfp::GroupHandle* handle) {
  std::string text;
  run(handle, [&] { text = handle->coverageFromText(); });
  return text;
}

std::string NetGroupOperations::localCoverageTo(rtmfp::GroupHandle* handle) {
  std::string text;
  run(handle, [&] { text = handle->coverageToText(); });
  return text;
}

std::string NetGroupOperations::convertPeerIdToGroupAddress(rtmfp::GroupHandle* handle,
                                                            const std::string& peerId) {
  std::string text;
  run(handle, [&] {
    if (!handle->peerIdToGroupAddress(peerId.c_str(), &text)) text.clear();
  });
  return text;
}

std::vector<double> NetGroupOperations::readInfo(rtmfp::GroupHandle* handle) {
  std::vector<double> info(8, 0.0);
  run(handle, [&] {
    const rtmfp::GroupMesh* m = handle->mesh();
    info = {m->postingSendDataRate(),       m->postingSendControlRate(), m->postingReceiveDataRate(),
            m->postingReceiveControlRate(), m->routingSendRate(),        m->routingReceiveRate(),
            m->replicationSendRate(),       m->replicationReceiveRate()};
  });
  return info;
}

// ---- events

void NetGroupEvents::push(void* group, uint32_t kind, const char* code, GroupStatus status) {
  if (!group || !sink_) return;
  status.kind = kind;
  status.group = group;
  status.code = code;
  sink_->pushGroupStatus(std::move(status));
}

void NetGroupEvents::onNeighborConnect(rtmfp::GroupHandle*, void* group, const std::string& address,
                                       const std::string& peerId) {
  GroupStatus s;
  s.neighbor = address;
  s.from = peerId;
  push(group, GroupStatus::kNeighbor, "NetGroup.Neighbor.Connect", std::move(s));
}

void NetGroupEvents::onNeighborDisconnect(rtmfp::GroupHandle*, void* group, const std::string& address,
                                          const std::string& peerId) {
  GroupStatus s;
  s.neighbor = address;
  s.from = peerId;
  push(group, GroupStatus::kNeighbor, "NetGroup.Neighbor.Disconnect", std::move(s));
}

void NetGroupEvents::onLocalCoverageNotify(rtmfp::GroupHandle*, void* group) {
  push(group, GroupStatus::kBare, "NetGroup.LocalCoverage.Notify");
}

void NetGroupEvents::onMulticastPublishNotify(rtmfp::GroupHandle*, void* group, const std::string& name) {
  GroupStatus s;
  s.name = name;
  push(group, GroupStatus::kName, "NetGroup.MulticastStream.PublishNotify", std::move(s));
}

void NetGroupEvents::onMulticastUnpublishNotify(rtmfp::GroupHandle*, void* group, const std::string& name) {
  GroupStatus s;
  s.name = name;
  push(group, GroupStatus::kName, "NetGroup.MulticastStream.UnpublishNotify", std::move(s));
}

void NetGroupEvents::onPostingNotify(rtmfp::GroupHandle*, void* group, const uint8_t* data, uint32_t length) {
  GroupStatus s;
  s.data.assign(data, data + length);
  push(group, GroupStatus::kPost, "NetGroup.Posting.Notify", std::move(s));
}

void NetGroupEvents::onSendToNotify(rtmfp::GroupHandle*, void* group, const std::string& from, bool fromLocal,
                                    const uint8_t* data, uint32_t length) {
  GroupStatus s;
  s.data.assign(data, data + length);
  s.from = from;
  s.fromLocal = fromLocal;
  push(group, GroupStatus::kRouted, "NetGroup.SendTo.Notify", std::move(s));
}

void NetGroupEvents::onFetchSendNotify(rtmfp::GroupHandle*, void* group, uint64_t index) {
  GroupStatus s;
  s.index = index;
  push(group, GroupStatus::kIndex, "NetGroup.Replication.Fetch.SendNotify", std::move(s));
}

void NetGroupEvents::onFetchFailed(rtmfp::GroupHandle*, void* group, uint64_t index) {
  GroupStatus s;
  s.index = index;
  push(group, GroupStatus::kIndex, "NetGroup.Replication.Fetch.Failed", std::move(s));
}

void NetGroupEvents::onReplicationRequest(rtmfp::GroupHandle*, void* group, uint64_t index,
                                          int32_t requestId) {
  GroupStatus s;
  s.index = index;
  s.requestId = requestId;
  push(group, GroupStatus::kRequest, "NetGroup.Replication.Request", std::move(s));
}

void NetGroupEvents::onFetchResult(rtmfp::GroupHandle*, void* group, uint64_t index, const uint8_t* data,
                                   uint32_t length) {
  GroupStatus s;
  s.index = index;
  s.data.assign(data, data + length);
  push(group, GroupStatus::kObject, "NetGroup.Replication.Fetch.Result", std::move(s));
}

}  // namespace coreplayer
