// `MeshManager`: the group layer of one endpoint. It keeps the endpoint's meshes by group ID, knows this
// node's own place on the group ring, takes every flow a peer opens for group purposes (the flow's "GR"
// signature number gives it a local kind), checks the join messages of peers, opens the flows neighbours
// need, and every ten seconds decides which neighbours may fetch objects from this node (choking). The
// meshes' own work is `GroupMesh`'s, the flows' `GroupNeighbor`'s.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "net/p2p/rtmfp/instance_delegate.h"
#include "net/p2p/rtmfp/min_std_random.h"
#include "net/p2p/rtmfp/ref_object.h"
#include "net/p2p/rtmfp/uint256.h"

namespace rtmfp {

class CallbackTimer;
class CryptoProfile;
class Flow;
class GroupDelegate;
class GroupMesh;
class GroupNeighbor;
class RtmfpInstance;

// Local flow kinds of the group layer.
namespace groupflow {
constexpr uint64_t kJoin = 256;
constexpr uint64_t kMain = 272;
constexpr uint64_t kRouting = 288;
constexpr uint64_t kReplication = 304;
constexpr uint64_t kMulticastControlIn = 320;
constexpr uint64_t kMulticastControl = 336;
constexpr uint64_t kMulticastData = 352;
constexpr uint64_t kPostingControl = 368;
constexpr uint64_t kPostingData = 384;
// The signature numbers in the flows' "GR" metadata.
constexpr uint64_t kMainSignature = 28;
constexpr uint64_t kRoutingSignature = 29;
constexpr uint64_t kReplicationSignature = 21;
constexpr uint64_t kMulticastControlSignature = 17;
constexpr uint64_t kMulticastDataSignature = 18;
constexpr uint64_t kPostingControlSignature = 24;
constexpr uint64_t kPostingDataSignature = 25;
}  // namespace groupflow

// A member's place on the ring: the digest of its certificate's discriminator (the fingerprint option over
// its 32-byte peer ID), as the endpoint computes its own.
bool groupAddressOfPeer(const CryptoProfile* crypto, const uint8_t* peerId, uint32_t length, UInt256* out);
// The 32-byte peer ID of the far end of a flow's session; empty without a far certificate.
std::vector<uint8_t> farPeerIdOf(const Flow* flow);

class MeshManager : public RefObject, public InstanceDelegate {
 public:
  static constexpr uint32_t kJoinReceiveBuffer = 130048;
  static constexpr uint32_t kMaintenanceFirstMs = 1000;
  static constexpr uint32_t kMaintenancePeriodMs = 10000;

  explicit MeshManager(RtmfpInstance* instance);
  ~MeshManager() override;

  // A fixed seed for the random choices of topology, choking, posting and expiry.
  void setRandomSeed(uint64_t seed) { random_.setSeed(seed % MinStdRandom::maximum()); }
  // Where flows of the groups' server signatures ("GC", "FC", "FD") go; without one they are not taken.
  void setServerFlowDelegate(InstanceDelegate* delegate) { serverFlows_ = delegate; }
  bool startMaintenance();
  // Null when a mesh with that group ID exists or its timers cannot be started. The mesh is the manager's
  // until it closes; the caller gets a reference of its own.
  GroupMesh* createMesh(const std::vector<uint8_t>& groupId, const std::vector<uint8_t>* authKey,
                        GroupDelegate* delegate, void* delegateContext);
  void removeMesh(GroupMesh* mesh, const std::vector<uint8_t>& groupId);
  GroupMesh* findMesh(const std::vector<uint8_t>& groupId) const;
  void closeAllMeshes();

  void registerNeighborFlow(GroupNeighbor* neighbor, SendFlow* flow);
  void unregisterNeighborFlow(SendFlow* flow);
  // A send flow with the signature's metadata, on the session of `associated` (and answering it) when given,
  // else towards the peer ID (as a discriminator) at the candidate addresses. Its owner is this manager.
  SendFlow* openFlow(uint64_t signature, ReceiveFlow* associated, const std::vector<uint8_t>& peerId,
                     const SocketAddress* const* addresses, int32_t count, int64_t bufferLimit,
                     int32_t priority, void* userData);

  uint32_t nextRandom() { return random_.next(); }
  double random01() { return static_cast<double>(random_.next()) / MinStdRandom::maximum(); }
  static constexpr uint32_t randomModulus() { return MinStdRandom::maximum(); }

  RtmfpInstance* instance() const { return instance_; }
  CryptoProfile* crypto() const;
  const UInt256& localAddress() const { return localAddress_; }
  uint32_t unchokedCount() const { return unchokedCount_; }
  // One choking pass, as the maintenance timer runs it.
  void runMaintenance();

  // InstanceDelegate.
  void onIncomingFlow(ReceiveFlow* flow) override;
  void onFlowMessage(ReceiveFlow* flow, void* context, const uint8_t* bytes, uint32_t length,
                     uint64_t sequenceNumber, uint32_t fragmentCount) override;
  void onReceiveFlowClosed(ReceiveFlow* flow, void* context, bool abnormal) override;
  bool onFlowWritable(SendFlow* flow, void* context) override;
  void onSendFlowClosed(SendFlow* flow, void* context, uint64_t code) override;

 private:
  static void onMaintenanceTimer(CallbackTimer* timer, uint32_t now, RefObject* manager);
  void checkJoin(ReceiveFlow* flow, const uint8_t* bytes, uint32_t length);

  RtmfpInstance* instance_;
  uint32_t regularUnchokeSlots_ = 3;
  uint32_t randomUnchokeSlots_ = 1;
  uint32_t unchokedCount_ = 0;
  UInt256 localAddress_;
  std::map<const SendFlow*, GroupNeighbor*> neighborsByFlow_;
  // Retained.
  std::map<std::vector<uint8_t>, GroupMesh*> meshes_;
  MinStdRandom random_;
  CallbackTimer* maintenance_ = nullptr;
  InstanceDelegate* serverFlows_ = nullptr;
};

}  // namespace rtmfp
