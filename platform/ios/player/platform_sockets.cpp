#include "platform/ios/player/platform_sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/host/net/socket_calls.h"
#include "platform/host/net/tls_session.h"
#include "platform/host/time_base.h"
#include "platform/ios/player/ct_player.h"
#include "player/core/player/core_player.h"

namespace ios {

namespace {

using host::net::socketCalls;

constexpr int kAttemptTimeoutMs = 15000;

bool setBlockingMode(int fd, bool blocking) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  return fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

}  // namespace

// ---- addresses

int SocketAddress::family() const {
  return valid_ ? host::net::playerFamily(storage_.ss_family) : 0;
}

bool SocketAddress::setFromSockaddr(const void* bytes, size_t length) {
  valid_ = false;
  if (!bytes || length > kStorageBytes || length > sizeof storage_) return false;
  storage_ = {};
  std::memcpy(&storage_, bytes, length);
  length_ = static_cast<socklen_t>(length);
  valid_ = true;
  return true;
}

void SocketAddress::setAny(int family) {
  valid_ = false;
  storage_ = {};
  if (family == host::net::kPlayerFamilyInet6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&storage_);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_any;
    length_ = sizeof(sockaddr_in6);
    valid_ = true;
  } else if (family == host::net::kPlayerFamilyInet) {
    auto* a = reinterpret_cast<sockaddr_in*>(&storage_);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_ANY);
    length_ = sizeof(sockaddr_in);
    valid_ = true;
  }
}

void SocketAddress::setPort(int port) {
  if (!valid_) return;
  if (storage_.ss_family == AF_INET)
    reinterpret_cast<sockaddr_in*>(&storage_)->sin_port = htons(static_cast<uint16_t>(port));
  else if (storage_.ss_family == AF_INET6)
    reinterpret_cast<sockaddr_in6*>(&storage_)->sin6_port = htons(static_cast<uint16_t>(port));
}

int SocketAddress::port() const {
  if (!valid_) return 0;
  if (storage_.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage_)->sin_port);
  if (storage_.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_port);
  return 0;
}

SocketAddress SocketAddress::withPort(int port) const {
  SocketAddress copy = *this;
  copy.setPort(port);
  return copy;
}

bool SocketAddress::equals(const SocketAddress& other) const {
  if (!valid_ || !other.valid_) return valid_ == other.valid_;
  if (storage_.ss_family != other.storage_.ss_family) return false;
  if (storage_.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&storage_);
    const auto* b = reinterpret_cast<const sockaddr_in*>(&other.storage_);
    return a->sin_addr.s_addr == b->sin_addr.s_addr && a->sin_port == b->sin_port;
  }
  if (storage_.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&storage_);
    const auto* b = reinterpret_cast<const sockaddr_in6*>(&other.storage_);
    return std::memcmp(&a->sin6_addr, &b->sin6_addr, sizeof a->sin6_addr) == 0 &&
           a->sin6_port == b->sin6_port && a->sin6_flowinfo == b->sin6_flowinfo &&
           a->sin6_scope_id == b->sin6_scope_id;
  }
  return length_ == other.length_ && std::memcmp(&storage_, &other.storage_, length_) == 0;
}

bool SocketAddress::equalsIgnoringPort(const SocketAddress& other) const {
  return withPort(0).equals(other.withPort(0));
}

// ---- support operations

int resolveHost(const char* host, int port, int flags, addrinfo** result, bool tcp) {
  if (!result) return host::net::kPlayerEaiFail;
  *result = nullptr;
  std::string name = host ? host : "";
  if (!name.empty() && name.front() == '[') {
    if (name.back() != ']' || name.size() < 2) return host::net::kPlayerEaiFail;
    name = name.substr(1, name.size() - 2);
  }
  addrinfo hints{};
  hints.ai_flags = flags;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = tcp ? SOCK_STREAM : SOCK_DGRAM;
  hints.ai_protocol = tcp ? IPPROTO_TCP : IPPROTO_UDP;
  const std::string service = std::to_string(port);
  return host::net::playerAddrInfoError(
      socketCalls()->getaddrinfo(host ? name.c_str() : nullptr, service.c_str(), &hints, result));
}

void freeAddressList(addrinfo* list) {
  if (list) socketCalls()->freeaddrinfo(list);
}

void disableSigPipe(int) {
  // Linux has no per-socket option: every send carries MSG_NOSIGNAL and SIGPIPE is ignored process-wide.
  host::net::ignoreSigPipe();
}

int openSocket(int family, int type, int protocol) {
  int fd = -1;
  if (family == host::net::kPlayerFamilyUnspecified) {
    fd = socketCalls()->socket(AF_INET6, type, protocol);
    if (fd < 0) fd = socketCalls()->socket(AF_INET, type, protocol);
  } else {
    fd = socketCalls()->socket(host::net::systemFamily(family), type, protocol);
  }
  if (fd >= 0) disableSigPipe(fd);
  return fd;
}

bool socketAddressText(int fd, bool peer, std::string* text, int* port, int* family) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int r = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                     : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return r == 0 && socketAddressText(address, text, port, family);
}

bool socketAddressText(const sockaddr_storage& address, std::string* text, int* port, int* family) {
  char buffer[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &a->sin_addr, buffer, sizeof buffer);
    if (port) *port = ntohs(a->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &a->sin6_addr, buffer, sizeof buffer);
    if (port) *port = ntohs(a->sin6_port);
  } else {
    return false;
  }
  if (text) *text = buffer;
  if (family) *family = host::net::playerFamily(address.ss_family);
  return true;
}

// ---- TCP

PlatformTCPSocket::PlatformTCPSocket() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead_ = ends[0];
    wakeWrite_ = ends[1];
  }
}

PlatformTCPSocket::~PlatformTCPSocket() {
  close();
  if (wakeRead_ >= 0) ::close(wakeRead_);
  if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

void PlatformTCPSocket::cancel() {
  cancelled_.store(true);
  if (wakeWrite_ >= 0) {
    const char byte = 0;
    (void)!::write(wakeWrite_, &byte, 1);
  }
}

bool PlatformTCPSocket::connectOne(const sockaddr* address, socklen_t length, int family) {
  const int fd = openSocket(host::net::playerFamily(family), SOCK_STREAM, IPPROTO_TCP);
  if (fd < 0) return false;
  fd_.store(fd);
  bool connected = false;
  if (setBlockingMode(fd, false)) {
    if (socketCalls()->connect(fd, address, length) == 0) {
      connected = true;
    } else if (errno == EINPROGRESS) {
      pollfd waits[2] = {{fd, POLLOUT, 0}, {wakeRead_, POLLIN, 0}};
      int r;
      do {
        r = ::poll(waits, wakeRead_ >= 0 ? 2 : 1, kAttemptTimeoutMs);
      } while (r < 0 && errno == EINTR);
      if (r > 0 && (waits[0].revents & (POLLOUT | POLLERR | POLLHUP)) && !cancelled_.load()) {
        int error = 0;
        socklen_t size = sizeof error;
        connected = socketCalls()->getOption(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
      }
    }
  }
  if (connected && setBlockingMode(fd, true)) return true;
  close();
  return false;
}

void PlatformTCPSocket::readLocalAddress() {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd_.load(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
    local_.setFromSockaddr(&address, length);
}

bool PlatformTCPSocket::connect(const char* host, int port, int flags) {
  close();
  addrinfo* list = nullptr;
  if (resolveHost(host, port, 0, &list, true) != 0) return false;
  bool connected = false;
  for (const addrinfo* entry = list; entry && !cancelled_.load(); entry = entry->ai_next) {
    if (!connectOne(entry->ai_addr, entry->ai_addrlen, entry->ai_family)) continue;
    if (!(flags & 1)) {
      const int on = 1;
      socketCalls()->setOption(fd_.load(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    readLocalAddress();
    peer_.setFromSockaddr(entry->ai_addr, entry->ai_addrlen);
    blocking_ = true;
    connected = true;
    break;
  }
  freeAddressList(list);
  return connected;
}

bool PlatformTCPSocket::connectToAddress(const SocketAddress& address) {
  close();
  if (!address.isValid() ||
      !connectOne(address.sockaddrPointer(), address.length(), address.storage().ss_family))
    return false;
  readLocalAddress();
  peer_ = address;
  blocking_ = true;
  return true;
}

void PlatformTCPSocket::adopt(int fd) {
  fd_.store(fd);
  disableSigPipe(fd);
  readLocalAddress();
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    peer_.setFromSockaddr(&address, length);
}

bool PlatformTCPSocket::close() {
  std::lock_guard<std::mutex> hold(closeMutex_);
  const int fd = fd_.exchange(-1);
  if (fd < 0) return true;
  socketCalls()->shutdown(fd, SHUT_RDWR);
  return socketCalls()->close(fd) == 0;
}

int PlatformTCPSocket::receive(void* buffer, size_t size) {
  const ssize_t n = socketCalls()->recv(fd_.load(), buffer, size);
  if (n == 0) return blocking_ ? -1 : 0;
  return static_cast<int>(n);
}

int PlatformTCPSocket::send(const void* data, size_t length) {
  return static_cast<int>(socketCalls()->send(fd_.load(), data, length));
}

int PlatformTCPSocket::pendingError() const {
  int error = 0;
  socklen_t size = sizeof error;
  if (socketCalls()->getOption(fd_.load(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return -1;
  return error;
}

int PlatformTCPSocket::isReadable() const {
  const int fd = fd_.load();
  if (fd < 0) return 0;
  pollfd wait{fd, POLLIN, 0};
  const int r = ::poll(&wait, 1, 0);
  if (r < 0) return -1;
  return r > 0 && (wait.revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
}

bool PlatformTCPSocket::setNonBlocking() {
  int on = 1;
  if (ioctl(fd_.load(), FIONBIO, &on) != 0) return false;
  blocking_ = false;
  return true;
}

std::string PlatformTCPSocket::localAddressText() const {
  std::string text;
  socketAddressText(fd_.load(), false, &text, nullptr, nullptr);
  return text;
}

std::string PlatformTCPSocket::peerAddressText() const {
  std::string text;
  socketAddressText(fd_.load(), true, &text, nullptr, nullptr);
  return text;
}

int PlatformTCPSocket::localPort() const {
  int port = 0;
  socketAddressText(fd_.load(), false, nullptr, &port, nullptr);
  return port;
}

int PlatformTCPSocket::peerPort() const {
  int port = 0;
  socketAddressText(fd_.load(), true, nullptr, &port, nullptr);
  return port;
}

// ---- UDP

void PlatformUDPSocket::close() {
  if (fd_ < 0) return;
  socketCalls()->shutdown(fd_, SHUT_RDWR);
  socketCalls()->close(fd_);
  fd_ = -1;
}

bool PlatformUDPSocket::open(int family) {
  family_ = family;
  if (fd_ < 0) {
    fd_ = openSocket(family, SOCK_DGRAM, IPPROTO_UDP);
    if (fd_ < 0) return false;
  }
  blocking_ = false;
  setBlockingMode(fd_, false);
  const int size = kReceiveBufferBytes;
  socketCalls()->setOption(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  return true;
}

bool PlatformUDPSocket::bind(const SocketAddress& address) {
  return fd_ >= 0 && address.isValid() &&
         socketCalls()->bind(fd_, address.sockaddrPointer(), address.length()) == 0;
}

bool PlatformUDPSocket::setReuse(bool value) {
  if (fd_ < 0) return false;
  const int on = value ? 1 : 0;
  return socketCalls()->setOption(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
         socketCalls()->setOption(fd_, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0;
}

bool PlatformUDPSocket::joinOrLeaveGroup(bool join, const SocketAddress& group) {
  if (fd_ < 0 || !group.isValid() || group.family() != family_) return false;
  if (group.storage().ss_family == AF_INET6) {
    ipv6_mreq request{};
    request.ipv6mr_multiaddr = reinterpret_cast<const sockaddr_in6*>(&group.storage())->sin6_addr;
    request.ipv6mr_interface = 0;
    return socketCalls()->setOption(fd_, IPPROTO_IPV6, join ? IPV6_JOIN_GROUP : IPV6_LEAVE_GROUP, &request,
                                    sizeof request) == 0;
  }
  ip_mreq request{};
  request.imr_multiaddr = reinterpret_cast<const sockaddr_in*>(&group.storage())->sin_addr;
  request.imr_interface.s_addr = htonl(INADDR_ANY);
  return socketCalls()->setOption(fd_, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &request,
                                  sizeof request) == 0;
}

bool PlatformUDPSocket::joinSourceGroup(const SocketAddress& group, const SocketAddress& source) {
  if (fd_ < 0 || !group.isValid() || !source.isValid() || source.family() != group.family()) return false;
  const int level = group.storage().ss_family == AF_INET6 ? IPPROTO_IPV6 : IPPROTO_IP;
  return host::net::joinSourceGroup(fd_, level, group.storage(), source.storage()) == 0;
}

int PlatformUDPSocket::receiveFrom(void* buffer, size_t size, SocketAddress* from) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const ssize_t n =
      socketCalls()->recvFrom(fd_, buffer, size, reinterpret_cast<sockaddr*>(&address), &length);
  if (n > 0 && from) from->setFromSockaddr(&address, length);
  if (n == 0) return blocking_ ? -1 : 0;
  return static_cast<int>(n);
}

int PlatformUDPSocket::sendTo(const void* data, size_t length, const SocketAddress& address) {
  const int off = 0;
  if (socketCalls()->setOption(fd_, SOL_SOCKET, SO_BROADCAST, &off, sizeof off) != 0) return 0;
  return static_cast<int>(
      socketCalls()->sendTo(fd_, data, length, address.sockaddrPointer(), address.length()));
}

int PlatformUDPSocket::sendBroadcastTo(const void* data, size_t length, const SocketAddress& address) {
  const int on = 1;
  if (socketCalls()->setOption(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) return 0;
  return static_cast<int>(
      socketCalls()->sendTo(fd_, data, length, address.sockaddrPointer(), address.length()));
}

bool PlatformUDPSocket::setIpv6Only(bool value) {
  const int on = value ? 1 : 0;
  return fd_ >= 0 && socketCalls()->setOption(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) == 0;
}

bool PlatformUDPSocket::connect(const SocketAddress& address) {
  return fd_ >= 0 && address.isValid() &&
         socketCalls()->connect(fd_, address.sockaddrPointer(), address.length()) == 0;
}

int PlatformUDPSocket::send(const void* data, size_t length) {
  return fd_ < 0 ? -1 : static_cast<int>(socketCalls()->send(fd_, data, length));
}

int PlatformUDPSocket::broadcast(const void* data, size_t length, int port, int family) {
  if (fd_ >= 0) return 0;
  const int on = 1;
  if (family == host::net::kPlayerFamilyInet6) {
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (socketCalls()->getaddrinfo("ff02::1", service.c_str(), &hints, &list) != 0) return 0;
    int sent = 0;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
      close();
      if (!open(family)) continue;
      socketCalls()->setOption(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
      const ssize_t n = socketCalls()->sendTo(fd_, data, length, entry->ai_addr, entry->ai_addrlen);
      if (n > 0) {
        sent = static_cast<int>(n);
        break;
      }
    }
    freeAddressList(list);
    close();
    return sent;
  }
  const int fd = openSocket(host::net::kPlayerFamilyInet, SOCK_DGRAM, IPPROTO_UDP);
  if (fd < 0) return 0;
  socketCalls()->setOption(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  const ssize_t n =
      socketCalls()->sendTo(fd, data, length, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  socketCalls()->close(fd);
  return static_cast<int>(n);
}

int PlatformUDPSocket::localPort() const {
  int port = 0;
  socketAddressText(fd_, false, nullptr, &port, nullptr);
  return port;
}

// ---- the wake-up pipe and the wait

WakeupPipe::WakeupPipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) == 0) {
    read_ = ends[0];
    write_ = ends[1];
  }
}

WakeupPipe::~WakeupPipe() {
  if (read_) ::close(read_);
  if (write_) ::close(write_);
}

bool WakeupPipe::consume() {
  char byte;
  return read_ && ::read(read_, &byte, 1) == 1;
}

bool WakeupPipe::signal() {
  const char byte = 0;
  return write_ && ::write(write_, &byte, 1) == 1;
}

int waitForReadable(const std::vector<WaitNode*>& nodes, int timeoutMs, bool* failed) {
  *failed = false;
  std::vector<pollfd> waits;
  int index = 0;
  for (WaitNode* node : nodes) {
    node->index = ++index;
    // poll takes any descriptor; a negative one is skipped as select would.
    waits.push_back({node->descriptor() >= 0 ? node->descriptor() : -1, POLLIN, 0});
  }
  int r;
  do {
    r = ::poll(waits.data(), waits.size(), timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    *failed = true;
    return 0;
  }
  if (r == 0) return 0;
  for (size_t i = 0; i < nodes.size(); i++) {
    if (!(waits[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    if (nodes[i]->consume()) return nodes[i]->index;
    break;
  }
  *failed = true;
  return 0;
}

// ---- the connection

// What the connect thread uses, kept alive by the thread while it runs.
struct SocketConnection::Control {
  PlatformTCPSocket socket;
  std::atomic<int32_t> pendingState{-1};
  std::atomic<bool> running{false};
  std::mutex mutex;
  std::condition_variable finished;
  int32_t mode = 0;
  std::string host;
  int port = -1;
  SocketAddress address;  // guarded by mutex
  // A secure connection's session: made by the connect thread before it posts its result, used only by the
  // main thread after it took that result.
  bool secure = false;
  bool tlsAvailable = true;
  std::unique_ptr<host::net::TlsSession> session;
  std::atomic<int32_t> tlsOutcome{host::net::kTlsNoConnection};
};

SocketConnection::SocketConnection(coreplayer::CorePlayer* owner)
    : coreplayer::SocketRequest(owner), control_(std::make_shared<Control>()) {
  if (auto* player = dynamic_cast<CTPlayer*>(owner)) player->addSocket(this);
}

SocketConnection::SocketConnection(coreplayer::CorePlayer* owner, int acceptedFd)
    : coreplayer::SocketRequest(owner, kConnected), control_(std::make_shared<Control>()) {
  control_->socket.adopt(acceptedFd);
  control_->socket.setNonBlocking();
  if (auto* player = dynamic_cast<CTPlayer*>(owner)) player->addSocket(this);
}

SocketConnection::~SocketConnection() {
  if (auto* player = dynamic_cast<CTPlayer*>(owner())) player->removeSocket(this);
  control_->socket.cancel();
  bool stopped;
  {
    std::unique_lock<std::mutex> hold(control_->mutex);
    stopped = control_->finished.wait_for(hold, std::chrono::milliseconds(kStopWaitMs),
                                          [this] { return !control_->running.load(); });
  }
  // A thread still running keeps the socket (the control block closes it after the thread's last use).
  if (stopped) control_->socket.close();
}

bool SocketConnection::startConnect(int32_t mode) {
  control_->mode = mode;
  control_->host = host_;
  control_->port = port_;
  control_->pendingState.store(-1);
  setConnectFinished(false);
  control_->running.store(true);
  std::thread(runConnect, control_).detach();
  return true;
}

void SocketConnection::runConnect(std::shared_ptr<Control> control) {
  bool ok;
  if (control->mode == 1) {
    SocketAddress address;
    {
      std::lock_guard<std::mutex> hold(control->mutex);
      address = control->address;
    }
    ok = control->socket.connectToAddress(address);
  } else {
    ok = control->socket.connect(control->host.c_str(), control->port, 0);
    if (ok) {
      std::lock_guard<std::mutex> hold(control->mutex);
      control->address = control->socket.peerAddress();
    }
  }
  if (ok && control->secure && !control->tlsAvailable) {
    control->tlsOutcome.store(host::net::kTlsNotAvailable);
    ok = false;
  } else if (ok && control->secure && !control->socket.cancelled()) {
    // The handshake waits for the peer on this thread, within the connect's own limit.
    std::string error;
    int32_t outcome = host::net::kTlsHandshakeFailed;
    control->session = host::net::TlsSession::connect(control->socket.descriptor(), control->host,
                                                      kConnectTimeoutMs, &error, &outcome);
    control->tlsOutcome.store(control->session ? host::net::kTlsOk : outcome);
    ok = control->session != nullptr;
  }
  int32_t state = 0;
  if (ok && !control->socket.cancelled()) state = control->socket.setNonBlocking() ? kConnected : 0;
  control->pendingState.store(state);
  {
    std::lock_guard<std::mutex> hold(control->mutex);
    control->running.store(false);
  }
  control->finished.notify_all();
}

void SocketConnection::setSecure(bool secure, bool tlsAvailable) {
  control_->secure = secure;
  control_->tlsAvailable = tlsAvailable;
}

bool SocketConnection::secure() const {
  return control_->secure;
}

int32_t SocketConnection::tlsOutcome() const {
  return control_->tlsOutcome.load();
}

bool SocketConnection::connect(const std::string& host, int port) {
  if (state() != kClosed) return false;
  host_ = host;
  port_ = port;
  connectStart_ = host::getElapsedMilliseconds();
  connectStarted_ = true;
  reportState(kConnectingByName);
  return startConnect(0);
}

bool SocketConnection::connectToAddress(const SocketAddress& address, const std::string& host, int port) {
  host_ = host;
  port_ = port;
  {
    std::lock_guard<std::mutex> hold(control_->mutex);
    control_->address = address;
  }
  connectStart_ = host::getElapsedMilliseconds();
  connectStarted_ = true;
  reportState(kConnectingToAddress);
  return startConnect(1);
}

SocketAddress SocketConnection::address() const {
  std::lock_guard<std::mutex> hold(control_->mutex);
  return control_->address;
}

PlatformTCPSocket& SocketConnection::socket() {
  return control_->socket;
}

bool SocketConnection::connectThreadRunning() const {
  return control_->running.load();
}

int32_t SocketConnection::ownerContentVersion() const {
  if (contentVersion > 0) return contentVersion;
  return owner() ? owner()->contentVersion() : 9;
}

void SocketConnection::poll() {
  const int32_t pending = control_->pendingState.exchange(-1);
  // A connect that already timed out is not reported closed a second time.
  if (pending >= 0 && !(pending == kClosed && state() == kClosed)) {
    setConnectFinished(true);
    if (pending == kConnected && state() == kConnectingByName) reportState(kConnectingToAddress);
    reportState(pending);
  }
  const int32_t current = state();
  if (current == kConnectingByName || current == kConnectingToAddress) {
    // Milliseconds wrap below 2^31: the difference is taken in that range.
    const int32_t waited = static_cast<int32_t>(
        (uint32_t(host::getElapsedMilliseconds()) - uint32_t(connectStart_)) & 0x7FFFFFFF);
    if (control_->running.load() && connectStarted_ && waited > kConnectTimeoutMs) {
      control_->socket.cancel();
      reportState(kClosed);
    }
    return;
  }
  if (current != kConnected) return;
  PlatformTCPSocket& socket = control_->socket;
  if (socket.pendingError() < 0) {
    socket.close();
    reportState(kClosed);
    return;
  }
  flushPendingOutput();
  host::net::TlsSession* session = control_->session.get();
  // Decrypted bytes already held by the session are readable whatever the socket says.
  const int readable = session && session->pending() > 0 ? 1 : socket.isReadable();
  if (readable == 0) return;
  if (readable < 0) {
    reportData(true, nullptr, 0);
    return;
  }
  // A secure connection always reads up to 65536 bytes.
  std::vector<uint8_t> buffer(!session && ownerContentVersion() < 9 ? 1024 : 65536);
  int n;
  if (session) {
    n = session->read(buffer.data(), buffer.size());
    // Half a record: the session keeps it for the next poll, and nothing waits for the rest here.
    if (n == host::net::TlsSession::kWouldBlock) return;
  } else {
    n = socket.receive(buffer.data(), buffer.size());
  }
  if (n < 1) {
    socket.close();
    reportState(kClosed);
    return;
  }
  reportData(false, buffer.data(), static_cast<size_t>(n));
}

int SocketConnection::send(const void* data, size_t length) {
  // The connect thread owns the session until its result was taken (state 3).
  if (control_->secure) {
    host::net::TlsSession* session = state() == kConnected ? control_->session.get() : nullptr;
    if (!session) return -1;
    // A peer that stops reading fills the socket: nothing is taken now, and the rest stays queued.
    const int n = session->write(data, length);
    return n == host::net::TlsSession::kWouldBlock ? 0 : n;
  }
  return control_->socket.send(data, length);
}

void SocketConnection::close() {
  if (control_->secure && state() == kConnected && control_->session) control_->session->shutdown();
  control_->socket.close();
}

}  // namespace ios
