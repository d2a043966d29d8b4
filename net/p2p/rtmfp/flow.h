// `Flow`, the base of the send and receive flows: the endpoint and session a flow belongs to, its kind, its
// owner and owner context, and a throughput and delivery-quality meter. `FlowSession` is what a flow asks of
// its session and `FlowHost` what it asks of its endpoint; the session and the endpoint implement them.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/certificate.h"
#include "net/p2p/rtmfp/flow_metadata.h"
#include "net/p2p/rtmfp/instance_delegate.h"
#include "net/p2p/rtmfp/rate_meter.h"
#include "net/p2p/rtmfp/ref_object.h"
#include "net/p2p/rtmfp/session_base.h"
#include "net/p2p/rtmfp/socket_address.h"
#include "net/p2p/rtmfp/timer.h"

namespace rtmfp {

class ReceiveFlow;
class SendFlow;
class SendFragment;

// Chunk types the flows write and read.
namespace chunk {
constexpr uint8_t kUserData = 0x10;
constexpr uint8_t kNextUserData = 0x11;
constexpr uint8_t kBufferProbe = 0x18;
constexpr uint8_t kAckBitmap = 0x50;
constexpr uint8_t kAckRanges = 0x51;
constexpr uint8_t kFlowException = 0x5e;
}  // namespace chunk

class FlowSession : public SessionBase {
 public:
  virtual bool isOpen() const = 0;
  // Opening: keying or open, so a flow may take the session in place of one that is not yet open.
  virtual bool isKeyingOrOpen() const = 0;
  // The users' count, apart from the object's own references: a session without users closes when idle.
  virtual void retainUser() = 0;
  virtual void releaseUser() = 0;

  // The flow's ID, or −1 when it could not be registered.
  virtual int32_t registerSendFlow(SendFlow* flow) = 0;
  // Each removes the entry only while it still holds that flow.
  virtual void removeSendFlow(int32_t flowId, SendFlow* flow) = 0;
  virtual void removeReceiveFlow(uint64_t flowId, ReceiveFlow* flow) = 0;
  virtual bool queueFlow(SendFlow* flow, int32_t priority) = 0;
  virtual bool addInFlight(SendFragment* fragment) = 0;
  virtual void removeInFlight(SendFragment* fragment) = 0;
  // The highest packet number among the fragments an acknowledgement removed.
  virtual void noteAcknowledged(uint64_t transmission) = 0;

  // The packet being filled: the room left for one more chunk's body, the chunk itself (with the object that
  // wrote it, so that a flow knows whether the chunk before was its own), and the packet's number.
  virtual uint32_t chunkRoom() const = 0;
  virtual bool writeChunk(uint8_t type, const uint8_t* body, uint32_t length, const void* writer) = 0;
  virtual const void* lastChunkWriter() const = 0;
  virtual uint64_t currentTransmission() const = 0;
  // Time-critical data went into the packet being filled.
  virtual void markTimeCriticalSend(uint32_t now) = 0;
  // A chunk in a packet of its own, sent now; with `armRetransmit` the session's retransmission timer runs.
  virtual bool sendSingleChunk(uint8_t type, const uint8_t* body, uint32_t length, bool armRetransmit) = 0;
  // The receive flow owes an acknowledgement now.
  virtual void scheduleAck(ReceiveFlow* flow) = 0;

  virtual uint32_t erto() const = 0;
  virtual int32_t ertoBase() const = 0;
  virtual uint32_t srtt() const = 0;
  virtual void setRetransmitLimit(uint32_t ms) = 0;
  virtual void setKeepalivePeriod(uint32_t ms) = 0;
  virtual const SocketAddress* farAddress() const = 0;
  virtual const Certificate* farCertificate() const = 0;
  virtual uint32_t nearNonce(uint8_t* buffer, uint32_t capacity) const = 0;
  virtual uint32_t farNonce(uint8_t* buffer, uint32_t capacity) const = 0;

  // For flows that look for a session: the far peer ID is this EPD's fingerprint or the far certificate
  // matches it; the address is the far one or a candidate.
  virtual bool matchesEpd(const ByteBuffer* epd) const = 0;
  virtual bool hasAddress(const SocketAddress* address) const = 0;
};

class FlowHost {
 public:
  virtual ~FlowHost() = default;
  virtual uint32_t now() = 0;
  virtual TimerList* timers() = 0;
  virtual InstanceDelegate* delegate() = 0;
  // Work type 11 (a send flow's writable notifications) and 12 (a receive flow's delivery after an order
  // change): the host calls the flow back later, never inside this call.
  virtual void postWork(int32_t type, RefObject* object) = 0;
  // The one buffer multi-fragment messages are reassembled in.
  virtual ByteBuffer* reassemblyBuffer() = 0;
  virtual FlowMetadataCodec* metadataCodec() = 0;
  virtual void removeOpeningFlow(SendFlow* flow) = 0;

  // An open session for the EPD's peer ID, or else for the first listed address that has one.
  virtual FlowSession* findSessionForPeer(const ByteBuffer* epd, const SocketAddress* const* addresses,
                                          int32_t count) = 0;
  // The session opening towards the EPD, or (null EPD) the one opening towards the address, made and set
  // opening when there is none. Borrowed.
  virtual FlowSession* openingSession(const ByteBuffer* epd, const SocketAddress* address) = 0;
  virtual void addCandidateAddress(FlowSession* session, const SocketAddress* address, uint32_t delay) = 0;
};

namespace work {
constexpr int32_t kSendFlowWritable = 11;
constexpr int32_t kReceiveFlowDelivery = 12;
}  // namespace work

class Flow : public RefObject {
 public:
  explicit Flow(FlowHost* host);

  virtual bool isOpen() const { return false; }
  virtual void close() {}
  virtual double deliveryQuality() const { return 1.0; }
  virtual void onSessionMoved() = 0;

  FlowHost* host() const { return host_; }
  FlowSession* session() const { return session_; }
  InstanceDelegate* delegate() const { return delegate_; }
  // False (and unchanged) for null.
  bool setDelegate(InstanceDelegate* delegate);
  uint64_t kind() const { return kind_; }
  void setKind(uint64_t kind) { kind_ = kind; }
  void* userData() const { return userData_; }
  void setUserData(void* data) { userData_ = data; }

  // 0 becomes 1.
  void setRateWindow(uint32_t ms) { meter_.setWindow(ms); }
  double throughput() const;
  // In [0, 1]: the share of good units in the current window blended with the last window's quality.
  double quality(uint32_t now) const;
  double quality() const;
  void recordDelivery(uint64_t bytes, uint64_t goodUnits, uint64_t badUnits, uint32_t now);
  uint64_t totalBytes() const { return totalBytes_; }

  // The session's figures; 0, false or nothing without a session.
  bool farAddress(uint8_t* buffer, uint32_t* inOutLength) const;
  const Certificate* farCertificate() const;
  uint32_t nearNonce(uint8_t* buffer, uint32_t capacity) const;
  uint32_t farNonce(uint8_t* buffer, uint32_t capacity) const;
  uint32_t sessionSrtt() const;
  int32_t sessionErtoBase() const;
  void setRetransmitLimit(uint32_t ms);
  void setKeepalivePeriod(uint32_t ms);

 protected:
  // Whether the current meter window counted delivered units.
  bool deliveredInWindow(uint32_t now) const {
    return goodUnits_ > 0 && now - meter_.windowStart() <= meter_.window();
  }

  FlowHost* host_;
  // Retained (object and user) while the flow belongs to it.
  FlowSession* session_ = nullptr;

 private:
  uint64_t kind_ = 0;
  void* userData_ = nullptr;
  InstanceDelegate* delegate_;
  RateMeter meter_;
  uint64_t goodUnits_ = 0;
  uint64_t badUnits_ = 0;
  double lastQuality_ = 1.0;
  uint64_t totalBytes_ = 0;
};

}  // namespace rtmfp
