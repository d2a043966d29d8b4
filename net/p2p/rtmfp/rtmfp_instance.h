// `RtmfpInstance`: one RTMFP endpoint. It owns the sessions (a table whose handles are the session IDs), the
// interfaces and their transmit schedulers, the lookup tables of opening and open sessions, the start-up
// session behind ID 0, the timers and the posted work. Its owner (`InstanceHost`) hands it datagrams, timer
// passes, transmit opportunities and the work it posted, and sends what it builds; the endpoint keeps no
// clock, socket or thread of its own. The packet areas are inside it, so no packet allocates.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/crypto_profile.h"
#include "net/p2p/rtmfp/flow_metadata.h"
#include "net/p2p/rtmfp/handle_list.h"
#include "net/p2p/rtmfp/instance_delegate.h"
#include "net/p2p/rtmfp/session.h"
#include "net/p2p/rtmfp/session_base.h"
#include "net/p2p/rtmfp/socket_address.h"
#include "net/p2p/rtmfp/sorted_set.h"
#include "net/p2p/rtmfp/startup_session.h"
#include "net/p2p/rtmfp/timer.h"

namespace rtmfp {

class RtmfpInstance;

class InstanceHost {
 public:
  virtual ~InstanceHost() = default;
  virtual uint32_t now() = 0;
  // The host's wait ends no later than this time.
  virtual void wake(uint32_t deadline) {}
  // The host calls `RtmfpInstance::doWork` (type, object) later, never inside this call. The context is the
  // poster's, for a host that chooses where or how soon an item runs.
  virtual void postWork(int32_t type, RefObject* object, void* context) = 0;
  // The host calls `RtmfpInstance::transmit` for the interface until it answers false.
  virtual void requestTransmit(int32_t interfaceId) = 0;
  virtual void sendPacket(const uint8_t* bytes, uint32_t length, const SocketAddress* address,
                          int32_t interfaceKind) = 0;
  virtual void closed() = 0;
};

namespace work {
constexpr int32_t kRelease = 0;
constexpr int32_t kClosed = 13;
}  // namespace work

// One interface's transmit scheduler: eight priority rings of sessions, each session at most once a ring.
class InterfaceScheduler : public RefObject {
 public:
  static constexpr int32_t kIpv4 = 1;
  static constexpr int32_t kIpv6 = 2;
  static constexpr int32_t kRelay = 3;

  InterfaceScheduler(RtmfpInstance* instance, int32_t kind);
  ~InterfaceScheduler() override;
  int32_t kind() const { return kind_; }
  void setInterfaceId(int32_t id) { interfaceId_ = id; }
  // Refuses priorities outside 0 to 7.
  bool schedule(SessionBase* session, int32_t priority);
  // One opportunity: at most one packet, higher priorities first, sessions of one priority in turn.
  // 0 nothing sent, 1 sent and nothing waits, 2 more to send.
  int transmit();

 private:
  RtmfpInstance* instance_;
  int32_t interfaceId_ = -1;
  int32_t kind_;
  HandleList* queues_[8];
  SortedSet* members_[8];
};

class RtmfpInstance : public RefObject, public SessionHost, public TimerHost {
 public:
  static constexpr uint32_t kPlainSize = 8192;
  static constexpr uint32_t kOutputSize = 8188;
  static constexpr uint32_t kStartupSpace = 5000;
  static constexpr uint32_t kMaxWait = 5000;
  static constexpr uint32_t kDefaultRetransmitLimit = 120000;
  static constexpr uint32_t kDefaultKeepalivePeriod = 3600000;
  static constexpr uint32_t kQuietTransmissionMs = 3600000;

  // All four are borrowed and outlive the endpoint.
  RtmfpInstance(InstanceHost* host, InstanceDelegate* delegate, CryptoProfile* crypto,
                FlowMetadataCodec* codec);
  ~RtmfpInstance() override;

  // The owner's calls.
  int32_t addInterface(int32_t kind);
  void receivePacket(const uint8_t* bytes, uint32_t length, const SocketAddress* from,
                     int32_t interfaceId) override;
  uint32_t waitTime(bool waiting);
  void runTimers();
  bool transmit(int32_t interfaceId);
  void doWork(int32_t type, RefObject* object);
  void shutdown(Session::CloseKind kind);
  bool isClosing() const { return closing_; }
  // 0 selects the defaults.
  void setRetransmitLimit(uint32_t ms) { retransmitLimit_ = ms ? ms : kDefaultRetransmitLimit; }
  void setKeepalivePeriod(uint32_t ms) { keepalivePeriod_ = ms ? ms : kDefaultKeepalivePeriod; }
  void setFlowDelegate(InstanceDelegate* delegate) { flowDelegate_ = delegate; }
  // A send flow towards a peer (EPD bytes) or the first address that answers; null while closing.
  SendFlow* openFlow(const SocketAddress* const* addresses, int32_t count, uint32_t step, const uint8_t* epd,
                     uint32_t epdLength, const ByteBuffer* metadataOption, int64_t sendBufferLimit,
                     int32_t priority, void* ownerContext);
  // A new flow on the open session of another flow of this endpoint; null when that session is not open.
  SendFlow* openFlowOnSession(const Flow* flow, const ByteBuffer* metadataOption, int64_t sendBufferLimit,
                              int32_t priority, void* ownerContext);
  // Every open session sends a keepalive (after a change of the network).
  void probeOpenSessions();
  // The mesh manager is the groups' code; without it no group is joined.
  void* joinGroup(const char* group, const char* authorisation, int32_t option1, int32_t option2) {
    return nullptr;
  }

  InstanceHost* host() const { return host_; }
  int32_t sessionCount() const { return sessions_.count(); }
  Session* sessionById(uint32_t id) const;
  StartupSession* startup() { return startup_; }
  bool hasInterface(int32_t interfaceId) const { return interfaces_.isValid(interfaceId); }
  void forEachInterface(void (*fn)(int32_t interfaceId, void* data), void* data) const;
  const uint8_t* nonce() const { return nonce_; }

  // Sessions, tags and lookup tables.
  Session* newSession();
  ByteBuffer* newTag(Session* session) override;
  Session* sessionForTag(const uint8_t* tag, uint32_t length) const;
  Session* openSessionAt(const SocketAddress* address) const;
  // The first open session with the peer of these 32 ID bytes (the fingerprint of its certificate).
  Session* findSessionByPeerId(const uint8_t* peerId, uint32_t length) const;
  Session* sessionForEpd(const ByteBuffer* epd) const override;
  void registerEpd(Session* session, ByteBuffer* epd) override;
  // Opening sessions that are keying with the address or hold it as a candidate.
  Session* openingSessionWithAddress(const SocketAddress* address) const;
  void onSessionOpened(Session* session) override;
  void onSessionKeying(Session* session, Session* other) override;
  void onSessionFailed(Session* session);
  // Each opening send flow is offered the session (and the one it may stand in for).
  void offerToOpeningFlows(Session* session, Session* other, const ByteBuffer* peerId);
  void postJob(int32_t type, KeyingJob* job);
  void testClosed();

  // The packet builder and the receive path's header reading.
  void beginPacket(uint32_t space, bool startupMode);
  bool finishPacket(const PacketHeader& header, SessionCrypto* crypto, uint32_t sessionId);
  const uint8_t* output() const { return output_; }
  uint32_t outputLength() const { return outputLength_; }

  // FlowHost.
  uint32_t now() override { return host_->now(); }
  TimerList* timers() override { return timers_; }
  InstanceDelegate* delegate() override { return delegate_; }
  void postWork(int32_t type, RefObject* object) override { postWork(type, object, nullptr); }
  // The object stays alive until its item has run.
  void postWork(int32_t type, RefObject* object, void* context);
  ByteBuffer* reassemblyBuffer() override { return reassembly_; }
  FlowMetadataCodec* metadataCodec() override { return codec_; }
  void removeOpeningFlow(SendFlow* flow) override { openingFlows_->remove(flow); }
  FlowSession* findSessionForPeer(const ByteBuffer* epd, const SocketAddress* const* addresses,
                                  int32_t count) override;
  FlowSession* openingSession(const ByteBuffer* epd, const SocketAddress* address) override;
  void addCandidateAddress(FlowSession* session, const SocketAddress* address, uint32_t delay) override;

  // TimerHost.
  void scheduleChanged() override;

  // SessionHost.
  uint32_t retransmitLimit() const override { return retransmitLimit_; }
  uint32_t idleLimit() const override { return idleLimit_; }
  uint32_t nearCloseLimit() const override { return nearCloseLimit_; }
  uint32_t keepalivePeriod() const override { return keepalivePeriod_; }
  CryptoProfile* crypto() override { return crypto_; }
  InstanceDelegate* flowDelegate() override { return flowDelegate_; }
  uint64_t secondsTick() const override { return secondsTick_; }
  const uint8_t* cookieSecret() const override { return cookieSecret_; }
  bool scheduleSession(Session* session, int32_t priority, int32_t interfaceId) override;
  bool scheduleOn(SessionBase* session, int32_t priority, int32_t interfaceId);
  void beginPacket(uint32_t space) override { beginPacket(space, false); }
  uint32_t chunkRoom() const override;
  bool writeChunk(uint8_t type, const uint8_t* body, uint32_t length) override;
  bool finishAndSend(const PacketHeader& header, SessionCrypto* crypto, uint32_t farSessionId,
                     const SocketAddress* address, int32_t interfaceId) override;
  void sendStartupChunk(Session* sender, uint8_t type, const uint8_t* body, uint32_t length,
                        uint32_t farSessionId, int32_t interfaceId, const SocketAddress* address) override {
    startup_->enqueue(type, body, length, sender, farSessionId, interfaceId, address, true);
  }
  bool sendChunk(Session* session, uint8_t type, const uint8_t* body, uint32_t length,
                 const SocketAddress* address, int32_t interfaceId) override;
  int32_t& timeCriticalSenders() override { return tcSenders_; }
  int32_t& timeCriticalReceivers() override { return tcReceivers_; }
  void registerAddress(Session* session, const SocketAddress* address) override;
  void forgetAddress(Session* session, const SocketAddress* address) override;
  void forgetTag(Session* session, const ByteBuffer* tag) override;
  void forgetEpd(Session* session, const ByteBuffer* epd) override;
  void onSessionClosing(Session* session) override;
  void removeSession(Session* session) override;
  void onForwardedHello(const uint8_t* epd, uint32_t epdLength, const SocketAddress* replyAddress,
                        const uint8_t* tag, uint32_t tagLength) override;

 private:
  static void onSecondsTimer(CallbackTimer* timer, uint32_t now, RefObject* instance);
  static void onTransmissionKeepalive(CallbackTimer* timer, uint32_t now, RefObject* instance);
  static ByteBuffer* peerIdOf(const Session* session);
  void registerPeer(Session* session, ByteBuffer* peerId);
  void forgetPeer(Session* session);

  InstanceHost* host_;
  InstanceDelegate* delegate_;
  InstanceDelegate* flowDelegate_ = nullptr;
  CryptoProfile* crypto_;
  FlowMetadataCodec* codec_;
  HandleList sessions_;
  HandleList interfaces_;
  SortedMap* tags_;
  SortedMap* epds_;
  SortedMap* addresses_;
  // Peer ID → the set of open sessions with that peer.
  SortedMap* peers_;
  SortedSet* openingFlows_;
  uint64_t openedFlows_ = 0;
  HandleList pending_;
  TimerList* timers_;
  StartupSession* startup_;
  CallbackTimer* secondsTimer_ = nullptr;
  // The last transmit opportunity that sent a packet; after an hour without one a session pings.
  uint32_t lastActivity_ = 0;
  uint64_t secondsTick_ = 0;
  uint8_t cookieSecret_[64];
  uint8_t nonce_[32];
  uint32_t retransmitLimit_ = kDefaultRetransmitLimit;
  uint32_t idleLimit_ = 300000;
  uint32_t nearCloseLimit_ = 90000;
  uint32_t keepalivePeriod_ = kDefaultKeepalivePeriod;
  int32_t tcSenders_ = 0;
  int32_t tcReceivers_ = 0;
  bool waiting_ = false;
  uint32_t wakeDeadline_ = 0;
  bool closing_ = false;
  bool closedReported_ = false;
  ByteBuffer* reassembly_;

  // The packet areas: plaintext (shared by reception and transmission) and the encrypted datagram.
  uint8_t plain_[kPlainSize];
  uint32_t buildStart_ = 0;
  uint32_t buildLength_ = 0;
  uint32_t buildSpace_ = 0;
  bool packetOpen_ = false;
  bool buildStartup_ = false;
  uint8_t output_[4 + kOutputSize];
  uint32_t outputLength_ = 0;
};

}  // namespace rtmfp
