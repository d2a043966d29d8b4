#include "net/p2p/rtmfp/group_manager.h"

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/crypto_profile.h"
#include "net/p2p/rtmfp/endpoint_discriminator.h"
#include "net/p2p/rtmfp/group.h"
#include "net/p2p/rtmfp/group_adapters.h"
#include "net/p2p/rtmfp/group_handle.h"
#include "net/p2p/rtmfp/group_mesh.h"
#include "net/p2p/rtmfp/group_specifier.h"
#include "net/p2p/rtmfp/mesh_manager.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/send_flow.h"

namespace rtmfp {

namespace {

constexpr uint32_t kUniqueMeshBytes = 32;

}  // namespace

GroupManager::GroupManager(MeshManager* meshes, GroupSocketProvider* sockets)
    : meshManager_(meshes), sockets_(sockets) {
  meshManager_->setServerFlowDelegate(this);
}

GroupManager::~GroupManager() {
  meshManager_->setServerFlowDelegate(nullptr);
  while (!meshes_.empty()) leaveGroup(meshes_.begin()->first);
  releaseObject(serverFlow_);
}

void GroupManager::setServerFlow(SendFlow* flow) {
  retainObject(flow);
  releaseObject(serverFlow_);
  serverFlow_ = flow;
}

void GroupManager::onIncomingFlow(ReceiveFlow* flow) {
  const FlowMetadata* metadata = flow->metadata();
  // The server's answers to a group's channel and its feeds of the group's streams.
  if (!metadata ||
      (metadata->kind() != FlowMetadata::kGroupControl && metadata->kind() != FlowMetadata::kGroupFlowData))
    return;
  SendFlow* answered = flow->returnFlow();
  for (const auto& [key, g] : groups_)
    if (answered && g->serverChannel() == answered) {
      // Later notices of the flow go to the group.
      flow->setDelegate(g->flowDelegate());
      g->onIncomingFlow(flow);
      return;
    }
}

GroupJoin GroupManager::joinGroup(const char* specifier, GroupDelegate* delegate, void* context) {
  GroupJoin join;
  GroupSpecifier parsed;
  if (!delegate || !specifier || !parsed.parse(specifier)) return join;
  join.key = parsed.groupKey();
  join.routing = parsed.routing();
  join.replication = parsed.replication();
  join.mayPublish = parsed.mayPublishMulticast();
  join.mayPost = parsed.mayPost();
  auto found = meshes_.find(join.key);
  if (found != meshes_.end() && !found->second->isClosed()) {
    found->second->retain();
    join.mesh = found->second;
    if (Group* g = group(join.key)) g->addAddresses(parsed.addresses());
    return join;
  }
  if (found != meshes_.end()) leaveGroup(join.key);
  std::string meshText = parsed.canonical();
  if (parsed.peerToPeerDisabled()) {
    uint8_t unique[kUniqueMeshBytes];
    if (!meshManager_->crypto()->randomBytes(unique, sizeof unique)) return join;
    ByteBuffer hex(nullptr, 0, ByteBuffer::kGrowable);
    if (!hex.appendHexOf(unique, sizeof unique)) return join;
    meshText.append(reinterpret_cast<const char*>(hex.data()), hex.length());
  }
  const std::vector<uint8_t> groupId(join.key.begin(), join.key.end());
  const std::vector<uint8_t> authKey(meshText.begin(), meshText.end());
  GroupMesh* mesh = meshManager_->createMesh(groupId, &authKey, delegate, context);
  if (!mesh) return join;
  meshes_[join.key] = mesh;
  mesh->retain();
  join.mesh = mesh;
  uint8_t epd[EndpointDiscriminator::kCertificateEpdSize];
  EndpointDiscriminator::certificateEpd(&meshManager_->crypto()->ownCertificate(), epd);
  auto* g = new Group(mesh, sockets_, std::vector<uint8_t>(epd + 2, epd + sizeof epd), parsed.memberUpdates(),
                      parsed.multicast());
  g->setAnnounceKeys(parsed.singleDigest(), parsed.canonical());
  groups_[join.key] = g;
  g->setOwner(this, join.key);
  g->addAddresses(parsed.addresses());
  if (serverFlow_) {
    g->setServerFlow(serverFlow_);
    if (parsed.serverChannel()) g->openServerChannel(parsed.groupId(), serverFlow_);
    for (const std::vector<uint8_t>& peer : parsed.bootstrapPeers())
      g->addPeerById(peer, mesh->neighborCount() < 10 ? 0 : 2);
  }
  return join;
}

GroupHandle* GroupManager::openHandle(const char* specifier, GroupHandleDelegate* delegate, void* context) {
  // Until the group takes them, the mesh's events go to the defaults.
  static GroupDelegate none;
  GroupJoin join = joinGroup(specifier, &none, nullptr);
  if (!join.mesh) return nullptr;
  join.mesh->release();
  Group* g = group(join.key);
  if (!g) return nullptr;
  uint8_t capabilities = 0;
  if (join.routing) capabilities |= GroupHandle::kRouting;
  if (join.replication) capabilities |= GroupHandle::kReplication;
  if (join.mayPublish) capabilities |= GroupHandle::kMayPublish;
  if (join.mayPost) capabilities |= GroupHandle::kMayPost;
  return g->openHandle(capabilities, delegate, context);
}

Group* GroupManager::group(const std::string& key) const {
  auto it = groups_.find(key);
  return it == groups_.end() ? nullptr : it->second;
}

void GroupManager::deliverDatagram(const uint8_t* bytes, uint32_t length, const SocketAddress* sender,
                                   int32_t socket) {
  for (const auto& [key, g] : groups_)
    for (const MulticastAddress* a : g->addresses())
      if (a->socket == socket && socket >= 0) {
        g->receiveDatagram(bytes, length, sender);
        return;
      }
}

void GroupManager::leaveGroup(const std::string& key) {
  if (auto g = groups_.find(key); g != groups_.end()) {
    g->second->close();
    g->second->release();
    groups_.erase(g);
  }
  auto it = meshes_.find(key);
  if (it == meshes_.end()) return;
  GroupMesh* mesh = it->second;
  meshes_.erase(it);
  mesh->leave();
  mesh->release();
}

}  // namespace rtmfp
