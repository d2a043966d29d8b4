// The platform's datagram layer under the peer-to-peer transport and the shell's datagram and multicast
// features: a socket address value, a non-blocking UDP socket with multicast membership, name resolution, a
// wake-up pipe and a wait over several descriptors (a poll set: the first ready entry in list order). The
// system calls go through socket_calls.h, which speaks Linux below and the player side's numbers above (IPv6
// family 30, getaddrinfo's codes).
#pragma once

#include <netdb.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host::net {

class SocketAddress {
 public:
  static constexpr size_t kStorageBytes = 128;
  // What `describe` answers: the address texts come from `socketAddressText`.
  static constexpr const char* kDescription = "VR_SDK_COCOA_TOUCH_IMPLEMENTATION_HOLE";

  const char* describe() const { return kDescription; }
  bool isValid() const { return valid_; }
  // 2 or 30 (the player side's numbers); 0 when invalid.
  int family() const;
  // A system address of at most 128 bytes; a longer one leaves the address invalid.
  bool setFromSockaddr(const void* bytes, size_t length);
  // The wildcard address of the family (2 or 30); other families leave it invalid.
  void setAny(int family);
  // Only for valid IPv4 and IPv6 addresses.
  void setPort(int port);
  int port() const;
  SocketAddress withPort(int port) const;
  // Two invalid addresses are equal, an invalid and a valid one are not; otherwise the family, address and
  // port (for IPv6 also flow information and scope).
  bool equals(const SocketAddress& other) const;
  bool equalsIgnoringPort(const SocketAddress& other) const;
  const sockaddr* sockaddrPointer() const { return reinterpret_cast<const sockaddr*>(&storage_); }
  socklen_t length() const { return length_; }
  const sockaddr_storage& storage() const { return storage_; }

 private:
  bool valid_ = false;
  sockaddr_storage storage_{};
  socklen_t length_ = 0;
};

// getaddrinfo for the host (a "[…]" host must close its bracket and is passed without the brackets) and the
// port as decimal text, stream and TCP or datagram and UDP; 0 or the player side's EAI code (EAI_FAIL for a
// malformed bracket or a null result pointer).
int resolveHost(const char* host, int port, int flags, addrinfo** result, bool tcp);
void freeAddressList(addrinfo* list);
// A descriptor of the family (the player side's number; 0 tries IPv6, then IPv4) with SIGPIPE kept away;
// -1 on failure.
int openSocket(int family, int type, int protocol);
void disableSigPipe(int fd);
// The numeric text, port and family (player side) of the descriptor's local or peer address.
bool socketAddressText(int fd, bool peer, std::string* text, int* port, int* family);
// The same of an address (a datagram's sender); false for a family other than IPv4 and IPv6.
bool socketAddressText(const sockaddr_storage& address, std::string* text, int* port, int* family);

class PlatformUDPSocket {
 public:
  ~PlatformUDPSocket() { close(); }
  bool isOpen() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  void close();
  // Non-blocking, with a 262144-byte receive buffer.
  bool open(int family);
  bool bind(const SocketAddress& address);
  bool setReuse(bool value);
  bool joinOrLeaveGroup(bool join, const SocketAddress& group);
  // Callers fall back to joinOrLeaveGroup when this answers false.
  bool joinSourceGroup(const SocketAddress& group, const SocketAddress& source);
  int receiveFrom(void* buffer, size_t size, SocketAddress* from);
  // SO_BROADCAST is cleared first; 0 when that fails.
  int sendTo(const void* data, size_t length, const SocketAddress& address);
  // The same with SO_BROADCAST set (a broadcast or all-nodes destination); 0 when that fails.
  int sendBroadcastTo(const void* data, size_t length, const SocketAddress& address);
  // An IPv6 socket that takes no IPv4 traffic (set before the bind).
  bool setIpv6Only(bool value);
  // Fixes the peer: sends go to it, and only its datagrams arrive.
  bool connect(const SocketAddress& address);
  // To the connected peer.
  int send(const void* data, size_t length);
  // Refused (0) on an open socket. IPv6: to ff02::1 at the port; IPv4: a socket of its own to
  // 255.255.255.255.
  int broadcast(const void* data, size_t length, int port, int family);
  int localPort() const;

  static constexpr int kReceiveBufferBytes = 262144;

 private:
  int family_ = 0;
  int fd_ = -1;
  bool blocking_ = true;
};

// A node of a `waitForReadable` list: a wake-up pipe or a socket.
class WaitNode {
 public:
  virtual ~WaitNode() = default;
  virtual bool isPipe() const = 0;
  virtual int descriptor() const = 0;
  virtual bool consume() { return true; }
  virtual bool signal() { return false; }
  int index = 0;
};

class WakeupPipe : public WaitNode {
 public:
  WakeupPipe();
  ~WakeupPipe() override;
  bool isPipe() const override { return true; }
  int descriptor() const override { return read_; }
  // Reads one byte.
  bool consume() override;
  // Writes one zero byte (any thread).
  bool signal() override;

 private:
  int read_ = 0;
  int write_ = 0;
};

// A node of a poll set that is a datagram socket: ready when a datagram waits. A cleared node (no socket, or
// a closed one) is never ready.
class DatagramWaitNode : public WaitNode {
 public:
  explicit DatagramWaitNode(const PlatformUDPSocket* socket = nullptr) : socket_(socket) {}
  bool isPipe() const override { return false; }
  int descriptor() const override { return socket_ ? socket_->descriptor() : -1; }
  void set(const PlatformUDPSocket* socket) { socket_ = socket; }
  void clear() { socket_ = nullptr; }

 private:
  const PlatformUDPSocket* socket_;
};

// Numbers the nodes 1, 2, … and waits up to `timeoutMs` for one to be readable: the first readable node in
// list order that consumes answers its index. A time-out answers 0; an error, or a readable node that does
// not consume, answers 0 with `failed` set.
int waitForReadable(const std::vector<WaitNode*>& nodes, int timeoutMs, bool* failed);

}  // namespace host::net
