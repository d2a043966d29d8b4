// `ReceiveFlow`: the receiving end of one flow. Its session makes it for the first User Data chunk of a new
// flow ID and offers it to an owner. An accepted flow stores fragments, tracks which sequence numbers
// arrived, reassembles messages and delivers them in sequence order, in network order or not at all (hold),
// and advertises its free buffer in its acknowledgements; it completes when the final fragment and everything
// before it arrived. A rejected flow stores nothing but keeps acknowledging, with a flow exception report,
// so that the sender stops.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/flow.h"
#include "net/p2p/rtmfp/flow_metadata.h"
#include "net/p2p/rtmfp/handle_list.h"
#include "net/p2p/rtmfp/range_set.h"

namespace rtmfp {

class SendFlow;

class ReceiveFragment : public RefObject {
 public:
  static constexpr uint8_t kFinal = 0x01;
  static constexpr uint8_t kBegins = 0x02;
  static constexpr uint8_t kEnds = 0x04;
  static constexpr uint8_t kComplete = 0x08;
  static constexpr uint8_t kAbandoned = 0x10;

  ReceiveFragment(const uint8_t* bytes, uint32_t length, uint64_t sequenceNumber, uint8_t flags)
      : data(bytes, length), sequenceNumber(sequenceNumber), flags(flags) {}

  ByteBuffer data;
  uint64_t sequenceNumber;
  // The run of consecutive fragments of one message this one belongs to; the byte total is kept on the
  // run's first fragment.
  int32_t runFirst = -1;
  int32_t runLast = -1;
  uint64_t runBytes = 0;
  uint8_t flags;
};

// The options of a User Data chunk that carries them (flag 0x80): the flow's metadata (type 0x00), the send
// flow it answers (0x0a), and whether another type from 1 to 8191 marks the flow for rejection (higher types
// are ignored).
struct UserDataOptions {
  const uint8_t* metadata = nullptr;
  uint32_t metadataLength = 0;
  uint64_t association = 0;
  bool associated = false;
  bool reject = false;
};
// Reads the list through its end marker and moves `*at` past it; false when it is malformed.
bool readUserDataOptions(const uint8_t** at, const uint8_t* end, UserDataOptions* options);

class ReceiveFlow : public Flow {
 public:
  enum Order : int32_t { kSequence = 0, kNetwork = 1, kHold = 2 };
  static constexpr uint32_t kForgetMs = 120000;
  // The most ranges of sequence numbers a flow keeps above its cumulative acknowledgement.
  static constexpr int32_t kMaxReceivedRanges = 1024;

  // `associated` (retained) and `metadata` (owned; through the codec when `metadataOwnedByCodec`) may be
  // null. `session` is retained.
  ReceiveFlow(FlowHost* host, FlowSession* session, uint64_t flowId, SendFlow* associated,
              FlowMetadata* metadata, bool metadataOwnedByCodec);
  ~ReceiveFlow() override;

  bool isOpen() const override { return flags_ & kAccepted; }
  void close() override;
  void onSessionMoved() override;

  // The owner's `onIncomingFlow`; a flow it did not accept is rejected.
  void offer();
  bool accept(uint32_t bufferCapacity, void* ownerContext, Order order);
  bool setReceiveOrder(Order order);
  Order receiveOrder() const { return order_; }
  const FlowMetadata* metadata() const { return metadata_; }
  // The associated send flow while it is open.
  SendFlow* returnFlow() const;
  uint64_t flowId() const { return flowId_; }
  void* ownerContext() const { return ownerContext_; }
  // The owner hands an accepted flow to another of its objects.
  void setOwnerContext(void* context) { ownerContext_ = context; }
  bool isComplete() const { return flags_ & kCompleteFlag; }
  bool isRejected() const { return flags_ & kRejected; }
  uint64_t cumulativeAck() const { return cumulativeAck_; }
  int64_t bufferedBytes() const { return fragments_.total(); }
  uint32_t bufferBlocksAvailable() const;

  // Called by the session. True when the flow wants an acknowledgement sent at once.
  bool onUserData(const uint8_t* bytes, uint32_t length, uint8_t chunkFlags, uint64_t sequenceNumber,
                  uint64_t forwardSequenceNumber, uint32_t now);
  // Writes the flow's acknowledgement (and its exception report) into the packet being filled; false when
  // not even the first chunk fits.
  bool writeAck();
  void onSessionClosing();
  // Work type 12.
  void deliverAfterOrderChange();
  void setExceptionCode(uint64_t code) { exceptionCode_ = code; }

 private:
  static constexpr uint8_t kAccepted = 0x01;
  static constexpr uint8_t kRejected = 0x02;
  static constexpr uint8_t kFinalKnown = 0x04;
  static constexpr uint8_t kCompleteFlag = 0x08;
  static constexpr uint8_t kNeverAccepted = 0x10;
  static constexpr uint8_t kDataAfterRejection = 0x20;
  static constexpr uint8_t kMetadataByCodec = 0x40;

  ReceiveFragment* at(int32_t handle) const {
    return static_cast<ReceiveFragment*>(fragments_.valueAt(handle));
  }
  int32_t store(const uint8_t* bytes, uint32_t length, uint8_t chunkFlags, uint64_t sequenceNumber);
  void applyForwardSequence(uint64_t forward);
  bool deliver(int32_t justStored);
  bool deliverRun(int32_t first);
  void removeRun(int32_t first);
  void complete();
  void startExceptionReports();
  // The body of a Flow Exception Report chunk: flow ID and exception code.
  uint32_t exceptionReport(uint8_t body[20]) const;
  static void onExceptionTimer(CallbackTimer* timer, uint32_t now, RefObject* flow);
  static void onForgetTimer(CallbackTimer* timer, uint32_t now, RefObject* flow);

  uint64_t flowId_;
  FlowMetadata* metadata_;
  SendFlow* associated_;
  void* ownerContext_ = nullptr;
  uint64_t cumulativeAck_ = 0;
  uint64_t finalSequence_ = 0;
  RangeSet received_;
  SizedHandleList fragments_;
  uint32_t capacity_ = 0;
  uint32_t advertised_ = 0;
  uint64_t exceptionCode_ = 0;
  Order order_ = kSequence;
  uint8_t flags_ = kNeverAccepted;
  CallbackTimer* exceptionTimer_ = nullptr;
  CallbackTimer* forgetTimer_ = nullptr;
  bool holdsSessionUser_ = true;
};

}  // namespace rtmfp
