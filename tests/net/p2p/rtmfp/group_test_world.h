// A group of endpoints of this program in process: each end of an `InstanceNet` gets a `MeshManager` (its
// flow delegate, with a fixed random seed) and one mesh of the same group, and records what its mesh tells
// its owner. Identities and every random choice come from the seed, so a run repeats exactly. Members are
// introduced through `GroupMesh::addMember` with their wire addresses, as a server
// would introduce them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instance_test_net.h"
#include "net/p2p/rtmfp/group_mesh.h"
#include "net/p2p/rtmfp/group_neighbor.h"
#include "net/p2p/rtmfp/mesh_manager.h"
#include "net/p2p/rtmfp/multicast_stream.h"
#include "net/p2p/rtmfp/receive_flow.h"

namespace rtmfp_test {

using Bytes = std::vector<uint8_t>;

// A mesh manager that keeps every group flow message it is handed, with the flow's kind at that moment.
class RecordingMeshManager : public rtmfp::MeshManager {
 public:
  using MeshManager::MeshManager;
  void onFlowMessage(rtmfp::ReceiveFlow* flow, void* context, const uint8_t* bytes, uint32_t length,
                     uint64_t sequenceNumber, uint32_t fragmentCount) override {
    received.push_back({flow->kind(), Bytes(bytes, bytes + length)});
    MeshManager::onFlowMessage(flow, context, bytes, length, sequenceNumber, fragmentCount);
  }
  // The messages of one kind whose first byte is `type`.
  std::vector<Bytes> messages(uint64_t kind, uint8_t type) const {
    std::vector<Bytes> out;
    for (const auto& [k, bytes] : received)
      if (k == kind && !bytes.empty() && bytes[0] == type) out.push_back(bytes);
    return out;
  }
  std::vector<std::pair<uint64_t, Bytes>> received;
};

struct GroupNode : public rtmfp::GroupDelegate {
  RecordingMeshManager* manager = nullptr;
  rtmfp::GroupMesh* mesh = nullptr;
  std::vector<Bytes> postings;
  std::vector<Bytes> routed;
  int routedLocal = 0;
  std::map<uint64_t, int> fetched;
  int connects = 0;
  int disconnects = 0;
  bool refusePostings = false;
  bool rejectFetches = false;
  // Announced streams are activated (in order) unless this is set.
  bool dropStreams = false;
  std::vector<rtmfp::MulticastStream*> streams;
  struct StreamMessage {
    Bytes bytes;
    uint64_t first;
    uint32_t fragments;
  };
  std::vector<StreamMessage> streamMessages;
  int streamEnds = 0;
  // Objects this node serves, by index.
  std::map<uint64_t, Bytes> objects;

  bool onPostingReceived(rtmfp::GroupMesh*, void*, const uint8_t* data, uint32_t length) override {
    postings.emplace_back(data, data + length);
    return !refusePostings;
  }
  void onRoutedMessage(rtmfp::GroupMesh*, void*, const rtmfp::UInt256&, bool fromLocal, const uint8_t* data,
                       uint32_t length) override {
    routed.emplace_back(data, data + length);
    if (fromLocal) ++routedLocal;
  }
  void onNeighborConnect(rtmfp::GroupMesh*, void*, const rtmfp::UInt256&,
                         const rtmfp::Certificate*) override {
    ++connects;
  }
  void onNeighborDisconnect(rtmfp::GroupMesh*, void*, const rtmfp::UInt256&,
                            const rtmfp::Certificate*) override {
    ++disconnects;
  }
  void onObjectRequested(rtmfp::GroupMesh* m, void*, uint64_t index, int32_t requestId) override {
    auto it = objects.find(index);
    if (it == objects.end()) {
      m->denyRequest(requestId);
      return;
    }
    m->answerRequest(requestId, it->second.data(), static_cast<uint32_t>(it->second.size()));
  }
  void onStreamAdded(rtmfp::GroupMesh* m, void* c, rtmfp::MulticastStream* stream) override {
    if (dropStreams) {
      GroupDelegate::onStreamAdded(m, c, stream);
      return;
    }
    streams.push_back(stream);
    stream->asSubscriber()->activate(rtmfp::MulticastSubscriber::kInOrder);
  }
  void onMulticastMessage(rtmfp::GroupMesh*, void*, rtmfp::MulticastStream*, const uint8_t* data,
                          uint32_t length, uint64_t first, uint32_t fragments) override {
    streamMessages.push_back({Bytes(data, data + length), first, fragments});
  }
  void onMulticastEnded(rtmfp::GroupMesh*, void*, rtmfp::MulticastStream*, bool) override { ++streamEnds; }
  bool onFetchResult(rtmfp::GroupMesh*, void*, uint64_t index, const uint8_t* data,
                     uint32_t length) override {
    ++fetched[index];
    if (rejectFetches) return false;
    objects[index] = Bytes(data, data + length);
    return true;
  }
};

// The fuzz targets' input form: records of one selector byte, one length byte and that many bytes, handed
// to `each` (selector, bytes, length) until the input ends or `each` answers false.
template <typename Fn>
void forEachRecord(const uint8_t* data, size_t size, Fn each) {
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t selector = data[at];
    const size_t length = data[at + 1];
    at += 2;
    if (at + length > size) return;
    if (!each(selector, data + at, static_cast<uint32_t>(length))) return;
    at += length;
  }
}

class GroupWorld {
 public:
  // Node i's mesh key is keys[i] when given (none for nullopt), else "mesh-key".
  explicit GroupWorld(int count, uint32_t seed = 1, std::vector<std::optional<std::string>> keys = {})
      : net_(count, 10, {}, nullptr, true, seed), nodes_(count) {
    for (int i = 0; i < count; ++i) {
      const std::optional<std::string> key = i < static_cast<int>(keys.size()) ? keys[i] : "mesh-key";
      const Bytes authKey = key ? Bytes(key->begin(), key->end()) : Bytes();
      GroupNode& node = nodes_[i];
      node.manager = new RecordingMeshManager(net_.end(i).instance());
      node.manager->setRandomSeed(seed * 1000 + static_cast<uint64_t>(i) + 1);
      net_.end(i).instance()->setFlowDelegate(node.manager);
      node.manager->startMaintenance();
      node.mesh = node.manager->createMesh(groupId(), key ? &authKey : nullptr, &node, nullptr);
      node.mesh->addAdvertisedAddress(net_.end(i).address());
    }
  }
  ~GroupWorld() {
    for (size_t i = 0; i < nodes_.size(); ++i)
      net_.end(static_cast<int>(i)).instance()->shutdown(rtmfp::Session::CloseKind::kAbort);
    net_.settle();
    for (GroupNode& node : nodes_) {
      node.mesh->leave();
      node.mesh->release();
    }
    net_.settle();
    for (GroupNode& node : nodes_) node.manager->release();
  }

  static Bytes groupId() { return Bytes{'g', 'r', 'o', 'u', 'p'}; }
  InstanceNet& net() { return net_; }
  GroupNode& node(int i) { return nodes_[i]; }
  rtmfp::GroupMesh* mesh(int i) { return nodes_[i].mesh; }
  int size() const { return static_cast<int>(nodes_.size()); }
  Bytes peerId(int i) {
    Bytes epd = net_.end(i).peerEpd();
    return Bytes(epd.begin() + 2, epd.end());
  }
  // Node `to` learns of node `of` with its address and connects.
  bool introduce(int to, int of) {
    const rtmfp::SocketAddress* list[] = {net_.end(of).address()};
    return mesh(to)->addMember(peerId(of), list, 1, 0);
  }
  // Node i's neighbour for node j, or null.
  rtmfp::GroupNeighbor* neighbor(int i, int j) { return mesh(i)->findNeighbor(peerId(j)); }
  // Node 1 is introduced to node 0, and they join as neighbours.
  void joinPair() {
    introduce(1, 0);
    net_.advance(3000);
  }
  // Every node after the first is introduced to the first.
  void introduceAllToFirst() {
    for (int i = 1; i < size(); ++i) introduce(i, 0);
  }

 private:
  InstanceNet net_;
  std::vector<GroupNode> nodes_;
};

}  // namespace rtmfp_test
