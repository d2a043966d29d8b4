#include "net/p2p/rtmfp/group_adapters.h"

#include "net/p2p/rtmfp/group.h"

namespace rtmfp {

namespace {

Group* groupOf(void* context) {
  return static_cast<Group*>(context);
}

}  // namespace

GroupDelegateAdapter* GroupDelegateAdapter::shared() {
  static GroupDelegateAdapter* adapter = new GroupDelegateAdapter;
  return adapter;
}

void GroupDelegateAdapter::onNeighborConnect(GroupMesh*, void* group, const UInt256& address,
                                             const Certificate* certificate) {
  groupOf(group)->onNeighborConnect(address, certificate);
}

void GroupDelegateAdapter::onNeighborDisconnect(GroupMesh*, void* group, const UInt256& address,
                                                const Certificate* certificate) {
  groupOf(group)->onNeighborDisconnect(address, certificate);
}

void GroupDelegateAdapter::onCoverageChanged(GroupMesh*, void* group) {
  groupOf(group)->onCoverageChanged();
}

void GroupDelegateAdapter::onRoutedMessage(GroupMesh*, void* group, const UInt256& from, bool fromLocal,
                                           const uint8_t* data, uint32_t length) {
  groupOf(group)->onRoutedMessage(from, fromLocal, data, length);
}

bool GroupDelegateAdapter::onFetchStarting(GroupMesh*, void* group, uint64_t index) {
  return groupOf(group)->onFetchStarting(index);
}

void GroupDelegateAdapter::onFetchFailed(GroupMesh*, void* group, uint64_t index) {
  groupOf(group)->onFetchFailed(index);
}

void GroupDelegateAdapter::onObjectRequested(GroupMesh*, void* group, uint64_t index, int32_t requestId) {
  groupOf(group)->onObjectRequested(index, requestId);
}

bool GroupDelegateAdapter::onFetchResult(GroupMesh*, void* group, uint64_t index, const uint8_t* data,
                                         uint32_t length) {
  return groupOf(group)->onFetchResult(index, data, length);
}

void GroupDelegateAdapter::onStreamAdded(GroupMesh*, void* group, MulticastStream* stream) {
  groupOf(group)->onStreamAdded(stream);
}

void GroupDelegateAdapter::onMulticastFragment(GroupMesh*, void* group, MulticastStream* stream, uint64_t) {
  groupOf(group)->offerStream(stream);
}

void GroupDelegateAdapter::onMulticastMessage(GroupMesh*, void* group, MulticastStream* stream,
                                              const uint8_t* data, uint32_t length, uint64_t firstSequence,
                                              uint32_t fragments) {
  groupOf(group)->onMulticastMessage(stream, data, length, firstSequence, fragments);
}

void GroupDelegateAdapter::onMulticastEnded(GroupMesh*, void* group, MulticastStream* stream, bool) {
  groupOf(group)->onMulticastEnded(stream);
}

bool GroupDelegateAdapter::onMulticastFeedRequest(GroupMesh*, void* group, MulticastStream* stream,
                                                  uint64_t sequence) {
  return groupOf(group)->onStreamFeedRequest(stream, sequence);
}

bool GroupDelegateAdapter::onPostingReceived(GroupMesh*, void* group, const uint8_t* data, uint32_t length) {
  return groupOf(group)->onPostingReceived(data, length) && length < 16385;
}

void GroupFlowDelegate::onIncomingFlow(ReceiveFlow* flow) {
  if (group_) group_->onIncomingFlow(flow);
}

void GroupFlowDelegate::onFlowMessage(ReceiveFlow* flow, void*, const uint8_t* bytes, uint32_t length,
                                      uint64_t, uint32_t) {
  if (group_) group_->onFlowMessage(flow, bytes, length);
}

void GroupFlowDelegate::onReceiveFlowClosed(ReceiveFlow* flow, void*, bool) {
  if (group_) group_->onReceiveFlowClosed(flow);
}

void GroupFlowDelegate::onSendFlowClosed(SendFlow* flow, void*, uint64_t) {
  if (group_) group_->onSendFlowClosed(flow);
}

}  // namespace rtmfp
