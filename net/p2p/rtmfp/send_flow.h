// `SendFlow`: one direction of user data towards a far endpoint. The owner writes messages; the flow cuts
// them into fragments of at most 1164 bytes, numbers them, writes them into its session's packets as User
// Data chunks, keeps them until acknowledged, resends what the session reports lost, abandons messages whose
// time limits passed, probes a receiver that advertises no buffer, and closes with a final fragment. Before
// it has a session it looks for one among the sessions open or opening towards its EPD or addresses.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/flow.h"
#include "net/p2p/rtmfp/handle_list.h"

namespace rtmfp {

// The writer's time limits of one message, in ms: `firstSendLimit` counted from the write, `resendLimit`
// from the first transmission; −2 means no limit, a `resendLimit` of −1 one transmission only.
struct MessageDeadlines {
  int32_t firstSendLimit = -2;
  int32_t resendLimit = -2;
};

// Shared by the fragments of one message.
class SendDeadlines : public RefObject {
 public:
  MessageDeadlines limits;
  bool limitsGiven = false;
  bool abandoned = false;
  bool counted = false;
};

class SendFragment : public RefObject {
 public:
  // User Data chunk flags.
  static constexpr uint8_t kFinal = 0x01;
  static constexpr uint8_t kAbandon = 0x02;
  static constexpr uint8_t kBegin = 0x10;
  static constexpr uint8_t kEnd = 0x20;
  static constexpr uint8_t kMiddle = 0x30;

  SendFragment(SendFlow* flow, const uint8_t* bytes, uint32_t length, uint64_t sequenceNumber,
               SendDeadlines* deadlines, uint8_t flags, uint32_t now);
  ~SendFragment() override;

  SendFlow* flow() const { return flow_; }
  uint64_t sequenceNumber() const { return sequenceNumber_; }
  uint8_t flags() const { return flags_; }
  const ByteBuffer& data() const { return data_; }
  bool isAbandoned() const { return flags_ & kAbandon; }
  bool isInFlight() const { return inFlightHandle >= 0; }
  uint32_t chunkBytes() const { return chunkBytes_; }
  // The data bytes counted in flight (none for an abandoned fragment).
  uint32_t flightBytes() const { return flightBytes_; }
  uint64_t transmission() const { return transmission_; }
  uint32_t transmissionCount() const { return transmissions_; }

  // Kept by the session.
  int32_t inFlightHandle = -1;
  uint32_t nackCount = 0;

 private:
  friend class SendFlow;
  SendFlow* flow_;
  ByteBuffer data_;
  uint64_t sequenceNumber_;
  SendDeadlines* deadlines_;
  uint64_t transmission_ = 0;
  uint32_t transmissions_ = 0;
  uint32_t chunkBytes_ = 0;
  uint32_t flightBytes_ = 0;
  uint32_t writeTime_;
  uint32_t firstSendTime_;
  uint8_t flags_;
};

// The user-metadata option of a new flow, in the codec's wire form of the metadata, appended to `option`.
bool appendMetadataOption(const FlowMetadataCodec* codec, const FlowMetadata* metadata, ByteBuffer* option);

class SendFlow : public Flow {
 public:
  static constexpr uint32_t kMaxFragment = 1164;
  static constexpr uint32_t kLingerMs = 130000;
  static constexpr uint32_t kFirstProbeMs = 1000;
  static constexpr uint32_t kMaxProbeMs = 60000;
  static constexpr uint64_t kInitialReceiverWindow = 65536;
  // Option types.
  static constexpr uint64_t kUserMetadata = 0x00;
  static constexpr uint64_t kReturnAssociation = 0x0a;

  // `epd` (may be null) and `options` (may be null) are copied. A send buffer limit of −1 means none.
  SendFlow(FlowHost* host, void* ownerContext, const ByteBuffer* epd, const ByteBuffer* options,
           int64_t sendBufferLimit, int32_t priority);
  ~SendFlow() override;

  bool isOpen() const override { return flags_ & kOpen; }
  void close() override;
  double deliveryQuality() const override;
  void onSessionMoved() override;

  // Only before the first message.
  bool setOption(uint64_t type, const uint8_t* bytes, uint32_t length);
  bool associateReturn(const ReceiveFlow* flow);
  // Finds or opens a session; addresses are tried after `firstDelay`, each next one `step` later.
  void start(const SocketAddress* const* addresses, int32_t count, uint32_t firstDelay, uint32_t step);
  bool write(const uint8_t* bytes, uint32_t length, const MessageDeadlines* deadlines);
  void wantWritable();
  bool isWritable() const;

  // Called by the session: 0 nothing to write, 1 no room, 2 wrote at least one chunk.
  int writeData(uint32_t now);
  // `rest` is what follows the cumulative acknowledgement in the chunk.
  void onAck(uint8_t type, uint64_t bufferBytes, uint64_t cumulativeAck, const uint8_t* rest,
             uint32_t restLength);
  void onException(uint64_t code);
  void onFragmentLost(SendFragment* fragment);
  // Called by the endpoint for flows still looking for a session.
  void onSessionOpened(FlowSession* session, FlowSession* replaced, const ByteBuffer* peerId,
                       const SocketAddress* address);
  void onSessionFailed(FlowSession* session);
  // Work type 11.
  void notifyWritable();
  // The endpoint handed the flow to its owner: a failure to open is reported from now on.
  void setHandedToOwner() { flags_ |= kHandedToOwner; }
  // Attaches to an open session at once (a flow opened on another flow's session).
  bool attach(FlowSession* session);

  int32_t flowId() const { return flowId_; }
  // The endpoint's count of the flows it opened when it opened this one: opening flows are offered each
  // session in that order.
  uint64_t openingOrder() const { return openingOrder_; }
  void setOpeningOrder(uint64_t order) { openingOrder_ = order; }
  void* ownerContext() const { return ownerContext_; }
  int32_t priority() const { return priority_; }
  int64_t sendBufferLimit() const { return sendBufferLimit_; }
  uint64_t receiverWindow() const { return receiverWindow_; }
  uint64_t bytesInFlight() const { return inFlight_; }
  uint64_t nextSequenceNumber() const { return nextSequence_; }
  uint64_t forwardSequenceNumber() const { return forwardSequence_; }
  int32_t queuedFragments() const { return fragments_.count(); }
  int64_t queuedBytes() const { return fragments_.total(); }
  bool hasOptions() const { return options_ != nullptr; }
  bool isLingering() const { return flags_ & kLingering; }

 private:
  static constexpr uint8_t kOpen = 0x01;
  static constexpr uint8_t kHandedToOwner = 0x02;
  static constexpr uint8_t kLingering = 0x04;
  static constexpr uint8_t kExcepted = 0x08;
  static constexpr uint8_t kWantsWritable = 0x10;
  static constexpr uint8_t kWritablePosted = 0x20;

  SendFragment* fragmentAt(int32_t handle) const {
    return static_cast<SendFragment*>(fragments_.valueAt(handle));
  }
  void requestTransmission();
  bool expired(const SendFragment* fragment, uint32_t now) const;
  void abandon(SendFragment* fragment);
  bool writeFragment(SendFragment* fragment, uint32_t now);
  void removeFragment(int32_t handle, uint64_t* bytes, uint64_t* highestTransmission);
  void acknowledgeRange(uint64_t low, uint64_t high, int32_t* from, uint64_t* bytes, uint64_t* count,
                        uint64_t* highestTransmission);
  void testWritable();
  void testLinger();
  void fail();
  void dropCandidates(FlowSession* keep);
  static void retainCandidate(RefObject* object);
  static void releaseCandidate(RefObject* object);
  bool isCandidate(FlowSession* session) const { return candidates_.find(session) >= 2; }
  bool wasTried(const SocketAddress* address) const;
  void leaveSession();
  static void onProbeTimer(CallbackTimer* timer, uint32_t now, RefObject* flow);
  static void onLingerTimer(CallbackTimer* timer, uint32_t now, RefObject* flow);

  void* ownerContext_;
  int32_t flowId_ = 0;
  uint64_t openingOrder_ = 0;
  ByteBuffer* epd_ = nullptr;
  ByteBuffer* options_ = nullptr;
  // Addresses a session was sought for (without an EPD) and the sessions opening for this flow.
  HandleList tried_;
  HandleList candidates_;
  CallbackTimer* probeTimer_ = nullptr;
  CallbackTimer* lingerTimer_ = nullptr;
  uint32_t probeInterval_ = kFirstProbeMs;
  int64_t sendBufferLimit_;
  uint64_t receiverWindow_ = kInitialReceiverWindow;
  uint64_t inFlight_ = 0;
  int32_t priority_;
  uint64_t nextSequence_ = 1;
  uint64_t forwardSequence_ = 0;
  SizedHandleList fragments_;
  // The packet this flow last wrote a chunk into (its options go only into its first chunk of a packet),
  // and that chunk's sequence number.
  uint64_t lastPacket_ = 0;
  uint64_t lastChunkSequence_ = 0;
  bool anyWritten_ = false;
  uint8_t flags_ = kOpen;
};

}  // namespace rtmfp
