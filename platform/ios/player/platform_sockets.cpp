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
