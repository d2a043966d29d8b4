// `GroupNeighbor`: one member of a group with which this endpoint holds flows. It opens and accepts the
// group's flows, sends the join message that proves membership, says in hellos which addresses it and other
// members have, keeps the relation alive, and carries its side of object replication (have sets, interest,
// choking, requests and answers), posting (announcements and fetches) and routing. Which members become
// neighbours, and what to fetch from whom, is the mesh's choice.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <vector>

#include "net/p2p/rtmfp/group_mesh.h"
#include "net/p2p/rtmfp/range_set.h"
#include "net/p2p/rtmfp/ref_object.h"
#include "net/p2p/rtmfp/uint256.h"

namespace rtmfp {

class CallbackTimer;
class GroupMesh;
class GroupNeighbor;
class PostingRecord;
class ReceiveFlow;
class SendFlow;
class SocketAddress;
struct MessageDeadlines;

// An object request of a neighbour, waiting for this node's answer.
class ReplicationRequest : public RefObject {
 public:
  ReplicationRequest(GroupNeighbor* neighbor, uint64_t index);
  ~ReplicationRequest() override;
  GroupNeighbor* neighbor;
  uint64_t index;
  bool answered = false;
};

namespace neighbormsg {
constexpr uint8_t kJoin = 0x01;
constexpr uint8_t kReady = 0x02;
constexpr uint8_t kHello = 0x0a;
constexpr uint8_t kKeepalive = 0x0c;
constexpr uint8_t kModeExact = 0x0e;
constexpr uint8_t kModeNearest = 0x0f;
constexpr uint8_t kHaveAdd = 0x10;
constexpr uint8_t kHaveRemove = 0x11;
constexpr uint8_t kInterested = 0x14;
constexpr uint8_t kNotInterested = 0x15;
constexpr uint8_t kChoke = 0x16;
constexpr uint8_t kUnchoke = 0x17;
constexpr uint8_t kObject = 0x18;
constexpr uint8_t kDenied = 0x19;
constexpr uint8_t kRequest = 0x1a;
constexpr uint8_t kPostingHave = 0x30;
constexpr uint8_t kPostingFetchEnd = 0x39;
constexpr uint8_t kPostingRequest = 0x3a;
constexpr uint8_t kPostingNotFound = 0x3e;
// Hello option types.
constexpr uint64_t kHelloRefresh = 0;
constexpr uint64_t kHelloAddresses = 10;
constexpr uint64_t kHelloObserved = 13;
constexpr uint64_t kHelloOvercrowded = 15;
}  // namespace neighbormsg

class GroupNeighbor : public RefObject {
 public:
  static constexpr uint16_t kJoined = 0x0001;
  static constexpr uint16_t kClosed = 0x0002;
  static constexpr uint16_t kJoinSent = 0x0004;
  static constexpr uint16_t kReadySent = 0x0008;
  static constexpr uint16_t kPeerOvercrowded = 0x0010;
  static constexpr uint16_t kPeerNearest = 0x0020;
  static constexpr uint16_t kInterested = 0x0040;
  static constexpr uint16_t kPeerInterested = 0x0080;
  static constexpr uint16_t kUnchokedPeer = 0x0100;
  static constexpr uint16_t kUnchokedByPeer = 0x0200;
  static constexpr uint16_t kAwaitingAnswer = 0x0400;
  static constexpr uint32_t kJoinTimeoutMs = 120000;
  static constexpr uint32_t kMaxOutstanding = 3;
  static constexpr int32_t kDenialsBeforeChoke = 3;
  static constexpr int32_t kMaxHelloMembers = 64;
  static constexpr int32_t kMaxPeerHaveRanges = 4096;
  static constexpr uint32_t kMaxQueuedRequests = 1024;

  GroupNeighbor(GroupMesh* mesh, const std::vector<uint8_t>& peerId, const UInt256& address);
  ~GroupNeighbor() override;

  // Opens the main send flow (on the incoming flow's session when given); false closes the neighbour.
  bool openMainFlow(ReceiveFlow* incoming);
  bool attachMainFlow(ReceiveFlow* flow);
  // The peer's other flows; each refused while the neighbour cannot join.
  bool attachRoutingFlow(ReceiveFlow* flow);
  bool attachReplicationFlow(ReceiveFlow* flow);
  bool attachPostingControlFlow(ReceiveFlow* flow);
  bool attachPostingDataFlow(ReceiveFlow* flow);
  // A multicast control flow of the peer; its first message names the stream.
  bool attachMulticastFlow(ReceiveFlow* flow);
  void onMulticastAnnounce(ReceiveFlow* flow, const uint8_t* bytes, uint32_t length);

  void onMainMessage(const uint8_t* bytes, uint32_t length);
  void onRoutingMessage(const uint8_t* bytes, uint32_t length);
  void onReplicationMessage(const uint8_t* bytes, uint32_t length);
  void onPostingControl(const uint8_t* bytes, uint32_t length);
  void onPostingData(const uint8_t* bytes, uint32_t length);
  bool onMainFlowWritable();
  bool serveNextRequest();
  void onFlowClosed(const void* flow, bool sendSide);

  void sendModeMessage();
  bool sendNeighborHello(bool refresh);
  void sendKeepalive();
  // Closes a neighbour that joined 45 s or more ago.
  bool pruneIfAged();
  void close();

  bool sendRouted(const uint8_t* bytes, uint32_t length);

  void announceHave(uint64_t first, uint64_t last, bool add);
  void updateInterest();
  void unchoke();
  void choke();
  void deny(uint64_t index);
  void writeObject(uint64_t index, const uint8_t* bytes, uint32_t length);
  void fetchMore();

  // Posting: queue a record for the next announcement; send what is queued (the number handled).
  void queuePosting(PostingRecord* post);
  bool hasPostingsToAnnounce() const { return !toAnnounce_.empty(); }
  int announcePostings();
  bool fetchPosting(PostingRecord* post);
  void forgetPosting(PostingRecord* post);

  const std::vector<uint8_t>& peerId() const { return peerId_; }
  GroupMesh* mesh() const { return mesh_; }
  const UInt256& address() const { return address_; }
  uint16_t flags() const { return flags_; }
  bool isJoined() const { return flags_ & kJoined; }
  bool isClosed() const { return flags_ & kClosed; }
  bool peerNearest() const { return flags_ & kPeerNearest; }
  bool peerOvercrowded() const { return flags_ & kPeerOvercrowded; }
  const RangeSet& peerHave() const { return peerHave_; }
  const RangeSet& requested() const { return requested_; }
  int32_t denials() const { return denials_; }
  size_t queuedRequests() const { return requests_.size(); }
  uint32_t orderingValue = 0;
  SendFlow* mainSendFlow() const { return mainSend_; }
  ReceiveFlow* mainReceiveFlow() const { return mainReceive_; }
  SendFlow* replicationSendFlow() const { return replicationSend_; }
  ReceiveFlow* replicationReceiveFlow() const { return replicationReceive_; }
  SendFlow* routingSendFlow() const { return routingSend_; }
  const std::vector<ReceiveFlow*>& routingReceiveFlows() const { return routingReceive_; }
  SendFlow* postingControlSendFlow() const { return postingControlSend_; }
  ReceiveFlow* postingControlReceiveFlow() const { return postingControlReceive_; }
  SendFlow* postingDataSendFlow() const { return postingDataSend_; }
  ReceiveFlow* postingDataReceiveFlow() const { return postingDataReceive_; }
  const SocketAddress* observedAddress() const { return observed_; }
  // The peer's address as seen on the main receive flow's session.
  bool farAddress(SocketAddress* out) const;
  uint32_t srtt() const;

 private:
  static void onJoinTimer(CallbackTimer* timer, uint32_t now, RefObject* neighbor);
  static void onPostingFetchTimer(CallbackTimer* timer, uint32_t now, RefObject* post);
  bool tryJoin();
  bool sendJoin();
  bool writeMain(const uint8_t* bytes, uint32_t length);
  bool writeReplication(const uint8_t* bytes, uint32_t length);
  bool ensureReplicationFlow();
  SendFlow* openAnswering(uint64_t signature, int32_t priority);
  bool acceptFlow(ReceiveFlow* flow, uint64_t kind, uint32_t capacity, bool networkOrder);
  void readHello(const uint8_t* at, const uint8_t* end);
  void sendReplicationByte(uint8_t type);
  void sendReplicationIndex(uint8_t type, uint64_t index);
  void onPeerHaveChanged();
  void endReplication(bool reportFailed);
  void clearFetchWait(PostingRecord* post);

  GroupMesh* mesh_;
  std::vector<uint8_t> peerId_;
  UInt256 address_;
  // Every flow retained.
  SendFlow* mainSend_ = nullptr;
  ReceiveFlow* mainReceive_ = nullptr;
  SendFlow* routingSend_ = nullptr;
  std::vector<ReceiveFlow*> routingReceive_;
  // Multicast control flows not yet attached to a stream (retained).
  std::vector<ReceiveFlow*> multicastReceive_;
  SendFlow* replicationSend_ = nullptr;
  ReceiveFlow* replicationReceive_ = nullptr;
  SendFlow* postingControlSend_ = nullptr;
  ReceiveFlow* postingControlReceive_ = nullptr;
  SendFlow* postingDataSend_ = nullptr;
  ReceiveFlow* postingDataReceive_ = nullptr;
  uint64_t keepaliveTime_;
  uint64_t joinTime_;
  SocketAddress* observed_ = nullptr;
  RangeSet peerHave_;
  RangeSet requested_;
  // Retained, oldest first.
  std::deque<ReplicationRequest*> requests_;
  int32_t denials_ = 0;
  // Retained.
  PostingSet toAnnounce_;
  PostingSet pendingFetches_;
  uint16_t flags_ = 0;
  CallbackTimer* joinTimer_ = nullptr;
};

}  // namespace rtmfp
