// The two objects through which the library's callbacks reach a `Group`: `GroupDelegateAdapter`, the mesh's
// delegate, which holds nothing and finds the group in the context it is called with, and
// `GroupFlowDelegate`, the delegate of the group's own flows (the server channel's answers), which holds the
// group it serves.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/group_mesh.h"
#include "net/p2p/rtmfp/instance_delegate.h"
#include "net/p2p/rtmfp/ref_object.h"

namespace rtmfp {

class Group;

class GroupDelegateAdapter : public RefObject, public GroupDelegate {
 public:
  // The one adapter of the process (it has no state).
  static GroupDelegateAdapter* shared();

  void onNeighborConnect(GroupMesh* mesh, void* group, const UInt256& address,
                         const Certificate* certificate) override;
  void onNeighborDisconnect(GroupMesh* mesh, void* group, const UInt256& address,
                            const Certificate* certificate) override;
  void onCoverageChanged(GroupMesh* mesh, void* group) override;
  void onRoutedMessage(GroupMesh* mesh, void* group, const UInt256& from, bool fromLocal, const uint8_t* data,
                       uint32_t length) override;
  bool onFetchStarting(GroupMesh* mesh, void* group, uint64_t index) override;
  void onFetchFailed(GroupMesh* mesh, void* group, uint64_t index) override;
  void onObjectRequested(GroupMesh* mesh, void* group, uint64_t index, int32_t requestId) override;
  bool onFetchResult(GroupMesh* mesh, void* group, uint64_t index, const uint8_t* data,
                     uint32_t length) override;
  void onStreamAdded(GroupMesh* mesh, void* group, MulticastStream* stream) override;
  void onMulticastFragment(GroupMesh* mesh, void* group, MulticastStream* stream, uint64_t sequence) override;
  void onMulticastMessage(GroupMesh* mesh, void* group, MulticastStream* stream, const uint8_t* data,
                          uint32_t length, uint64_t firstSequence, uint32_t fragments) override;
  void onMulticastEnded(GroupMesh* mesh, void* group, MulticastStream* stream, bool idle) override;
  bool onMulticastFeedRequest(GroupMesh* mesh, void* group, MulticastStream* stream,
                              uint64_t sequence) override;
  // True only when the group takes the posting and it is shorter than 16385 bytes.
  bool onPostingReceived(GroupMesh* mesh, void* group, const uint8_t* data, uint32_t length) override;
};

class GroupFlowDelegate : public RefObject, public InstanceDelegate {
 public:
  // Not retained: the group owns its flow delegate and clears it when it closes.
  explicit GroupFlowDelegate(Group* group) : group_(group) {}
  void clear() { group_ = nullptr; }

  void onIncomingFlow(ReceiveFlow* flow) override;
  void onFlowMessage(ReceiveFlow* flow, void* context, const uint8_t* bytes, uint32_t length,
                     uint64_t sequenceNumber, uint32_t fragmentCount) override;
  void onReceiveFlowClosed(ReceiveFlow* flow, void* context, bool abnormal) override;
  void onSendFlowClosed(SendFlow* flow, void* context, uint64_t code) override;

 private:
  Group* group_;
};

}  // namespace rtmfp
