#include "platform/host/net/socket_calls.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace host::net {

namespace {

std::mutex gCallsMutex;
std::shared_ptr<SocketCalls> gCalls;

const std::shared_ptr<SocketCalls>& systemCalls() {
  static const auto* calls = new std::shared_ptr<SocketCalls>(std::make_shared<SocketCalls>());
  return *calls;
}

}  // namespace

int systemFamily(int family) {
  return family == kPlayerFamilyInet6 ? AF_INET6 : family;
}

int playerFamily(int family) {
  return family == AF_INET6 ? kPlayerFamilyInet6 : family;
}

int playerErrno(int e) {
  switch (e) {
    case EAGAIN:
      return 35;
    case EINPROGRESS:
      return 36;
    case EALREADY:
      return 37;
    case ENOTSOCK:
      return 38;
    case EDESTADDRREQ:
      return 39;
    case EMSGSIZE:
      return 40;
    case EPROTOTYPE:
      return 41;
    case ENOPROTOOPT:
      return 42;
    case EPROTONOSUPPORT:
      return 43;
    case EOPNOTSUPP:
      return 45;
    case EAFNOSUPPORT:
      return 47;
    case EADDRINUSE:
      return 48;
    case EADDRNOTAVAIL:
      return 49;
    case ENETDOWN:
      return 50;
    case ENETUNREACH:
      return 51;
    case ENETRESET:
      return 52;
    case ECONNABORTED:
      return 53;
    case ECONNRESET:
      return 54;
    case ENOBUFS:
      return 55;
    case EISCONN:
      return 56;
    case ENOTCONN:
      return 57;
    case ETIMEDOUT:
      return 60;
    case ECONNREFUSED:
      return 61;
    case EHOSTDOWN:
      return 64;
    case EHOSTUNREACH:
      return 65;
    default:
      return e;
  }
}

int playerAddrInfoError(int code) {
  switch (code) {
    case 0:
      return 0;
    case EAI_AGAIN:
      return kPlayerEaiAgain;
    case EAI_BADFLAGS:
      return kPlayerEaiBadFlags;
    case EAI_FAIL:
      return kPlayerEaiFail;
    case EAI_FAMILY:
      return kPlayerEaiFamily;
    case EAI_MEMORY:
      return kPlayerEaiMemory;
    case EAI_NONAME:
      return kPlayerEaiNoName;
    case EAI_SERVICE:
      return kPlayerEaiService;
    case EAI_SOCKTYPE:
      return kPlayerEaiSockType;
    default:
      return kPlayerEaiSystem;
  }
}

int SocketCalls::socket(int family, int type, int protocol) {
  return ::socket(family, type | SOCK_CLOEXEC, protocol);
}
int SocketCalls::connect(int fd, const sockaddr* address, socklen_t length) {
  return ::connect(fd, address, length);
}
int SocketCalls::bind(int fd, const sockaddr* address, socklen_t length) {
  return ::bind(fd, address, length);
}
int SocketCalls::listen(int fd, int backlog) {
  return ::listen(fd, backlog);
}
int SocketCalls::accept(int fd, sockaddr* address, socklen_t* length) {
  return ::accept4(fd, address, length, SOCK_CLOEXEC);
}
int SocketCalls::setOption(int fd, int level, int name, const void* value, socklen_t length) {
  return ::setsockopt(fd, level, name, value, length);
}
int SocketCalls::getOption(int fd, int level, int name, void* value, socklen_t* length) {
  return ::getsockopt(fd, level, name, value, length);
}
ssize_t SocketCalls::send(int fd, const void* data, size_t length) {
  return ::send(fd, data, length, MSG_NOSIGNAL);
}
ssize_t SocketCalls::sendTo(int fd, const void* data, size_t length, const sockaddr* to, socklen_t toLength) {
  return ::sendto(fd, data, length, MSG_NOSIGNAL, to, toLength);
}
ssize_t SocketCalls::recv(int fd, void* buffer, size_t size) {
  return ::recv(fd, buffer, size, 0);
}
ssize_t SocketCalls::recvFrom(int fd, void* buffer, size_t size, sockaddr* from, socklen_t* fromLength) {
  return ::recvfrom(fd, buffer, size, 0, from, fromLength);
}
int SocketCalls::shutdown(int fd, int how) {
  return ::shutdown(fd, how);
}
int SocketCalls::close(int fd) {
  return ::close(fd);
}
int SocketCalls::getaddrinfo(const char* host, const char* service, const addrinfo* hints,
                             addrinfo** result) {
  return ::getaddrinfo(host, service, hints, result);
}
void SocketCalls::freeaddrinfo(addrinfo* list) {
  ::freeaddrinfo(list);
}

int SocketCalls::getifaddrs(ifaddrs** list) {
  return ::getifaddrs(list);
}

void SocketCalls::freeifaddrs(ifaddrs* list) {
  ::freeifaddrs(list);
}

std::shared_ptr<SocketCalls> socketCalls() {
  std::lock_guard<std::mutex> hold(gCallsMutex);
  return gCalls ? gCalls : systemCalls();
}

void setSocketCalls(std::shared_ptr<SocketCalls> calls) {
  std::lock_guard<std::mutex> hold(gCallsMutex);
  gCalls = std::move(calls);
}

int joinSourceGroup(int fd, int level, const sockaddr_storage& group, const sockaddr_storage& source) {
  group_source_req request{};
  request.gsr_interface = 0;
  std::memcpy(&request.gsr_group, &group, sizeof group);
  std::memcpy(&request.gsr_source, &source, sizeof source);
  return socketCalls()->setOption(fd, level, MCAST_JOIN_SOURCE_GROUP, &request, sizeof request);
}

void ignoreSigPipe() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

}  // namespace host::net
