// `StartupSession`: the object behind session ID 0. It is the endpoint's stateless responder (IHello →
// RHello with a cookie of the sender's address, the cookie check of an IIKeying, the cookie change, the
// responder's keying as work) and its queue of chunks sent in a packet of their own, one a transmit
// opportunity. The initiator's side of the handshake is the session's (session_opening.cpp).
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/certificate.h"
#include "net/p2p/rtmfp/handle_list.h"
#include "net/p2p/rtmfp/session_base.h"
#include "net/p2p/rtmfp/session_crypto.h"
#include "net/p2p/rtmfp/socket_address.h"

namespace rtmfp {

class RtmfpInstance;
class Session;

namespace chunk {
constexpr uint8_t kInitiatorHello = 0x30;
constexpr uint8_t kInitiatorKeying = 0x38;
constexpr uint8_t kResponderHello = 0x70;
constexpr uint8_t kRedirect = 0x71;
}  // namespace chunk

// A handshake step posted as work (types 1 to 10); the endpoint hands it back with its type.
class KeyingJob : public RefObject {
 public:
  virtual void run(int32_t type) = 0;
};

class StartupChunk : public RefObject {
 public:
  StartupChunk(uint8_t type, const uint8_t* body, uint32_t length, Session* sender, uint32_t farSessionId,
               int32_t interfaceId, const SocketAddress* destination, bool startupMode);
  ~StartupChunk() override;

  uint8_t type;
  ByteBuffer payload;
  // Retained; null means the start-up session.
  Session* sender;
  uint32_t farSessionId;
  int32_t interfaceId;
  SocketAddress destination;
  bool startupMode;
};

// One accepted IIKeying while the responder computes its keys (work 3, 4), then the session's RIKeying
// (work 5, 6).
class ResponderKeyingJob : public KeyingJob {
 public:
  ResponderKeyingJob(RtmfpInstance* instance, uint32_t initiatorSessionId, Certificate* certificate,
                     const uint8_t* chunk, uint32_t chunkLength, const uint8_t* component,
                     uint32_t componentLength, const uint8_t* signature, uint32_t signatureLength,
                     const SocketAddress* from, int32_t interfaceId);
  ~ResponderKeyingJob() override;
  void run(int32_t type) override;

  RtmfpInstance* instance;
  uint32_t initiatorSessionId;
  // Owned until a session takes it (then null here).
  Certificate* certificate;
  ByteBuffer initiatorComponent;
  ByteBuffer chunk;
  ByteBuffer signature;
  SocketAddress from;
  int32_t interfaceId;
  Session* session = nullptr;
  // Owned until a session takes it.
  SessionCrypto* crypto = nullptr;
  ByteBuffer responderComponent;
  ByteBuffer responderKeying;
};

class StartupSession : public SessionBase {
 public:
  static constexpr uint32_t kEpochSeconds = 75;
  static constexpr uint32_t kNonceSize = 32;
  // Answers to a flood of hellos from anywhere wait here; beyond this many a new chunk is dropped (the
  // initiators retry on their own timers).
  static constexpr int32_t kMaxQueued = 1024;

  explicit StartupSession(RtmfpInstance* instance);
  ~StartupSession() override;

  // A negative interface ID queues the chunk once for every interface.
  void enqueue(uint8_t type, const uint8_t* body, uint32_t length, Session* sender, uint32_t farSessionId,
               int32_t interfaceId, const SocketAddress* destination, bool startupMode);
  bool isIdle() const { return queue_.count() == 0; }
  int32_t queued() const { return queue_.count(); }
  void clear() { queue_.clear(); }

  int transmit(int32_t interfaceId, int32_t priority) override;
  void receive(const ReceivedPacket& packet, const SocketAddress* from, int32_t interfaceId) override;

  // The responder's steps.
  bool onHello(const uint8_t* epd, uint32_t epdLength, const uint8_t* tag, uint32_t tagLength,
               const SocketAddress* from, int32_t interfaceId, bool forwarded);
  // The cookie of an address for the current epoch (offset 0) or the previous one (1): 32 + 32 bytes.
  bool makeCookie(const SocketAddress* address, uint32_t epochOffset, ByteBuffer* cookie) const;
  bool isOwnCookie(const uint8_t* cookie, uint32_t length) const;
  // Work 3 and 4.
  void computeResponderKeying(ResponderKeyingJob* job);
  void completeResponderKeying(ResponderKeyingJob* job);

 private:
  bool readChunk(uint8_t type, const uint8_t* body, uint32_t length, const SocketAddress* from,
                 int32_t interfaceId);
  bool onInitiatorKeying(const uint8_t* body, uint32_t length, const SocketAddress* from,
                         int32_t interfaceId);

  RtmfpInstance* instance_;
  HandleList queue_;
};

}  // namespace rtmfp
