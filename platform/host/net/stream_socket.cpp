// The client stream socket over POSIX sockets.
#include "platform/host/net/stream_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/net/tls_session.h"

namespace host::net {

namespace {

// A non-blocking connect to one address, waited for up to timeoutMs; the descriptor or -1.
int connectOne(const addrinfo* a, int timeoutMs) {
  const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
  if (fd < 0) return -1;
  if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) return fd;
  if (errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int result = 0;
    socklen_t length = sizeof result;
    if (::poll(&p, 1, timeoutMs) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) == 0 &&
        result == 0)
      return fd;
  }
  ::close(fd);
  return -1;
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

}  // namespace

StreamSocket::StreamSocket() = default;

StreamSocket::~StreamSocket() {
  close();
}

bool StreamSocket::open(const std::string& host, int port, int timeoutMs, std::string* error) {
  close();
  if (port < 1 || port > 65535) {
    *error = "bad port";
    status_ = Status::kError;
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (const int r = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list); r != 0) {
    *error = std::string("cannot resolve the host: ") + gai_strerror(r);
    status_ = Status::kError;
    return false;
  }
  for (const addrinfo* a = list; a && fd_ < 0; a = a->ai_next) fd_ = connectOne(a, timeoutMs);
  ::freeaddrinfo(list);
  if (fd_ < 0) {
    *error = "cannot connect";
    status_ = Status::kError;
    return false;
  }
  status_ = Status::kOpen;
  return true;
}

bool StreamSocket::adopt(int descriptor) {
  close();
  const int flags = descriptor >= 0 ? ::fcntl(descriptor, F_GETFL) : -1;
  if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) < 0 ||
      ::fcntl(descriptor, F_SETFD, FD_CLOEXEC) < 0) {
    if (descriptor >= 0) ::close(descriptor);
    status_ = Status::kError;
    return false;
  }
  fd_ = descriptor;
  status_ = Status::kOpen;
  return true;
}

bool StreamSocket::startTls(const std::string& host, int timeoutMs, std::string* error, int32_t* outcome) {
  if (status_ != Status::kOpen || tls_) {
    *error = "not an open plain socket";
    if (outcome) *outcome = kTlsNoConnection;
    return false;
  }
  tls_ = TlsSession::connect(fd_, host, timeoutMs, error, outcome);
  if (!tls_) status_ = Status::kError;
  return tls_ != nullptr;
}

bool StreamSocket::hasBytesAvailable() {
  if (status_ != Status::kOpen) return false;
  if (tls_) return tls_->pending() > 0 || readable(fd_);
  if (!readable(fd_)) return false;
  char byte;
  const ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return true;
  if (n == 0) {
    status_ = Status::kAtEnd;
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    status_ = Status::kError;
  }
  return false;
}

int StreamSocket::read(void* buffer, size_t size) {
  if (status_ != Status::kOpen) return -1;
  if (size == 0) return 0;
  if (tls_) {
    const int n = tls_->read(buffer, size);
    if (n > 0) return n;
    if (n == TlsSession::kWouldBlock) return 0;
    // A close notification, or the connection cut under the session.
    status_ = n == TlsSession::kClosed ? Status::kAtEnd : Status::kError;
    return -1;
  }
  const ssize_t n = ::recv(fd_, buffer, size, MSG_DONTWAIT);
  if (n > 0) return static_cast<int>(n);
  if (n == 0) {
    status_ = Status::kAtEnd;
    return -1;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  status_ = Status::kError;
  return -1;
}

bool StreamSocket::canAcceptBytes() {
  if (status_ != Status::kOpen) return false;
  pollfd p{fd_, POLLOUT, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT);
}

namespace {

bool waitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

}  // namespace

bool StreamSocket::waitReadable(int timeoutMs) {
  if (status_ != Status::kOpen) return false;
  if (tls_ && tls_->pending() > 0) return true;
  return waitFor(fd_, POLLIN, timeoutMs);
}

bool StreamSocket::waitWritable(int timeoutMs) {
  if (status_ != Status::kOpen) return false;
  return waitFor(fd_, POLLOUT, timeoutMs);
}

void StreamSocket::shutdownStream() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

int StreamSocket::write(const void* buffer, size_t size) {
  if (status_ != Status::kOpen) return -1;
  if (size == 0) return 0;
  if (tls_) {
    const int n = tls_->write(buffer, size);
    if (n > 0) return n;
    if (n == TlsSession::kWouldBlock) return 0;
    status_ = Status::kError;
    return -1;
  }
  const ssize_t n = ::send(fd_, buffer, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n >= 0) return static_cast<int>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  status_ = Status::kError;
  return -1;
}

void StreamSocket::close() {
  if (tls_) {
    if (status_ == Status::kOpen) tls_->shutdown();
    tls_.reset();
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (status_ != Status::kNotOpen) status_ = Status::kClosed;
}

}  // namespace host::net
