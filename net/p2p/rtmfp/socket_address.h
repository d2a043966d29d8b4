// `SocketAddress`: an IPv4 or IPv6 endpoint in this platform's socket-address layout (`sockaddr_in`, 16
// bytes, or `sockaddr_in6`, 28 bytes), with the RFC 7016 address encoding (flags byte with the origin,
// address, port), the text form, the hash of hashed keys and the IPv4 ↔ IPv4-mapped IPv6 conversion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/p2p/rtmfp/handle_list.h"
#include "net/p2p/rtmfp/ref_object.h"

struct sockaddr;

namespace rtmfp {

class SocketAddress : public RefObject {
 public:
  // Room for the longest text: "[" + 39 + "]:" + 5 digits + NUL.
  static constexpr size_t kTextSize = 48;

  SocketAddress();

  bool assignSockaddr(const sockaddr* address);
  void assign(const SocketAddress& other);
  // `length` in: the room at `destination`; out: the size of the socket address. A null destination only
  // reports the size.
  bool copySockaddr(sockaddr* destination, size_t* length) const;

  int family() const;
  size_t sockaddrLength() const;
  size_t addressLength() const;
  const uint8_t* addressBytes() const;
  uint16_t port() const;
  bool setPort(uint16_t port);
  int32_t origin() const { return origin_; }
  void setOrigin(int32_t origin) { origin_ = origin & 3; }

  bool canConvertTo(int family) const;
  bool setFamily(int family, bool convert);

  // Neither unspecified, broadcast nor multicast: an address one may send a handshake to.
  bool isUnicast() const;

  uint32_t hash() const;
  bool equals(const SocketAddress* other) const;
  // For optional addresses: two absent ones are equal too.
  static bool sameOptional(const SocketAddress* a, const SocketAddress* b) { return a ? a->equals(b) : !b; }
  // Total order for keyed sets: family, address bytes, then port.
  int orderCompare(const SocketAddress& other) const;

  // 7 or 19 bytes written (7 zero bytes for an unknown family).
  int encode(uint8_t* output) const;
  // Bytes consumed (7 or 19), 0 when fewer are left before `end`.
  int decode(const uint8_t* input, const uint8_t* end);
  // Text length; `buffer` has room for kTextSize characters.
  size_t toText(char* buffer, bool addressOnly) const;

  // Appends to `list` (which should retain its values) an address for each of the `count` platform socket
  // addresses of a known family (null entries skipped); false for a null array with a non-zero count.
  static bool fromSockaddrList(const sockaddr* const* addresses, size_t count, HandleList* list);

 private:
  // Large enough and aligned for either layout.
  alignas(8) uint8_t storage_[28];
  int32_t origin_ = 0;
};

}  // namespace rtmfp
