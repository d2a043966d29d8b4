// `TurnClient`: a relayed transport address from a TURN server over UDP (STUN framing, no authentication):
// the Allocate request and its refreshes, the Send indications that carry the endpoint's packets to a peer
// through the relay, and the Data indications that bring the peer's packets back. The owner keeps the socket
// and implements `TurnClientDelegate`; everything runs on the endpoint's thread, on its timer list.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/ref_object.h"
#include "net/p2p/rtmfp/socket_address.h"
#include "net/p2p/rtmfp/timer.h"

namespace rtmfp {

class RtmfpInstance;
class TurnClient;

class TurnClientDelegate {
 public:
  virtual ~TurnClientDelegate() = default;
  virtual void allocated(TurnClient* client, void* context) = 0;
  // No success answer came within the give-up time; the owner may start again with another server.
  virtual void allocationFailed(TurnClient* client, void* context) = 0;
  // A datagram for the endpoint: a peer's packet out of a Data indication, or one that is not STUN.
  virtual void received(TurnClient* client, void* context, const uint8_t* data, uint32_t length,
                        const SocketAddress* source) = 0;
  virtual void sendToServer(TurnClient* client, void* context, const uint8_t* data, uint32_t length,
                            const SocketAddress* server) = 0;
};

class TurnClient : public RefObject {
 public:
  static constexpr uint32_t kMagicCookie = 0x2112A442;
  static constexpr uint32_t kHeaderSize = 20;
  static constexpr uint32_t kMaxSoftware = 1024;
  static constexpr uint32_t kMaxPayload = 0xFFFC;
  static constexpr uint32_t kRequestPeriodMs = 5000;
  static constexpr uint32_t kGiveUpMs = 39000;
  static constexpr uint32_t kMaxLifetimeSeconds = 3600;

  // Message and attribute types.
  static constexpr uint16_t kAllocate = 0x0003;
  static constexpr uint16_t kRefresh = 0x0004;
  static constexpr uint16_t kSendIndication = 0x0016;
  static constexpr uint16_t kDataIndication = 0x0017;
  static constexpr uint16_t kAllocateSuccess = 0x0103;
  static constexpr uint16_t kRefreshSuccess = 0x0104;
  static constexpr uint16_t kErrorCode = 0x0009;
  static constexpr uint16_t kLifetime = 0x000D;
  static constexpr uint16_t kXorPeerAddress = 0x0012;
  static constexpr uint16_t kData = 0x0013;
  static constexpr uint16_t kXorRelayedAddress = 0x0016;
  static constexpr uint16_t kRequestedAddressFamily = 0x0017;
  static constexpr uint16_t kRequestedTransport = 0x0019;
  static constexpr uint16_t kSoftware = 0x8022;

  // Both are required (the process aborts without them); the instance gives the timers and the random
  // start of the transaction counter.
  TurnClient(RtmfpInstance* instance, TurnClientDelegate* delegate, void* context);
  ~TurnClient() override;

  // A null text removes the SOFTWARE attribute; more than kMaxSoftware bytes are refused and leave none.
  bool setSoftware(const char* text);
  // Asks the server for an allocation of the family (AF_INET or AF_INET6), every kRequestPeriodMs until
  // answered; a current allocation is released first.
  bool start(const SocketAddress* server, int family);
  // Releases the allocation; the client is closed for good.
  void stop();
  bool isAllocated() const { return allocated_; }
  bool isClosed() const { return closed_; }
  // A copy of the relayed address while one is held.
  bool relayedAddress(SocketAddress* output) const;
  // Wraps the packet in a Send indication to the peer; false without an allocation or for a packet that does
  // not fit.
  bool sendTo(const uint8_t* data, uint32_t length, const SocketAddress* peer);
  // Every datagram of the relay socket, from whatever source.
  void onDatagram(const uint8_t* data, uint32_t length, const SocketAddress* source);

 private:
  static void onRequestTimer(CallbackTimer* timer, uint32_t now, RefObject* client);
  static void onGiveUpTimer(CallbackTimer* timer, uint32_t now, RefObject* client);
  void sendRequest();
  void giveUp();
  // Cancels both timers and drops the relayed address; with `tellServer` an allocation is released at the
  // server too (Refresh with LIFETIME 0).
  void releaseAllocation(bool tellServer);
  // The header with a new transaction identifier; the attributes follow.
  void beginMessage(uint16_t type);
  bool appendAttribute(uint16_t type, const uint8_t* value, uint32_t length);
  bool appendXorAddress(uint16_t type, const SocketAddress* address);
  // Sets the length field and hands the message to the server.
  bool finishAndSend();
  bool sentTransaction(const uint8_t* id) const;
  void onSuccess(uint16_t type, const SocketAddress* relayed, bool hasLifetime, uint32_t lifetime);

  RtmfpInstance* instance_;
  TurnClientDelegate* delegate_;
  void* context_;
  int requestedFamily_;
  SocketAddress* serverAddress_ = nullptr;
  SocketAddress* relayedAddress_ = nullptr;
  CallbackTimer* requestTimer_ = nullptr;
  CallbackTimer* giveUpTimer_ = nullptr;
  uint64_t firstTransaction_ = 0;
  uint64_t transactionCounter_ = 0;
  ByteBuffer* software_ = nullptr;
  // The message being built.
  ByteBuffer* message_;
  bool closed_ = false;
  bool allocated_ = false;
};

}  // namespace rtmfp
