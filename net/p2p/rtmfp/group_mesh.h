// `GroupMesh`: this node's view of one group as an overlay on the ring of 2^256 group addresses. It keeps the
// known members (`MeshMember`), the neighbours (members with an open `GroupNeighbor`) in clockwise order from
// this node, and decides every 15 to 30 seconds which members should be neighbours (the nearest on both
// sides, fingers at halving distances, well-connected and random extras); it computes the local coverage and
// the member estimate. On that topology it offers routing towards an address, posting (each message reaches
// every member once) and object replication. The owner hears of it through `GroupDelegate`.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "net/p2p/rtmfp/range_set.h"
#include "net/p2p/rtmfp/ref_object.h"
#include "net/p2p/rtmfp/uint256.h"

namespace rtmfp {

class CallbackTimer;
class Certificate;
class GroupMesh;
class GroupNeighbor;
class MeshManager;
class MulticastPublisher;
class MulticastStream;
class ReceiveFlow;
class ReplicationRequest;
class RtmfpInstance;
class SocketAddress;

// The owner's interface; every call names the mesh and the owner's context. The defaults are the
// behaviour of a mesh without an owner.
class GroupDelegate {
 public:
  virtual ~GroupDelegate() = default;
  virtual void onMeshClosed(GroupMesh* mesh, void* context) {}
  virtual void onNeighborConnect(GroupMesh* mesh, void* context, const UInt256& address,
                                 const Certificate* certificate) {}
  virtual void onNeighborDisconnect(GroupMesh* mesh, void* context, const UInt256& address,
                                    const Certificate* certificate) {}
  virtual void onCoverageChanged(GroupMesh* mesh, void* context) {}
  virtual void onRoutedMessage(GroupMesh* mesh, void* context, const UInt256& from, bool fromLocal,
                               const uint8_t* data, uint32_t length) {}
  virtual bool onFetchStarting(GroupMesh* mesh, void* context, uint64_t index) { return true; }
  virtual void onFetchFailed(GroupMesh* mesh, void* context, uint64_t index) {}
  // The owner answers later with `GroupMesh::answerRequest` or `denyRequest`.
  virtual void onObjectRequested(GroupMesh* mesh, void* context, uint64_t index, int32_t requestId);
  // False puts the index back into the want set.
  virtual bool onFetchResult(GroupMesh* mesh, void* context, uint64_t index, const uint8_t* data,
                             uint32_t length) {
    return true;
  }
  // A stream a neighbour announced; it waits for activation. Without an owner it is dropped.
  virtual void onStreamAdded(GroupMesh* mesh, void* context, MulticastStream* stream);
  virtual void onMulticastFragment(GroupMesh* mesh, void* context, MulticastStream* stream,
                                   uint64_t sequence) {}
  virtual void onMulticastMessage(GroupMesh* mesh, void* context, MulticastStream* stream,
                                  const uint8_t* data, uint32_t length, uint64_t firstSequence,
                                  uint32_t fragments) {}
  // The stream ended: by its end-of-stream fragment, or (`idle`) by its idle limit.
  virtual void onMulticastEnded(GroupMesh* mesh, void* context, MulticastStream* stream, bool idle) {}
  // The stream asks the server for a fragment it misses; false when the request could not be sent.
  virtual bool onMulticastFeedRequest(GroupMesh* mesh, void* context, MulticastStream* stream,
                                      uint64_t sequence) {
    return false;
  }
  // False keeps the message (so that it is not fetched again) without relaying it.
  virtual bool onPostingReceived(GroupMesh* mesh, void* context, const uint8_t* data, uint32_t length) {
    return length < 16385;
  }
};

// A known member of the group. Times are in the endpoint's second counter.
class MeshMember : public RefObject {
 public:
  static constexpr uint8_t kHasNeighbor = 0x01;
  static constexpr uint8_t kHeard = 0x02;
  static constexpr uint8_t kAlwaysDesired = 0x04;
  static constexpr uint8_t kHintOnly = 0x08;
  static constexpr size_t kMaxAddresses = 8;
  static constexpr uint64_t kInitialBackoff = 64;
  static constexpr uint64_t kMaxBackoff = 900;

  MeshMember(const std::vector<uint8_t>& id, const UInt256& groupAddress)
      : peerId(id), address(groupAddress) {}
  ~MeshMember() override;

  // False when already heard at this time or later.
  bool heard(uint64_t time);
  // Up to eight distinct addresses; IPv6 link-local ones are never kept.
  bool addAddress(const SocketAddress* candidate);
  // fe80::/10 addresses mean nothing to another host.
  static bool isLinkLocal(const SocketAddress* address);
  bool inBackoff(uint64_t now) const { return retryTime != 0 && retryTime + backoff > now; }

  std::vector<uint8_t> peerId;
  UInt256 address;
  // Retained while set.
  GroupNeighbor* neighbor = nullptr;
  // Retained.
  std::vector<SocketAddress*> addresses;
  uint64_t lastHeard = 0;
  uint64_t lastConnected = 0;
  uint64_t retryTime = 0;
  uint64_t backoff = kInitialBackoff;
  uint8_t flags = 0;
};

// Sets of members ordered by peer ID, so that what is done for each happens in the same order in every run.
struct MemberOrder {
  bool operator()(const MeshMember* a, const MeshMember* b) const { return a->peerId < b->peerId; }
};
using MemberSet = std::set<MeshMember*, MemberOrder>;

// One posted message known to the mesh, by its 8-byte ID.
class PostingRecord : public RefObject {
 public:
  static constexpr uint8_t kHasData = 0x01;
  static constexpr uint8_t kQueued = 0x02;
  // The first bytes of the message's SHA-256.
  static constexpr uint32_t kIdSize = 8;
  ~PostingRecord() override;

  std::vector<uint8_t> id;
  std::vector<uint8_t> data;
  uint32_t createdMs = 0;
  uint8_t flags = 0;
  // The neighbour a fetch waits on (retained) and its timer.
  GroupNeighbor* fetchingFrom = nullptr;
  CallbackTimer* fetchTimer = nullptr;
  // The neighbours known to hold the message (not retained; a closing neighbour removes itself).
  std::set<GroupNeighbor*> holders;
};

struct PostingOrder {
  bool operator()(const PostingRecord* a, const PostingRecord* b) const { return a->id < b->id; }
};
using PostingSet = std::set<PostingRecord*, PostingOrder>;

class GroupMesh : public RefObject {
 public:
  static constexpr uint32_t kTopologyPeriodMs = 15000;
  static constexpr uint32_t kMemberPeriodMs = 16381;
  static constexpr size_t kMaxMembers = 4096;
  static constexpr uint32_t kPostLifetimeMs = 300000;
  static constexpr uint32_t kRarityIntervalMs = 10000;
  // Routing results.
  static constexpr int kDeliveredLocally = 1;
  static constexpr int kForwarded = 0;
  static constexpr int kNoRoute = -1;
  static constexpr int kFailed = -2;
  static constexpr int32_t kLowestFirst = 0;
  static constexpr int32_t kRarestFirst = 2;

  GroupMesh(RtmfpInstance* instance, MeshManager* manager, const std::vector<uint8_t>& groupId,
            const std::vector<uint8_t>* authKey, GroupDelegate* delegate, void* delegateContext);
  ~GroupMesh() override;
  bool startTimers();
  void close();
  // Tells the owner once, then closes.
  void leave();
  bool isClosed() const { return closed_; }

  // Members and neighbours.
  MeshMember* findMember(const std::vector<uint8_t>& peerId) const;
  MeshMember* findOrCreateMember(const std::vector<uint8_t>& peerId, bool create);
  // Mode 0 a member to connect to, 1 the same and always desired, 2 a hint only; the addresses are its
  // candidates. Mode 2 answers whether the member exists, the others whether a neighbour could be made.
  bool addMember(const std::vector<uint8_t>& peerId, const SocketAddress* const* addresses, int32_t count,
                 int32_t mode);
  bool ensureNeighbor(const std::vector<uint8_t>& peerId);
  GroupNeighbor* findNeighbor(const std::vector<uint8_t>& peerId) const;
  // A neighbour for a peer that opened a join flow, made and connected when there is none.
  bool adoptJoinFlow(ReceiveFlow* flow, bool targetMatches);
  void onNeighborUp(GroupNeighbor* neighbor);
  void onNeighborDown(GroupNeighbor* neighbor, bool wasUp);
  // The first two hellos of the mesh's life run the connect step at once.
  void onEarlyHello();
  bool selectNeighbors(MemberSet* out, const UInt256& target, bool connectedOnly);
  MeshMember* nearestMember(const UInt256& point, bool connectedOnly) const;
  double estimatedMemberCount() const;
  uint32_t neighborCount() const { return static_cast<uint32_t>(ring_.size()); }
  uint32_t memberCount() const { return static_cast<uint32_t>(members_.size()); }
  const std::vector<GroupNeighbor*>& ring() const { return ring_; }
  const std::map<std::vector<uint8_t>, MeshMember*>& members() const { return members_; }
  void setReceiveMode(int32_t mode);
  int32_t receiveModeOf() const { return receiveMode_; }
  void refreshCoverage();
  const UInt256& coverageFrom() const { return coverageFrom_; }
  const UInt256& coverageTo() const { return coverageTo_; }
  const UInt256& localAddress() const;
  void setMemberExpiry(uint32_t ms) { memberExpiryMs_ = ms; }
  uint32_t memberExpiryMs() const { return memberExpiryMs_; }
  void addAdvertisedAddress(const SocketAddress* address);
  const std::vector<SocketAddress*>& advertisedAddresses() const { return advertised_; }
  bool overcrowded() const { return overcrowded_; }
  // Until the next topology pass (tests of the hello).
  void setOvercrowdedForTesting(bool on) { overcrowded_ = on; }
  // The passes of the two timers.
  void runTopology(bool connectOnly);
  void expireMembers();

  // Routing.
  int sendToNearest(const UInt256& destination, const UInt256& rangeLow, const UInt256& rangeHigh,
                    const uint8_t* data, uint32_t length);
  int sendToNeighbor(int32_t mode, const uint8_t* data, uint32_t length);
  // A routed message from a neighbour: delivered here, or passed on towards its destination.
  void onRoutedFromNeighbor(const uint8_t* bytes, uint32_t length);

  // Posting.
  bool post(const uint8_t* data, uint32_t length, bool localOnly);
  bool receivePost(const uint8_t* data, uint32_t length, GroupNeighbor* from);
  PostingRecord* findOrCreatePost(const std::vector<uint8_t>& id, bool create);
  void noteAnnouncedPost(PostingRecord* post);
  // A fetch from a neighbour ended without the data.
  void onPostFetchEnded(PostingRecord* post);
  size_t postCount() const { return posts_.size(); }
  static std::vector<uint8_t> postingId(const uint8_t* data, uint32_t length);

  // Object replication.
  void changeHaveRanges(uint64_t first, uint64_t last, bool add);
  void changeWantRanges(uint64_t first, uint64_t last, bool add);
  bool wantsNothing() const { return want_.isEmpty(); }
  const RangeSet& haveRanges() const { return have_; }
  const RangeSet& wantRanges() const { return want_; }
  RangeSet& fetchesInFlight() { return inFlight_; }
  void onFetchFailed(uint64_t index, GroupNeighbor* from);
  void onFetchResult(uint64_t index, const uint8_t* data, uint32_t length);
  // A neighbour's request: handed to the owner when this node has the index, denied otherwise.
  void onObjectRequest(ReplicationRequest* request);
  void denyRequest(int32_t requestId);
  void answerRequest(int32_t requestId, const uint8_t* data, uint32_t length);
  int32_t replicationStrategyOf() const { return strategy_; }
  void setReplicationStrategy(int32_t value);
  void updateRarity();
  // The next index to fetch from a neighbour holding `peerHave`: wanted, not in flight, by the strategy.
  bool pickFetchIndex(const RangeSet& peerHave, uint64_t* index);

  // Multicast streams by ID.
  MulticastPublisher* publishStream();
  // A publisher under the given ID; null when a stream of that ID exists.
  MulticastPublisher* publishStream(const std::vector<uint8_t>& id);
  const std::map<std::vector<uint8_t>, MulticastStream*>& streams() const { return streams_; }
  MulticastStream* addAnnouncedStream(const uint8_t* parameters, uint32_t length);
  MulticastStream* findStream(const std::vector<uint8_t>& id) const;
  void removeStream(MulticastStream* stream, const std::vector<uint8_t>& id);
  size_t streamCount() const { return streams_.size(); }

  // The neighbours' flow rates summed (bytes per second).
  double postingSendDataRate() const;
  double postingSendControlRate() const;
  double postingReceiveDataRate() const;
  double postingReceiveControlRate() const;
  double routingSendRate() const;
  double routingReceiveRate() const;
  double replicationSendRate() const;
  double replicationReceiveRate() const;

  RtmfpInstance* instance() const { return instance_; }
  MeshManager* manager() const { return manager_; }
  GroupDelegate* delegate() const { return delegate_; }
  // A new owner (null: none) from now on.
  void setDelegate(GroupDelegate* delegate, void* context);
  void* delegateContext() const { return delegateContext_; }
  const std::vector<uint8_t>& groupId() const { return groupId_; }
  const std::vector<uint8_t>* authKey() const { return hasAuthKey_ ? &authKey_ : nullptr; }
  uint64_t nowSeconds() const;
  uint32_t nowMs() const;

 private:
  static void onTopologyTimer(CallbackTimer* timer, uint32_t now, RefObject* mesh);
  static void onMemberTimer(CallbackTimer* timer, uint32_t now, RefObject* mesh);
  static void onRelayTimer(CallbackTimer* timer, uint32_t now, RefObject* mesh);
  static void onFetchTimer(CallbackTimer* timer, uint32_t now, RefObject* mesh);
  static void onExpiryTimer(CallbackTimer* timer, uint32_t now, RefObject* mesh);
  // The filter of eligible members: connected neighbours only, or every member not in back-off.
  bool eligible(const MeshMember* member, bool connectedOnly) const;
  void prune(std::vector<MeshMember*>* list) const;
  void removeMember(MeshMember* member);
  void announcePost(PostingRecord* post);
  void startRelayTimer();
  int route(const UInt256& destination, const UInt256& low, const UInt256& high, const UInt256& origin,
            uint8_t hops, const uint8_t* data, uint32_t length, bool local);

  RtmfpInstance* instance_;
  MeshManager* manager_;
  GroupDelegate* delegate_;
  void* delegateContext_;
  std::vector<uint8_t> groupId_;
  std::vector<uint8_t> authKey_;
  bool hasAuthKey_ = false;
  // Both retained.
  std::map<std::vector<uint8_t>, GroupNeighbor*> neighbors_;
  std::map<std::vector<uint8_t>, MeshMember*> members_;
  // The neighbours that came up, clockwise from this node (retained).
  std::vector<GroupNeighbor*> ring_;
  std::vector<SocketAddress*> advertised_;
  uint32_t lastTopologyRun_;
  uint32_t earlyHellos_ = 0;
  uint32_t randomNeighborCount_ = 6;
  uint32_t memberExpiryMs_ = 3600000;
  bool closed_ = false;
  bool pinnedOnly_ = false;
  bool overcrowded_ = false;
  bool leaving_ = false;
  int32_t receiveMode_ = 1;
  UInt256 coverageFrom_;
  UInt256 coverageTo_;
  CallbackTimer* topologyTimer_ = nullptr;
  CallbackTimer* memberTimer_ = nullptr;

  RangeSet want_;
  RangeSet have_;
  RangeSet inFlight_;
  std::map<int32_t, ReplicationRequest*> pendingRequests_;
  int32_t nextRequestId_ = 1;
  int32_t strategy_ = kLowestFirst;
  uint64_t lastRarityUpdate_ = 0;
  bool rarityKnown_ = false;
  RangeCountSet rarity_;

  // Retained.
  std::map<std::vector<uint8_t>, MulticastStream*> streams_;
  // Retained.
  std::map<std::vector<uint8_t>, PostingRecord*> posts_;
  std::deque<PostingRecord*> postsAwaitingData_;
  std::deque<PostingRecord*> postsByAge_;
  // Not retained: a neighbour leaves both lists when it goes down.
  std::deque<GroupNeighbor*> postFetchNeighbors_;
  std::deque<GroupNeighbor*> postRelayNeighbors_;
  CallbackTimer* postFetchTimer_ = nullptr;
  CallbackTimer* postRelayTimer_ = nullptr;
  CallbackTimer* postExpiryTimer_ = nullptr;
  uint32_t postFetchDelayMs_ = 350;
  uint32_t postRelayIntervalMs_ = 100;

  friend class GroupNeighbor;
};

}  // namespace rtmfp
