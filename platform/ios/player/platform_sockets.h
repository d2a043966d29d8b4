// The platform's BSD-socket layer, under every network feature that does not go through the URL stack
// (script sockets, multicast, the debugger and telemetry connections): the TCP socket and `SocketConnection`,
// a TCP connection whose connect runs on a thread of its own and whose reads are polled from the player's
// ticks. The socket address value, the UDP socket, name resolution, the wake-up pipe and the wait over
// several sockets are the host platform layer's (platform/host/net/datagram_socket.h). The system calls go
// through platform/host/net/socket_calls.h, which speaks Linux below and the player side's numbers above
// (IPv6 family 30, getaddrinfo's codes).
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
#include "platform/host/net/datagram_socket.h"

namespace ios {

// The datagram socket, the addresses, resolution and the wait live in the host platform layer; the shell
// uses them under its own names.
using host::net::disableSigPipe;
using host::net::freeAddressList;
using host::net::openSocket;
using host::net::PlatformUDPSocket;
using host::net::resolveHost;
using host::net::SocketAddress;
using host::net::socketAddressText;
using host::net::waitForReadable;
using host::net::WaitNode;
using host::net::WakeupPipe;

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

class SocketWaitNode : public WaitNode {
 public:
  explicit SocketWaitNode(const PlatformTCPSocket* socket) : socket_(socket) {}
  bool isPipe() const override { return false; }
  int descriptor() const override { return socket_ ? socket_->descriptor() : -1; }

 private:
  const PlatformTCPSocket* socket_;
};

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
