// `SessionBase`: what an endpoint's transmit scheduler and receive path see of the objects behind a session
// ID: the sessions and the start-up session (ID 0). `ReceivedPacket` is a packet as the endpoint decoded it
// and `PacketHeader` the header a sender stamps on the packet being built.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/ref_object.h"

namespace rtmfp {

class SessionCrypto;
class SocketAddress;

// Packet header flags.
namespace packet {
constexpr uint8_t kTimeCritical = 0x80;
constexpr uint8_t kTimeCriticalReverse = 0x40;
constexpr uint8_t kTimestamp = 0x08;
constexpr uint8_t kTimestampEcho = 0x04;
constexpr uint8_t kModeMask = 0x03;
constexpr uint8_t kModeInitiator = 1;
constexpr uint8_t kModeResponder = 2;
constexpr uint8_t kModeStartup = 3;
}  // namespace packet

// A received packet: the header fields and the chunks after them.
struct ReceivedPacket {
  uint8_t flags = 0;
  uint16_t timestamp = 0;
  uint16_t echo = 0;
  const uint8_t* chunks = nullptr;
  uint32_t length = 0;
};

// The header of a packet being built; the endpoint writes it in front of the chunks.
struct PacketHeader {
  uint8_t flags = packet::kTimestamp | packet::kModeStartup;
  uint16_t echo = 0;
};

class SessionBase : public RefObject {
 public:
  // 0 nothing sent for this interface, 1 one packet sent and nothing more, 2 one sent and more to send.
  virtual int transmit(int32_t interfaceId, int32_t priority) { return 0; }
  // The key of this session's packets; null means the endpoint's default.
  virtual SessionCrypto* packetCrypto() { return nullptr; }
  virtual PacketHeader stampHeader(bool recordSendTime) { return PacketHeader(); }
  virtual void receive(const ReceivedPacket& packet, const SocketAddress* from, int32_t interfaceId) {}
  // A datagram the session's key did not decrypt.
  virtual void holdStartupPacket(const SocketAddress* from, int32_t interfaceId, const uint8_t* bytes,
                                 uint32_t length) {}
};

}  // namespace rtmfp
