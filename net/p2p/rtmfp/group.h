// `Group`: one joined group of a connection, tying its mesh to its owner and doing the group's own
// networking outside the overlay: members on the local network find each other by IP multicast
// announcements, encrypted with AES-128-CBC under the group's single digest and tagged with the first 8
// bytes of HMAC-SHA256 keyed with the canonical specifier. Each announcement names this member's peer ID;
// the first two after a new address also ask the others to announce themselves. The sockets are the owner's
// (`GroupSocketProvider`); the group only says what to open, close and send.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "net/p2p/rtmfp/aes_cipher.h"
#include "net/p2p/rtmfp/group_mesh.h"
#include "net/p2p/rtmfp/ref_object.h"
#include "net/p2p/rtmfp/sha256.h"

namespace rtmfp {

class CallbackTimer;
class GroupHandle;
class GroupHandleDelegate;
class GroupManager;
class MulticastAddress;
class ReceiveFlow;
class SendFlow;
class SocketAddress;
class StreamRateMeter;

// The owner's IP multicast sockets.
class GroupSocketProvider {
 public:
  virtual ~GroupSocketProvider() = default;
  // A socket joined to the group address (source-specific when a source is given); −1 when it fails.
  virtual int32_t openSocket(const SocketAddress* group, const SocketAddress* source,
                             int32_t registration) = 0;
  virtual void closeSocket(int32_t socket) = 0;
  virtual void sendOnSocket(int32_t socket, const uint8_t* bytes, uint32_t length,
                            const SocketAddress* to) = 0;
};

class GroupFlowDelegate;

// Once it has handles the group hears its mesh's events (through `GroupDelegateAdapter`) and passes them on
// to its open handles; its own flows (the server channel's answers and the server's feeds of its streams)
// reach it through its `GroupFlowDelegate`.
class Group : public RefObject {
 public:
  static constexpr uint32_t kMaxDatagram = 8192;
  static constexpr uint32_t kTagSize = 8;
  static constexpr uint32_t kMaxAnnouncedFirstKind = 10;
  // Announcement options.
  static constexpr uint64_t kStreamParameters = 0x01;
  static constexpr uint64_t kStreamFragment = 0x0d;
  static constexpr uint64_t kPeerId = 0x1a;
  static constexpr uint64_t kServerPeerId = 0x1b;
  static constexpr uint64_t kStreamRecord = 0x21;
  static constexpr uint64_t kRequest = 0x2a;
  // A member hint on the server channel: a peer to connect to.
  static constexpr uint64_t kBootstrapHint = 0x0b;
  // The server's feeds of multicast streams ("FD" flows): after the stream's parameter record, messages of
  // a fragment, a fragment number the server does not have, and the feed's end. A fed stream asks the
  // server for fragments it misses (0x2b and the number) on a reply flow ("FC") to the feed, and waits
  // `kFeedFetchMs` for each; a request that cannot be sent, or the reply flow's end, stops the asking.
  static constexpr uint32_t kFeedBuffer = 130048;
  static constexpr uint64_t kFeedFragment = 0x20;
  static constexpr uint64_t kFeedMissing = 0x22;
  static constexpr uint64_t kFeedEnd = 0x25;
  static constexpr uint64_t kFeedRequest = 0x2b;
  static constexpr uint32_t kFeedFetchMs = 2000;
  // A feed bound to its stream and what came on it.
  struct FeedRecord {
    ReceiveFlow* flow = nullptr;  // retained
    SendFlow* reply = nullptr;    // retained, opened by the first request
    uint64_t bytes = 0;
    uint64_t fragments = 0;
    uint64_t highestFragment = 0;
  };

  // `mesh` is retained; `provider` and `localPeerId` are the owner's and outlive the group.
  // `multicast`: stream parameter records in announcements are looked up.
  Group(GroupMesh* mesh, GroupSocketProvider* provider, const std::vector<uint8_t>& localPeerId,
        bool memberUpdates, bool multicast = false);
  static constexpr size_t kMaxAnnouncedStreams = 16;
  ~Group() override;
  // The announcement keys: AES under the first 16 bytes of the single digest, the tag keyed with the text.
  bool setAnnounceKeys(const uint8_t* singleDigest, const std::string& canonicalText);
  // New addresses are registered (a socket opened for each); with member updates on, two quick
  // announcements with a request follow.
  void addAddresses(const std::vector<MulticastAddress*>& addresses);
  // A datagram read from one of the group's sockets; anything that fails the length or tag test is dropped.
  // Besides members it may carry a stream's parameter record with fragments of that stream, which go to
  // the stream as if a neighbour had sent them.
  void receiveDatagram(const uint8_t* bytes, uint32_t length, const SocketAddress* sender);
  void close();
  bool isClosed() const { return closed_; }

  // The server channel: a "GC" flow on the server flow's session whose first message names the group.
  bool openServerChannel(const uint8_t* groupIdDigest, SendFlow* serverFlow);
  // The connection's flow to its server (retained): members reached by ID are introduced at its address.
  void setServerFlow(SendFlow* flow);
  // A "GC" flow of the server answering the channel: the first becomes the return flow; each one's
  // messages are member hints.
  bool takeServerFlow(ReceiveFlow* flow);
  void onServerMessage(const uint8_t* bytes, uint32_t length);
  // A member reached through the server: a candidate at the server's address, with the kind given.
  bool addPeerById(const std::vector<uint8_t>& peerId, int32_t kind);
  // The feed bound to the stream, null when none; the stream's rate meter (its fragments by IP multicast:
  // bytes, counted also in the meter's first counter, and their number in the second), null when the group
  // keeps none; the feeds not yet bound to a stream.
  const FeedRecord* feedRecord(const MulticastStream* stream) const;
  const StreamRateMeter* streamMeter(const MulticastStream* stream) const;
  size_t unboundFeedCount() const { return feedFlows_.size(); }
  SendFlow* serverChannel() const { return serverChannel_; }
  ReceiveFlow* serverChannelReturn() const { return serverReturn_; }
  size_t serverFlowCount() const { return serverFlows_.size(); }

  // The announcement as sent now (for the timer and for tests); empty without keys.
  std::vector<uint8_t> buildAnnouncement();
  GroupMesh* mesh() const { return mesh_; }
  bool hasMulticast() const { return multicast_; }

  // Handles. The group becomes its mesh's delegate; when its last handle closes, `owner` leaves the group.
  void setOwner(GroupManager* owner, const std::string& key);
  GroupHandle* openHandle(uint8_t capabilities, GroupHandleDelegate* delegate, void* context);
  void removeHandle(GroupHandle* handle);
  size_t handleCount() const { return handles_.size(); }
  // Handles waiting for a stream are offered each stream that appears or sends fragments.
  void offerStream(MulticastStream* stream);

  // The mesh's events, from `GroupDelegateAdapter`.
  void onNeighborConnect(const UInt256& address, const Certificate* certificate);
  void onNeighborDisconnect(const UInt256& address, const Certificate* certificate);
  void onCoverageChanged();
  void onRoutedMessage(const UInt256& from, bool fromLocal, const uint8_t* data, uint32_t length);
  bool onFetchStarting(uint64_t index);
  void onFetchFailed(uint64_t index);
  // Denied when no open handle hears of it.
  void onObjectRequested(uint64_t index, int32_t requestId);
  bool onFetchResult(uint64_t index, const uint8_t* data, uint32_t length);
  // Kept only by a group with multicast.
  void onStreamAdded(MulticastStream* stream);
  void onMulticastMessage(MulticastStream* stream, const uint8_t* data, uint32_t length,
                          uint64_t firstSequence, uint32_t fragments);
  void onMulticastEnded(MulticastStream* stream);
  // Asks the stream's feed for a fragment; false (and the stream's server fetch off) when it cannot.
  bool onStreamFeedRequest(MulticastStream* stream, uint64_t sequence);
  bool onPostingReceived(const uint8_t* data, uint32_t length);

  // The group's flows, from its `GroupFlowDelegate`: "GC" flows of the server are its channel's answers.
  GroupFlowDelegate* flowDelegate() const { return flowDelegate_; }
  void onIncomingFlow(ReceiveFlow* flow);
  void onFlowMessage(ReceiveFlow* flow, const uint8_t* bytes, uint32_t length);
  void onReceiveFlowClosed(ReceiveFlow* flow);
  void onSendFlowClosed(SendFlow* flow);
  uint32_t announcedMembers() const { return announcedMembers_; }
  uint32_t fastAnnouncements() const { return fastAnnouncements_; }
  uint32_t announcementsToHear() const { return announcementsToHear_; }
  // When the next announcement is due, false without a timer.
  bool nextAnnouncement(uint32_t* due) const;
  const std::vector<MulticastAddress*>& addresses() const { return addresses_; }

 private:
  static void onAnnounceTimer(CallbackTimer* timer, uint32_t now, RefObject* group);
  void announce();
  void scheduleAnnouncement(uint32_t delay);
  uint32_t random32();
  // A feed's first message names its stream: bound, or rejected (no such stream, the group closed, or the
  // stream fed already).
  void bindFeed(ReceiveFlow* flow, const uint8_t* bytes, uint32_t length);
  void onFeedMessage(MulticastStream* stream, FeedRecord& record, const uint8_t* bytes, uint32_t length);
  void countStreamBytes(MulticastStream* stream, uint32_t bytes);
  void dropFeed(MulticastStream* stream);
  void dropStreamMeter(MulticastStream* stream);

  GroupMesh* mesh_;
  GroupSocketProvider* provider_;
  std::vector<uint8_t> localPeerId_;
  bool memberUpdates_;
  bool multicast_;
  bool closed_ = false;
  bool keyed_ = false;
  AesCipher encrypt_;
  AesCipher decrypt_;
  HmacSha256 tag_;
  // Retained, in the records' order.
  std::vector<MulticastAddress*> addresses_;
  CallbackTimer* announceTimer_ = nullptr;
  // All retained.
  SendFlow* serverFlow_ = nullptr;
  SendFlow* serverChannel_ = nullptr;
  ReceiveFlow* serverReturn_ = nullptr;
  std::vector<ReceiveFlow*> serverFlows_;
  std::vector<ReceiveFlow*> feedFlows_;
  // By stream (retained), in the streams' order of appearance.
  std::vector<std::pair<MulticastStream*, FeedRecord>> feedRecords_;
  std::vector<std::pair<MulticastStream*, StreamRateMeter*>> streamMeters_;
  uint32_t fastAnnouncements_ = 0;
  uint32_t announcementsToHear_ = 0;
  uint32_t announcedMembers_ = 0;
  // Not retained: a handle leaves the list when it closes.
  std::vector<GroupHandle*> handles_;
  GroupManager* owner_ = nullptr;
  GroupFlowDelegate* flowDelegate_;
  std::string key_;
  uint8_t buffer_[kMaxDatagram];
};

}  // namespace rtmfp
