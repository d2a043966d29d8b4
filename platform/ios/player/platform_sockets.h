// The platform's BSD-socket layer, under every network feature that does not go through the URL stack
// (script sockets, multicast, the debugger and telemetry connections): a socket address value, a TCP socket,
// a UDP socket with broadcast and multicast, name resolution, a wake-up pipe and a wait over several
// sockets, and `SocketConnection`, a TCP connection whose connect runs on a thread of its own and whose reads
// are polled from the player's ticks. The system calls go through platform/host/net/socket_calls.h, which
// speaks Linux below and the player side's numbers above (IPv6 family 30, getaddrinfo's codes).
#pragma once

#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/platform/socket_request.h"

namespace ios {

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

class PlatformTCPSocket {
 public:
  PlatformTCPSocket();
  ~PlatformTCPSocket();
  PlatformTCPSocket(const PlatformTCPSocket&) = delete;
  PlatformTCPSocket& operator=(const PlatformTCPSocket&) = delete;

  bool isOpen() const { return fd_.load() >= 0; }
  int descriptor() const { return fd_.load(); }
  // Closes first; tries each resolved address in order and stops at the first that connects (TCP_NODELAY
  // on unless flags bit 0 is set) or when cancelled. Each attempt is a non-blocking connect that a cancel
  // interrupts; the connected socket is blocking.
  bool connect(const char* host, int port, int flags);
  bool connectToAddress(const SocketAddress& address);
  // An accepted connection.
  void adopt(int fd);
  // True when already closed, else whether close succeeded.
  bool close();
  // recv; a peer that closed answers -1 on a blocking socket and 0 on a non-blocking one.
  int receive(void* buffer, size_t size);
  int send(const void* data, size_t length);
  // SO_ERROR, -1 when it cannot be read.
  int pendingError() const;
  // 0 not open or not readable, 1 readable, -1 on error.
  int isReadable() const;
  bool setNonBlocking();
  bool blocking() const { return blocking_; }
  // Stops a connect between (and during) attempts.
  void cancel();
  bool cancelled() const { return cancelled_.load(); }
  const SocketAddress& peerAddress() const { return peer_; }
  const SocketAddress& localAddress() const { return local_; }
  std::string localAddressText() const;
  std::string peerAddressText() const;
  int localPort() const;
  int peerPort() const;

 private:
  bool connectOne(const sockaddr* address, socklen_t length, int family);
  void readLocalAddress();

  std::atomic<int> fd_{-1};
  bool blocking_ = true;
  SocketAddress peer_;
  SocketAddress local_;
  std::atomic<bool> cancelled_{false};
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::mutex closeMutex_;
};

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
  // SO_BROADCAST is set first, so that a broadcast address is taken; 0 when that fails.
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

class SocketWaitNode : public WaitNode {
 public:
  explicit SocketWaitNode(const PlatformTCPSocket* socket) : socket_(socket) {}
  bool isPipe() const override { return false; }
  int descriptor() const override { return socket_ ? socket_->descriptor() : -1; }

 private:
  const PlatformTCPSocket* socket_;
};

// A datagram socket's descriptor in a wait.
class DatagramWaitNode final : public WaitNode {
 public:
  explicit DatagramWaitNode(int fd) : fd_(fd) {}
  bool isPipe() const override { return false; }
  int descriptor() const override { return fd_; }

 private:
  int fd_;
};

// Numbers the nodes 1, 2, … and waits up to `timeoutMs` for one to be readable: the first readable node in
// list order that consumes answers its index. A time-out answers 0; an error, or a readable node that does
// not consume, answers 0 with `failed` set.
int waitForReadable(const std::vector<WaitNode*>& nodes, int timeoutMs, bool* failed);

class SocketConnection : public coreplayer::SocketRequest {
 public:
  static constexpr int32_t kConnectTimeoutMs = 15000;
  static constexpr int32_t kStopWaitMs = 2000;

  // A connection of a platform player is polled by the player's network ticks while it lives.
  explicit SocketConnection(coreplayer::CorePlayer* owner);
  // An accepted connection: adopted, non-blocking, connected.
  SocketConnection(coreplayer::CorePlayer* owner, int acceptedFd);
  // Leaves its player's polls, cancels and closes the socket and waits at most 2000 ms for the connect
  // thread; a thread still running afterwards keeps what it uses and ends on its own.
  ~SocketConnection() override;

  // A secure connection: the connect thread runs the TLS handshake (peer verified for the host the
  // connection was asked for) after the TCP connect, and reads and sends go through the TLS session. Set
  // before the connect.
  // A secure connection of content that may not use TLS (its descriptor's namespace is too old) fails after
  // the TCP connect with outcome 1, without a handshake.
  void setSecure(bool secure, bool tlsAvailable = true);
  bool secure() const;
  // The handshake's outcome in the secure-socket codes (host/net/tls_session.h): 2 until one ran.
  int32_t tlsOutcome() const;

  // Refused unless closed; state 1, then the connect thread.
  bool connect(const std::string& host, int port);
  // State 2, then the connect thread.
  bool connectToAddress(const SocketAddress& address, const std::string& host, int port);
  // Main thread: the pending state, the connect time-out, then (connected) the peer's bytes.
  void poll();
  int send(const void* data, size_t length);
  void close();

  const std::string& host() const { return host_; }
  int port() const { return port_; }
  SocketAddress address() const;
  PlatformTCPSocket& socket();
  bool connectThreadRunning() const;

 protected:
  // The content version of the owning player (the read buffer is 1024 bytes below 9, else 65536).
  virtual int32_t ownerContentVersion() const;

 private:
  struct Control;
  bool startConnect(int32_t mode);
  static void runConnect(std::shared_ptr<Control> control);

  std::shared_ptr<Control> control_;
  std::string host_;
  int port_ = -1;
  int32_t connectStart_ = 0;
  bool connectStarted_ = false;
};

}  // namespace ios
