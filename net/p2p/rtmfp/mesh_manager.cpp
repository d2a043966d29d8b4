#include "net/p2p/rtmfp/mesh_manager.h"

#include <algorithm>
#include <cstring>

#include "net/p2p/rtmfp/crypto_profile.h"
#include "net/p2p/rtmfp/endpoint_discriminator.h"
#include "net/p2p/rtmfp/group_mesh.h"
#include "net/p2p/rtmfp/group_neighbor.h"
#include "net/p2p/rtmfp/multicast_stream.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/rtmfp_instance.h"
#include "net/p2p/rtmfp/send_flow.h"

#include <openssl/crypto.h>

namespace rtmfp {

bool groupAddressOfPeer(const CryptoProfile* crypto, const uint8_t* peerId, uint32_t length, UInt256* out) {
  if (!crypto || !peerId || length != EndpointDiscriminator::kPeerIdSize) return false;
  uint8_t epd[EndpointDiscriminator::kCertificateEpdSize] = {0x21, 0x0f};
  std::memcpy(epd + 2, peerId, length);
  return crypto->digestToAddress(epd, sizeof epd, out);
}

std::vector<uint8_t> farPeerIdOf(const Flow* flow) {
  const Certificate* far = flow ? flow->farCertificate() : nullptr;
  uint8_t epd[EndpointDiscriminator::kCertificateEpdSize];
  if (!far || !EndpointDiscriminator::certificateEpd(far, epd)) return {};
  return std::vector<uint8_t>(epd + 2, epd + sizeof epd);
}

MeshManager::MeshManager(RtmfpInstance* instance) : instance_(instance) {
  instance_->crypto()->ownGroupAddress(&localAddress_);
  uint64_t seed = 0;
  instance_->crypto()->randomBytes(&seed, sizeof seed);
  random_.setSeed(seed % MinStdRandom::maximum());
}

MeshManager::~MeshManager() {
  closeAllMeshes();
  if (maintenance_) {
    maintenance_->cancel();
    maintenance_->release();
  }
}

CryptoProfile* MeshManager::crypto() const {
  return instance_->crypto();
}

bool MeshManager::startMaintenance() {
  if (maintenance_) return true;
  maintenance_ = instance_->timers()->startCallbackTimer(kMaintenanceFirstMs, kMaintenancePeriodMs,
                                                         onMaintenanceTimer, this, false);
  if (!maintenance_) return false;
  maintenance_->retain();
  return true;
}

void MeshManager::onMaintenanceTimer(CallbackTimer*, uint32_t, RefObject* manager) {
  static_cast<MeshManager*>(manager)->runMaintenance();
}

GroupMesh* MeshManager::createMesh(const std::vector<uint8_t>& groupId, const std::vector<uint8_t>* authKey,
                                   GroupDelegate* delegate, void* delegateContext) {
  if (meshes_.count(groupId)) return nullptr;
  auto* mesh = new GroupMesh(instance_, this, groupId, authKey, delegate, delegateContext);
  if (!mesh->startTimers()) {
    mesh->close();
    mesh->release();
    return nullptr;
  }
  mesh->retain();
  meshes_[groupId] = mesh;
  return mesh;
}

void MeshManager::removeMesh(GroupMesh* mesh, const std::vector<uint8_t>& groupId) {
  auto it = meshes_.find(groupId);
  if (it == meshes_.end() || it->second != mesh) return;
  meshes_.erase(it);
  mesh->release();
}

GroupMesh* MeshManager::findMesh(const std::vector<uint8_t>& groupId) const {
  auto it = meshes_.find(groupId);
  return it == meshes_.end() ? nullptr : it->second;
}

void MeshManager::closeAllMeshes() {
  while (!meshes_.empty()) {
    GroupMesh* mesh = meshes_.begin()->second;
    mesh->retain();
    mesh->leave();
    // A mesh that did not remove itself is dropped here, so that the loop ends.
    removeMesh(mesh, mesh->groupId());
    mesh->release();
  }
}

void MeshManager::registerNeighborFlow(GroupNeighbor* neighbor, SendFlow* flow) {
  if (flow) neighborsByFlow_[flow] = neighbor;
}

void MeshManager::unregisterNeighborFlow(SendFlow* flow) {
  neighborsByFlow_.erase(flow);
}

SendFlow* MeshManager::openFlow(uint64_t signature, ReceiveFlow* associated,
                                const std::vector<uint8_t>& peerId, const SocketAddress* const* addresses,
                                int32_t count, int64_t bufferLimit, int32_t priority, void* userData) {
  FlowMetadataCodec* codec = instance_->metadataCodec();
  FlowMetadata* metadata = codec->makeReplication(signature);
  if (!metadata) return nullptr;
  ByteBuffer option(nullptr, 0, ByteBuffer::kGrowable);
  const bool ok = appendMetadataOption(codec, metadata, &option);
  codec->dispose(metadata);
  if (!ok) return nullptr;
  SendFlow* flow = nullptr;
  if (associated) {
    flow = instance_->openFlowOnSession(associated, &option, bufferLimit, priority, userData);
    if (flow && !flow->associateReturn(associated)) {
      flow->close();
      flow->release();
      flow = nullptr;
    }
  } else {
    if (peerId.size() != EndpointDiscriminator::kPeerIdSize) return nullptr;
    uint8_t epd[EndpointDiscriminator::kCertificateEpdSize] = {0x21, 0x0f};
    std::memcpy(epd + 2, peerId.data(), peerId.size());
    flow =
        instance_->openFlow(addresses, count, 0, epd, sizeof epd, &option, bufferLimit, priority, userData);
  }
  if (flow) flow->setDelegate(this);
  return flow;
}

void MeshManager::onIncomingFlow(ReceiveFlow* flow) {
  const FlowMetadata* metadata = flow->metadata();
  if (serverFlows_ && metadata &&
      (metadata->kind() == FlowMetadata::kGroupControl ||
       metadata->kind() == FlowMetadata::kGroupFlowControl ||
       metadata->kind() == FlowMetadata::kGroupFlowData)) {
    // Later notices of the flow go straight to its new owner.
    flow->setDelegate(serverFlows_);
    serverFlows_->onIncomingFlow(flow);
    return;
  }
  uint64_t signature = 0;
  if (!instance_->metadataCodec()->replicationIdOf(metadata, &signature)) return;
  uint64_t kind = 0;
  switch (signature) {
    case groupflow::kMainSignature:
      kind = groupflow::kJoin;
      break;
    case groupflow::kRoutingSignature:
      kind = groupflow::kRouting;
      break;
    case groupflow::kReplicationSignature:
      kind = groupflow::kReplication;
      break;
    case groupflow::kMulticastControlSignature:
      kind = groupflow::kMulticastControlIn;
      break;
    case groupflow::kMulticastDataSignature:
      kind = groupflow::kMulticastData;
      break;
    case groupflow::kPostingControlSignature:
      kind = groupflow::kPostingControl;
      break;
    case groupflow::kPostingDataSignature:
      kind = groupflow::kPostingData;
      break;
    default:
      return;
  }
  flow->setKind(kind);
  flow->setDelegate(this);
  if (kind == groupflow::kJoin) {
    flow->accept(kJoinReceiveBuffer, nullptr, ReceiveFlow::kSequence);
    return;
  }
  SendFlow* answered = flow->returnFlow();
  if (!answered) return;
  if (kind == groupflow::kMulticastData) {
    // The data flow answers this endpoint's control flow of one stream state.
    if (answered->delegate() != this || answered->kind() != groupflow::kMulticastControl ||
        !answered->ownerContext())
      return;
    static_cast<MulticastNeighborState*>(answered->ownerContext())->attachDataFlow(flow);
    return;
  }
  auto it = neighborsByFlow_.find(answered);
  if (it == neighborsByFlow_.end()) return;
  GroupNeighbor* neighbor = it->second;
  switch (kind) {
    case groupflow::kRouting:
      neighbor->attachRoutingFlow(flow);
      break;
    case groupflow::kReplication:
      neighbor->attachReplicationFlow(flow);
      break;
    case groupflow::kPostingControl:
      neighbor->attachPostingControlFlow(flow);
      break;
    case groupflow::kPostingData:
      neighbor->attachPostingDataFlow(flow);
      break;
    case groupflow::kMulticastControlIn:
      neighbor->attachMulticastFlow(flow);
      break;
    default:
      break;
  }
}

void MeshManager::onFlowMessage(ReceiveFlow* flow, void* context, const uint8_t* bytes, uint32_t length,
                                uint64_t, uint32_t) {
  if (flow->kind() == groupflow::kJoin) {
    checkJoin(flow, bytes, length);
    return;
  }
  if (!context) return;
  if (flow->kind() == groupflow::kMulticastControl) {
    static_cast<MulticastNeighborState*>(context)->onControlMessage(bytes, length);
    return;
  }
  if (flow->kind() == groupflow::kMulticastData) {
    static_cast<MulticastNeighborState*>(context)->onDataMessage(bytes, length);
    return;
  }
  auto* neighbor = static_cast<GroupNeighbor*>(context);
  if (flow->kind() == groupflow::kMulticastControlIn) {
    neighbor->onMulticastAnnounce(flow, bytes, length);
    return;
  }
  switch (flow->kind()) {
    case groupflow::kMain:
      neighbor->onMainMessage(bytes, length);
      break;
    case groupflow::kRouting:
      neighbor->onRoutingMessage(bytes, length);
      break;
    case groupflow::kReplication:
      neighbor->onReplicationMessage(bytes, length);
      break;
    case groupflow::kPostingControl:
      neighbor->onPostingControl(bytes, length);
      break;
    case groupflow::kPostingData:
      neighbor->onPostingData(bytes, length);
      break;
    default:
      break;
  }
}

void MeshManager::checkJoin(ReceiveFlow* flow, const uint8_t* bytes, uint32_t length) {
  if (length < 2 || bytes[0] != neighbormsg::kJoin) {
    flow->close();
    return;
  }
  const uint8_t* at = bytes + 1;
  const uint8_t* end = bytes + length;
  const uint8_t* groupId = nullptr;
  uint32_t groupIdLength = 0;
  const uint8_t* digest = nullptr;
  uint32_t digestLength = 0;
  const uint8_t* target = nullptr;
  uint32_t targetLength = 0;
  while (at < end) {
    OptionView option;
    const int n = decodeOption(at, end, &option);
    if (n <= 0) {
      flow->close();
      return;
    }
    at += n;
    if (!option.hasType) break;
    if (option.type == 0) {
      groupId = option.value;
      groupIdLength = option.length;
    } else if (option.type == 1) {
      digest = option.value;
      digestLength = option.length;
    } else if (option.type == 3) {
      target = option.value;
      targetLength = option.length;
    }
  }
  if (!groupId) {
    flow->close();
    return;
  }
  bool targetMatches = true;
  if (target) {
    UInt256 address;
    if (!groupAddressOfPeer(crypto(), target, targetLength, &address)) {
      flow->close();
      return;
    }
    targetMatches = UInt256::equals(address, localAddress_);
  }
  GroupMesh* mesh = findMesh(std::vector<uint8_t>(groupId, groupId + groupIdLength));
  if (!mesh || mesh->isClosed()) {
    flow->close();
    return;
  }
  if (const std::vector<uint8_t>* key = mesh->authKey()) {
    uint8_t nonce[256];
    const uint32_t nonceLength = flow->nearNonce(nonce, sizeof nonce);
    uint8_t expected[32];
    if (!digest || digestLength != sizeof expected || nonceLength == 0 ||
        !crypto()->hmac(key->data(), static_cast<uint32_t>(key->size()), nonce, nonceLength, expected) ||
        CRYPTO_memcmp(expected, digest, sizeof expected) != 0) {
      flow->close();
      return;
    }
  }
  if (!mesh->adoptJoinFlow(flow, targetMatches)) flow->close();
}

void MeshManager::onReceiveFlowClosed(ReceiveFlow* flow, void* context, bool) {
  if (!context) return;
  if (flow->kind() == groupflow::kMulticastControl || flow->kind() == groupflow::kMulticastData) {
    static_cast<MulticastNeighborState*>(context)->onFlowClosed(flow);
    return;
  }
  static_cast<GroupNeighbor*>(context)->onFlowClosed(flow, false);
}

bool MeshManager::onFlowWritable(SendFlow* flow, void* context) {
  if (flow->kind() == groupflow::kMulticastControl || flow->kind() == groupflow::kMulticastData) return false;
  auto* neighbor = static_cast<GroupNeighbor*>(context);
  if (!neighbor) return false;
  if (flow->kind() == groupflow::kReplication) return neighbor->serveNextRequest();
  if (flow->kind() == groupflow::kMain) return neighbor->onMainFlowWritable();
  return false;
}

void MeshManager::onSendFlowClosed(SendFlow* flow, void* context, uint64_t) {
  if (!context) return;
  if (flow->kind() == groupflow::kMulticastControl || flow->kind() == groupflow::kMulticastData) {
    static_cast<MulticastNeighborState*>(context)->onFlowClosed(flow);
    return;
  }
  static_cast<GroupNeighbor*>(context)->onFlowClosed(flow, true);
}

void MeshManager::runMaintenance() {
  bool someoneWants = false;
  for (const auto& [id, mesh] : meshes_) someoneWants = someoneWants || !mesh->wantsNothing();
  std::vector<GroupNeighbor*> all;
  for (const auto& [flow, neighbor] : neighborsByFlow_) all.push_back(neighbor);
  // The draws follow the neighbours in an order that does not depend on where they were allocated.
  std::sort(all.begin(), all.end(), [](GroupNeighbor* a, GroupNeighbor* b) {
    if (a->peerId() != b->peerId()) return a->peerId() < b->peerId();
    return a->mesh()->groupId() < b->mesh()->groupId();
  });
  for (GroupNeighbor* n : all) n->orderingValue = random_.next();
  std::vector<GroupNeighbor*> interested;
  for (GroupNeighbor* n : all)
    if ((n->flags() & GroupNeighbor::kPeerInterested) && !n->isClosed()) interested.push_back(n);
  auto rate = [someoneWants](GroupNeighbor* n) {
    const Flow* f = someoneWants ? static_cast<const Flow*>(n->replicationReceiveFlow())
                                 : static_cast<const Flow*>(n->replicationSendFlow());
    return f ? f->throughput() : 0.0;
  };
  std::stable_sort(interested.begin(), interested.end(),
                   [&rate](GroupNeighbor* a, GroupNeighbor* b) { return rate(a) < rate(b); });
  std::set<GroupNeighbor*> chosen;
  size_t taken = std::min<size_t>(regularUnchokeSlots_, interested.size());
  chosen.insert(interested.begin(), interested.begin() + static_cast<long>(taken));
  std::vector<GroupNeighbor*> rest(interested.begin() + static_cast<long>(taken), interested.end());
  std::stable_sort(rest.begin(), rest.end(),
                   [](GroupNeighbor* a, GroupNeighbor* b) { return a->orderingValue < b->orderingValue; });
  for (size_t i = 0; i < rest.size() && i < randomUnchokeSlots_; ++i) chosen.insert(rest[i]);
  for (GroupNeighbor* n : all) n->retain();
  uint32_t count = 0;
  for (GroupNeighbor* n : all) {
    if (chosen.count(n)) {
      n->unchoke();
      ++count;
    } else {
      n->choke();
    }
  }
  for (GroupNeighbor* n : all) n->release();
  unchokedCount_ = count;
}

}  // namespace rtmfp
