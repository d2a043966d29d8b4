// `Session`: one RTMFP session between this endpoint and one far endpoint once it exists. It reads the
// chunks of the packets its endpoint hands it, fills packets when its interface offers a transmit
// opportunity (acknowledgements, then user data under the congestion window), measures the round trip from
// timestamp echoes, resends what its retransmission timer or repeated acknowledgements declare lost, keeps
// itself alive, checks address changes and closes. `SessionHost` is what it asks of its endpoint: the packet
// builder, the transmit scheduler, the lookup tables and the counts shared by all sessions. How a session
// opens (the handshake) is the opening code's; it ends in `onOpened`.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/crypto_profile.h"
#include "net/p2p/rtmfp/flow.h"
#include "net/p2p/rtmfp/handle_list.h"
#include "net/p2p/rtmfp/session_crypto.h"
#include "net/p2p/rtmfp/socket_address.h"
#include "net/p2p/rtmfp/sorted_set.h"
#include "net/p2p/rtmfp/timer.h"

namespace rtmfp {

class ResponderKeyingJob;
class Session;

namespace chunk {
constexpr uint8_t kPing = 0x01;
constexpr uint8_t kSessionCloseRequest = 0x0c;
constexpr uint8_t kForwardedHello = 0x0f;
constexpr uint8_t kPingReply = 0x41;
constexpr uint8_t kSessionCloseAck = 0x4c;
constexpr uint8_t kResponderKeying = 0x78;
constexpr uint8_t kCookieChange = 0x79;
}  // namespace chunk

namespace work {
// The flows of a session whose far address changed are told.
constexpr int32_t kSessionAddressChanged = 14;
}  // namespace work

class SessionHost : public FlowHost {
 public:
  // The endpoint's settings copied into each new session.
  virtual uint32_t retransmitLimit() const = 0;
  virtual uint32_t idleLimit() const = 0;
  virtual uint32_t nearCloseLimit() const = 0;
  virtual uint32_t keepalivePeriod() const = 0;

  virtual CryptoProfile* crypto() = 0;
  // The owner of flows whose metadata the codec recognises; null when there is none.
  virtual InstanceDelegate* flowDelegate() = 0;
  // Advanced once a second; mobility checks count in it.
  virtual uint64_t secondsTick() const = 0;
  // The 64-byte secret the endpoint's cookies and mobility checks are keyed with.
  virtual const uint8_t* cookieSecret() const = 0;

  // Asks for a transmit opportunity for the session at the priority on the interface; false when refused.
  virtual bool scheduleSession(Session* session, int32_t priority, int32_t interfaceId) = 0;
  // The packet builder, used only while serving a transmit opportunity.
  virtual void beginPacket(uint32_t space) = 0;
  virtual uint32_t chunkRoom() const = 0;
  virtual bool writeChunk(uint8_t type, const uint8_t* body, uint32_t length) = 0;
  virtual bool finishAndSend(const PacketHeader& header, SessionCrypto* crypto, uint32_t farSessionId,
                             const SocketAddress* address, int32_t interfaceId) = 0;
  // Opening: the IHello tag (retained for the caller), the EPD table, handshake chunks in start-up packets
  // (a negative interface ID sends on every interface), the open notice and held packets read again.
  virtual ByteBuffer* newTag(Session* session) = 0;
  virtual void registerEpd(Session* session, ByteBuffer* epd) = 0;
  virtual Session* sessionForEpd(const ByteBuffer* epd) const = 0;
  virtual void sendStartupChunk(Session* sender, uint8_t type, const uint8_t* body, uint32_t length,
                                uint32_t farSessionId, int32_t interfaceId, const SocketAddress* address) = 0;
  virtual void onSessionOpened(Session* session) = 0;
  // The session is about to be keyed; `other` is the session already known under its far EPD, if any. The
  // flows opening towards that far end may take the session as a user here.
  virtual void onSessionKeying(Session* session, Session* other) = 0;
  virtual void receivePacket(const uint8_t* bytes, uint32_t length, const SocketAddress* from,
                             int32_t interfaceId) = 0;
  // One chunk in a packet of its own, sent at once (pings, replies, close chunks, probes).
  virtual bool sendChunk(Session* session, uint8_t type, const uint8_t* body, uint32_t length,
                         const SocketAddress* address, int32_t interfaceId) = 0;

  // Sessions that are sending and receiving time-critical data.
  virtual int32_t& timeCriticalSenders() = 0;
  virtual int32_t& timeCriticalReceivers() = 0;

  virtual void registerAddress(Session* session, const SocketAddress* address) = 0;
  virtual void forgetAddress(Session* session, const SocketAddress* address) = 0;
  virtual void forgetTag(Session* session, const ByteBuffer* tag) = 0;
  virtual void forgetEpd(Session* session, const ByteBuffer* epd) = 0;
  virtual void onSessionClosing(Session* session) = 0;
  // Takes the session out of the session table; its ID can be reused.
  virtual void removeSession(Session* session) = 0;
  // A Forwarded IHello: treated as an IHello from the reply address on any interface.
  virtual void onForwardedHello(const uint8_t* epd, uint32_t epdLength, const SocketAddress* replyAddress,
                                const uint8_t* tag, uint32_t tagLength) = 0;
};

class InitiatorKeyingJob;
class ResponderKeyingCheck;

class Session : public FlowSession {
 public:
  enum State : int32_t {
    kNew = -1,
    kHelloSent = 1,
    kKeyingSent = 2,
    kOpen = 3,
    kOpenFailed = 4,
    kNearClose = 5,
    kFarCloseLinger = 6,
    kClosed = 7,
  };
  enum class CloseKind { kFar, kAcknowledged, kLocal, kAbort };

  static constexpr uint32_t kMaxPacketSize = 1195;
  static constexpr uint32_t kDelayedAckMs = 200;
  static constexpr uint32_t kTimeCriticalMs = 800;
  static constexpr uint32_t kFarLingerMs = 19000;
  static constexpr uint32_t kCloseRepeatMs = 5000;
  static constexpr uint32_t kTimerRepeatMs = 5000;
  static constexpr uint32_t kMaxErto = 10000;
  static constexpr uint32_t kMinErto = 250;
  static constexpr uint64_t kMinWindow = 3072;
  static constexpr uint64_t kMobilityReplyAge = 132;
  // The most receive flows one session keeps; a new flow beyond is rejected.
  static constexpr int32_t kMaxReceiveFlows = 256;
  static constexpr uint32_t kHandshakeMs = 95000;
  static constexpr uint32_t kResendStepMs = 1500;
  static constexpr int32_t kMaxCandidates = 24;
  static constexpr int32_t kMaxHeldPackets = 12;

  // Session ID as the session table gave it.
  Session(SessionHost* host, uint32_t nearSessionId);
  ~Session() override;

  // The endpoint's calls.
  // 0 nothing sent (the interface takes the session off that priority), 2 a packet was handed over.
  int transmit(int32_t interfaceId, int32_t priority) override;
  SessionCrypto* packetCrypto() override;
  void receive(const ReceivedPacket& packet, const SocketAddress* from, int32_t interfaceId) override;
  // The header of the packet being sent: timestamp, echo, mode and the time-critical flags.
  PacketHeader stampHeader(bool recordSendTime) override;
  void close(CloseKind kind);
  void holdStartupPacket(const SocketAddress* from, int32_t interfaceId, const uint8_t* bytes,
                         uint32_t length) override;

  // Opening as initiator: towards an EPD (retained; null for an address), then candidate addresses, the
  // far end's answers and the keying steps.
  void openAsInitiator(ByteBuffer* epd);
  void addCandidateAddress(const SocketAddress* address, uint32_t delay);
  // `addresses` holds `SocketAddress`es.
  bool onRedirect(const SocketAddress* from, const HandleList* addresses);
  bool onResponderHello(const uint8_t* cookie, uint32_t cookieLength, const uint8_t* certificate,
                        uint32_t certificateLength, const SocketAddress* from, int32_t interfaceId);
  bool onResponderKeying(const uint8_t* body, uint32_t length);
  bool onCookieChange(const uint8_t* body, uint32_t length);
  // Opening as responder (work 4), its RIKeying (work 5 and 6) and a repeated IIKeying.
  void openAsResponder(ResponderKeyingJob* job);
  void buildResponderKeying(ResponderKeyingJob* job);
  void sendResponderKeying(ResponderKeyingJob* job);
  bool onRepeatedKeying(const Certificate* certificate, uint32_t initiatorSessionId, const uint8_t* component,
                        uint32_t componentLength);
  void setNearSessionId(uint32_t id) { nearSessionId_ = id; }
  // The start-up packets held while keying, oldest first (`ByteBuffer`s).
  const HandleList& heldPackets() const { return startupPackets_; }
  int32_t candidateCount() const { return candidateAddresses_ ? candidateAddresses_->count() : 0; }

  // The end of opening, in either role: the session's keys are in force and its timers run.
  void onOpened(SessionCrypto* crypto, uint32_t farSessionId, const SocketAddress* address,
                int32_t interfaceId, bool initiator);
  void setAddress(const SocketAddress* address);
  void setInterface(int32_t interfaceId);
  // Work item 14.
  void notifyFlowsMoved();
  bool requestTransmit();
  // An empty Ping; unanswered, it ends the session after the retransmit limit.
  void sendKeepalive();

  // FlowSession.
  bool isOpen() const override { return state_ == kOpen; }
  bool isKeyingOrOpen() const override { return state_ == kKeyingSent || state_ == kOpen; }
  void retainUser() override;
  void releaseUser() override;
  int32_t registerSendFlow(SendFlow* flow) override;
  void removeSendFlow(int32_t flowId, SendFlow* flow) override;
  void removeReceiveFlow(uint64_t flowId, ReceiveFlow* flow) override;
  bool queueFlow(SendFlow* flow, int32_t priority) override;
  bool addInFlight(SendFragment* fragment) override;
  void removeInFlight(SendFragment* fragment) override;
  void noteAcknowledged(uint64_t transmission) override;
  uint32_t chunkRoom() const override;
  bool writeChunk(uint8_t type, const uint8_t* body, uint32_t length, const void* writer) override;
  const void* lastChunkWriter() const override { return lastWriter_; }
  uint64_t currentTransmission() const override { return nextTransmissionSeq_; }
  void markTimeCriticalSend(uint32_t now) override;
  bool sendSingleChunk(uint8_t type, const uint8_t* body, uint32_t length, bool armRetransmit) override;
  void scheduleAck(ReceiveFlow* flow) override;
  uint32_t erto() const override { return erto_; }
  int32_t ertoBase() const override { return ertoBase_; }
  uint32_t srtt() const override { return srtt_; }
  void setRetransmitLimit(uint32_t ms) override { retransmitLimit_ = ms; }
  void setKeepalivePeriod(uint32_t ms) override { keepalivePeriod_ = ms; }
  const SocketAddress* farAddress() const override { return farAddress_; }
  const Certificate* farCertificate() const override { return farCertificate_; }
  uint32_t nearNonce(uint8_t* buffer, uint32_t capacity) const override;
  uint32_t farNonce(uint8_t* buffer, uint32_t capacity) const override;
  bool matchesEpd(const ByteBuffer* epd) const override;
  bool hasAddress(const SocketAddress* address) const override;

  // The far certificate (owned, given back through the profile) and the far EPD (retained).
  void setFarCertificate(Certificate* certificate);
  void setFarEpd(ByteBuffer* epd);
  const ByteBuffer* farEpd() const { return farEpd_; }

  State state() const { return state_; }
  uint32_t nearSessionId() const { return nearSessionId_; }
  uint32_t farSessionId() const { return farSessionId_; }
  int32_t interfaceId() const { return interfaceId_; }
  bool isInitiator() const { return flags_ & kInitiator; }
  bool isKeyed() const { return flags_ & kKeyed; }
  int32_t users() const { return users_; }
  uint32_t rttVar() const { return rttVar_; }
  uint64_t cwnd() const { return cwnd_; }
  uint64_t ssthresh() const { return ssthresh_; }
  uint32_t packetsSinceAck() const { return packetsSinceAck_; }
  int64_t bytesInFlight() const { return inFlight_.total(); }
  int32_t fragmentsInFlight() const { return inFlight_.count(); }
  int32_t receiveFlowCount() const { return receiveFlows_.count(); }
  bool owesAck() const { return toAcknowledge_.count() > 0; }
  uint32_t lastSendTime() const { return lastSendTime_; }
  bool hasDataOutstanding() const { return flags_ & kDataOutstanding; }
  bool isSendingTimeCritical() const { return tcSendTimer_ != nullptr; }
  bool isReceivingTimeCritical() const { return tcReceiveTimer_ != nullptr; }

  // The congestion steps, also called by the receive path and the retransmission timer.
  void updateRtt(const ReceivedPacket& packet, uint32_t now);
  void noteTimeCritical(uint8_t flags, uint32_t now);
  void onAck(uint64_t highestAcknowledged, int64_t bytesInFlightBefore);
  void onRetransmitTimeout();
  void updateWindow(int64_t bytesInFlightBefore, bool loss);
  void armRetransmitTimer();

 private:
  static constexpr uint16_t kKeyed = 0x0001;
  static constexpr uint16_t kRttSampled = 0x0002;
  static constexpr uint16_t kInitiator = 0x0004;
  static constexpr uint16_t kClosing = 0x0008;
  static constexpr uint16_t kReleased = 0x0010;
  static constexpr uint16_t kAddressRegistered = 0x0020;
  static constexpr uint16_t kPingOutstanding = 0x0040;
  static constexpr uint16_t kDataOutstanding = 0x0080;
  static constexpr uint16_t kAckNow = 0x0100;
  static constexpr uint16_t kOnePacketReceived = 0x0200;
  static constexpr uint16_t kLossRecovery = 0x0400;
  static constexpr uint16_t kAwaitingResponderKeying = 0x0800;
  static constexpr uint16_t kFarIdentityByCertificate = 0x1000;
  // Opened towards a peer ID: the keys must come from the far certificate's static key.
  static constexpr uint16_t kTowardsPeerId = 0x2000;

  friend class InitiatorKeyingJob;
  friend class ResponderKeyingCheck;
  friend class CookieChangeJob;
  friend class HelloSender;
  friend class KeyingResender;

  // What one packet's chunks left for the steps after them.
  struct ReadState {
    bool userData = false;
    bool acks = false;
    bool haveUserData = false;
    uint64_t flowId = 0;
    uint64_t sequence = 0;
    uint64_t forward = 0;
  };

  bool writeData(int32_t priority);
  bool writeAcks();
  bool readChunk(uint8_t type, const uint8_t* body, uint32_t length, const SocketAddress* from,
                 int32_t interfaceId, ReadState* read);
  bool readUserData(uint8_t flags, const uint8_t* at, const uint8_t* end, ReadState* read);
  bool readAck(uint8_t type, const uint8_t* at, const uint8_t* end);
  bool fromFar(const SocketAddress* from, int32_t interfaceId) const;
  SendFlow* sendFlow(uint64_t flowId) const;
  void collectReceiveFlows(HandleList* list) const;
  void loseFragment(SendFragment* fragment);
  uint32_t mobilityMessage(uint64_t tick, const SocketAddress* address, uint8_t* message) const;
  void sendMobilityCheck(const SocketAddress* address, int32_t interfaceId);
  bool checkMobilityReply(const uint8_t* message, uint32_t length, const SocketAddress* from);
  void partialRelease();
  void finalRelease(bool giveUpId);
  void endClosed();
  void startIdleTimer();
  void cancelTimer(CallbackTimer** timer);
  bool quiet() const;

  bool sendHelloTo(const SocketAddress* address);
  void startResender();
  void onKeyingReady(InitiatorKeyingJob* job);
  void onResponderVerified(ResponderKeyingCheck* job);
  // The IIKeying body: near session ID, cookie, own certificate, key component, signature.
  bool signedKeying(const ByteBuffer* cookie, const ByteBuffer* component, ByteBuffer* body);
  static void onHandshakeTimer(CallbackTimer* timer, uint32_t now, RefObject* session);
  static void onDelayedAck(CallbackTimer* timer, uint32_t now, RefObject* session);
  static void onRetransmitTimer(CallbackTimer* timer, uint32_t now, RefObject* session);
  static void onTcReceiveTimer(CallbackTimer* timer, uint32_t now, RefObject* session);
  static void onTcSendTimer(CallbackTimer* timer, uint32_t now, RefObject* session);
  static void onIdleTimer(CallbackTimer* timer, uint32_t now, RefObject* session);
  static void onKeepaliveTimer(CallbackTimer* timer, uint32_t now, RefObject* session);
  static void onFarLingerTimer(CallbackTimer* timer, uint32_t now, RefObject* session);
  static void onCloseRequestTimer(CallbackTimer* timer, uint32_t now, RefObject* session);
  static void onNearCloseLimit(CallbackTimer* timer, uint32_t now, RefObject* session);

  SessionHost* host_;
  State state_ = kNew;
  uint32_t nearSessionId_;
  uint32_t farSessionId_ = 0;
  SocketAddress* farAddress_;
  int32_t interfaceId_ = -1;
  uint32_t retransmitLimit_;
  uint32_t idleLimit_;
  uint32_t nearCloseLimit_;
  uint32_t keepalivePeriod_;

  int32_t ertoBase_ = 3000;
  uint32_t erto_ = 3000;
  uint32_t rttVar_ = 0;
  uint32_t srtt_ = 200;
  uint64_t cwnd_ = kMinWindow;
  uint64_t ssthresh_ = 0x3fffffff;
  uint64_t ackedAccumulator_ = 0;
  uint32_t packetsSinceAck_ = 0;
  uint32_t maxPacketSize_ = kMaxPacketSize;
  uint32_t lastSendTime_;
  uint32_t lastTimestampSent_ = UINT32_MAX;
  uint32_t lastEchoSent_ = UINT32_MAX;
  uint64_t lastMobilityCheckSent_ = 0;
  uint64_t lastMobilityReplyAccepted_ = 0;
  uint32_t farTimestampReceivedAt_ = 0;
  uint32_t farTimestamp_ = 0;
  uint32_t lastEchoReceived_ = UINT32_MAX;
  int32_t users_ = 0;

  SortedSet* candidateAddresses_ = nullptr;
  ByteBuffer* farEpd_ = nullptr;
  ByteBuffer* helloTag_ = nullptr;
  Certificate* farCertificate_ = nullptr;
  SessionCrypto* sessionCrypto_ = nullptr;
  ByteBuffer* nearKeyingComponent_ = nullptr;
  ByteBuffer* farKeyingComponent_ = nullptr;
  ByteBuffer* keyingChunk_ = nullptr;
  HandleList startupPackets_;
  uint8_t responderVerified_ = 0;
  CallbackTimer* handshakeTimer_ = nullptr;

  uint32_t ackReferenceTime_ = 0;
  CallbackTimer* delayedAckTimer_ = nullptr;
  CallbackTimer* retransmitTimer_ = nullptr;
  uint32_t retransmitDeadline_ = 0;
  uint32_t outstandingSince_ = 0;
  CallbackTimer* tcReceiveTimer_ = nullptr;
  uint32_t lastTcReceived_ = 0;
  uint32_t lastTcrReceived_ = 0;
  CallbackTimer* tcSendTimer_ = nullptr;
  uint32_t lastTcSent_ = 0;
  CallbackTimer* idleTimer_ = nullptr;
  CallbackTimer* keepaliveTimer_ = nullptr;
  CallbackTimer* closeTimer_ = nullptr;
  CallbackTimer* closeLimitTimer_ = nullptr;

  uint64_t nextTransmissionSeq_ = 1;
  HandleList sendFlows_;
  IntKeyMap receiveFlows_;
  SortedSet toAcknowledge_;
  SizedHandleList inFlight_;
  HandleList* queues_[8];
  uint16_t flags_ = 0x0800;

  // The packet being built: the object that wrote its last chunk and whether it holds time-critical data.
  const void* lastWriter_ = nullptr;
  bool packetTimeCritical_ = false;
  // Raised by the send flows while one packet's acknowledgements are read.
  uint64_t highestAcknowledged_ = 0;
};

}  // namespace rtmfp
