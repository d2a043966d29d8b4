// Socket-address forms of `SocketAddress`. Flow information and scope identifier are carried but never
// compared or hashed: two addresses of one endpoint differ only there.
#include "net/p2p/rtmfp/socket_address.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "net/p2p/rtmfp/byte_buffer.h"

namespace rtmfp {

namespace {

constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

size_t layoutSize(int family) {
  if (family == AF_INET) return sizeof(sockaddr_in);
  if (family == AF_INET6) return sizeof(sockaddr_in6);
  return 0;
}

}  // namespace

static_assert(sizeof(sockaddr_in) == 16 && sizeof(sockaddr_in6) == 28);

SocketAddress::SocketAddress() {
  std::memset(storage_, 0, sizeof storage_);
}

int SocketAddress::family() const {
  sa_family_t f;
  std::memcpy(&f, storage_ + offsetof(sockaddr, sa_family), sizeof f);
  return f == AF_INET || f == AF_INET6 ? f : AF_UNSPEC;
}

bool SocketAddress::assignSockaddr(const sockaddr* address) {
  if (!address) return false;
  size_t size = layoutSize(address->sa_family);
  if (!size) return false;
  std::memset(storage_, 0, sizeof storage_);
  std::memcpy(storage_, address, size);
  return true;
}

void SocketAddress::assign(const SocketAddress& other) {
  if (&other != this) std::memcpy(storage_, other.storage_, sizeof storage_);
}

bool SocketAddress::copySockaddr(sockaddr* destination, size_t* length) const {
  size_t size = sockaddrLength();
  if (!size || !length) return false;
  if (destination) {
    if (*length < size) return false;
    std::memcpy(destination, storage_, size);
  }
  *length = size;
  return true;
}

size_t SocketAddress::sockaddrLength() const {
  return layoutSize(family());
}

size_t SocketAddress::addressLength() const {
  int f = family();
  return f == AF_INET ? 4 : f == AF_INET6 ? 16 : 0;
}

const uint8_t* SocketAddress::addressBytes() const {
  int f = family();
  if (f == AF_INET) return storage_ + offsetof(sockaddr_in, sin_addr);
  if (f == AF_INET6) return storage_ + offsetof(sockaddr_in6, sin6_addr);
  return nullptr;
}

// The port sits at the same place, in network order, in both layouts.
static_assert(offsetof(sockaddr_in, sin_port) == offsetof(sockaddr_in6, sin6_port));

uint16_t SocketAddress::port() const {
  if (family() == AF_UNSPEC) return 0;
  const uint8_t* p = storage_ + offsetof(sockaddr_in, sin_port);
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

bool SocketAddress::setPort(uint16_t port) {
  if (family() == AF_UNSPEC) return false;
  uint8_t* p = storage_ + offsetof(sockaddr_in, sin_port);
  p[0] = static_cast<uint8_t>(port >> 8);
  p[1] = static_cast<uint8_t>(port);
  return true;
}

bool SocketAddress::canConvertTo(int target) const {
  int f = family();
  if (f == AF_UNSPEC) return false;
  if (target == f) return true;
  if (f == AF_INET && target == AF_INET6) return true;
  return f == AF_INET6 && target == AF_INET && std::memcmp(addressBytes(), kMappedPrefix, 12) == 0;
}

bool SocketAddress::setFamily(int target, bool convert) {
  if (target == family()) return true;
  if (target != AF_INET && target != AF_INET6) return false;
  if (convert && !canConvertTo(target)) return false;
  uint8_t old[16] = {};
  size_t oldLength = addressLength();
  if (oldLength) std::memcpy(old, addressBytes(), oldLength);
  uint16_t oldPort = port();
  std::memset(storage_, 0, sizeof storage_);
  sa_family_t f = static_cast<sa_family_t>(target);
  std::memcpy(storage_ + offsetof(sockaddr, sa_family), &f, sizeof f);
  setPort(oldPort);
  if (convert && oldLength) {
    uint8_t* bytes =
        storage_ + (target == AF_INET ? offsetof(sockaddr_in, sin_addr) : offsetof(sockaddr_in6, sin6_addr));
    if (target == AF_INET) {
      std::memcpy(bytes, old + 12, 4);
    } else {
      std::memcpy(bytes, kMappedPrefix, 12);
      std::memcpy(bytes + 12, old, 4);
    }
  }
  return true;
}

bool SocketAddress::isUnicast() const {
  const uint8_t* a = addressBytes();
  const size_t n = addressLength();
  if (!a || (n != 4 && n != 16)) return false;
  bool zero = true;
  for (size_t i = 0; i < n; ++i) zero = zero && a[i] == 0;
  if (zero) return false;
  if (n == 16) return a[0] != 0xff;
  const bool broadcast = a[0] == 255 && a[1] == 255 && a[2] == 255 && a[3] == 255;
  return !broadcast && (a[0] & 0xf0) != 0xe0;
}

uint32_t SocketAddress::hash() const {
  size_t size = sockaddrLength();
  uint8_t normal[28] = {};
  if (size) {
    std::memcpy(normal + offsetof(sockaddr, sa_family), storage_ + offsetof(sockaddr, sa_family),
                sizeof(sa_family_t));
    std::memcpy(normal + offsetof(sockaddr_in, sin_port), storage_ + offsetof(sockaddr_in, sin_port), 2);
    size_t at = static_cast<size_t>(addressBytes() - storage_);
    std::memcpy(normal + at, storage_ + at, addressLength());
  }
  return ByteBuffer::hashBytes(normal, size ? size : sizeof(sockaddr_in));
}

bool SocketAddress::equals(const SocketAddress* other) const {
  if (!other) return false;
  return family() == other->family() && port() == other->port() &&
         std::memcmp(addressBytes(), other->addressBytes(), addressLength()) == 0;
}

int SocketAddress::orderCompare(const SocketAddress& other) const {
  int f = family(), g = other.family();
  if (f != g) return f < g ? -1 : 1;
  if (size_t n = addressLength()) {
    int c = std::memcmp(addressBytes(), other.addressBytes(), n);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (port() != other.port()) return port() < other.port() ? -1 : 1;
  return 0;
}

int SocketAddress::encode(uint8_t* output) const {
  int f = family();
  if (f == AF_UNSPEC) {
    std::memset(output, 0, 7);
    return 7;
  }
  size_t n = addressLength();
  output[0] = static_cast<uint8_t>((origin_ & 3) | (f == AF_INET6 ? 0x80 : 0));
  std::memcpy(output + 1, addressBytes(), n);
  std::memcpy(output + 1 + n, storage_ + offsetof(sockaddr_in, sin_port), 2);
  return static_cast<int>(n + 3);
}

int SocketAddress::decode(const uint8_t* input, const uint8_t* end) {
  if (!input || (end && input >= end)) return 0;
  bool v6 = (input[0] & 0x80) != 0;
  size_t total = v6 ? 19 : 7;
  if (end && static_cast<size_t>(end - input) < total) return 0;
  std::memset(storage_, 0, sizeof storage_);
  sa_family_t f = v6 ? AF_INET6 : AF_INET;
  std::memcpy(storage_ + offsetof(sockaddr, sa_family), &f, sizeof f);
  size_t n = addressLength();
  std::memcpy(storage_ + (v6 ? offsetof(sockaddr_in6, sin6_addr) : offsetof(sockaddr_in, sin_addr)),
              input + 1, n);
  std::memcpy(storage_ + offsetof(sockaddr_in, sin_port), input + 1 + n, 2);
  origin_ = input[0] & 3;
  return static_cast<int>(total);
}

size_t SocketAddress::toText(char* buffer, bool addressOnly) const {
  int f = family();
  if (!buffer || f == AF_UNSPEC) return 0;
  const uint8_t* a = addressBytes();
  char text[kTextSize];
  int at = 0;
  auto put = [&](const char* format, unsigned value) {
    at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), format, value);
  };
  auto putText = [&](const char* piece) {
    size_t n = std::strlen(piece);
    std::memcpy(text + at, piece, n + 1);
    at += static_cast<int>(n);
  };
  auto dotted = [&](const uint8_t* b) {
    for (int i = 0; i < 4; ++i) put(i ? ".%u" : "%u", b[i]);
  };
  if (f == AF_INET) {
    dotted(a);
  } else {
    unsigned groups[8];
    for (int i = 0; i < 8; ++i) groups[i] = static_cast<unsigned>(a[2 * i] << 8 | a[2 * i + 1]);
    int runStart = -1, runLength = 0;
    for (int i = 0; i < 8;) {
      int j = i;
      while (j < 8 && groups[j] == 0) ++j;
      if (j - i > runLength) {
        runStart = i;
        runLength = j - i;
      }
      i = j == i ? i + 1 : j;
    }
    if (runLength < 2) runStart = -1;
    bool embedsV4 = runStart == 0 && ((runLength == 5 && groups[5] == 0xFFFF) || runLength == 6);
    if (!addressOnly) putText("[");
    int last = embedsV4 ? 6 : 8;
    bool colon = false;
    for (int i = 0; i < last;) {
      if (i == runStart) {
        putText("::");
        i += runLength;
        colon = false;
        continue;
      }
      put(colon ? ":%x" : "%x", groups[i++]);
      colon = true;
    }
    if (embedsV4) {
      if (colon) putText(":");
      dotted(a + 12);
    }
    if (!addressOnly) putText("]");
  }
  if (!addressOnly) put(":%u", port());
  std::memcpy(buffer, text, static_cast<size_t>(at) + 1);
  return static_cast<size_t>(at);
}

bool SocketAddress::fromSockaddrList(const sockaddr* const* addresses, size_t count, HandleList* list) {
  if ((!addresses && count) || !list) return false;
  for (size_t i = 0; i < count; ++i) {
    if (!addresses[i]) continue;
    auto* address = new SocketAddress;
    if (address->assignSockaddr(addresses[i])) list->append(address);
    address->release();
  }
  return true;
}

}  // namespace rtmfp
