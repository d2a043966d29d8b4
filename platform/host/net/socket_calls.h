// The BSD-socket calls of the platform layer, with the numbers the player side speaks. The player side was
// written against a system whose IPv6 family is 30 and whose source-specific multicast join is option 82
// with a 260-byte request; this layer alone turns them into Linux's (AF_INET6 10, MCAST_JOIN_SOURCE_GROUP
// 46 with the 264-byte `group_source_req`), sends with MSG_NOSIGNAL, and maps Linux's errno and EAI_ values
// back to the player side's. Addresses are passed as Linux `sockaddr`s.
//
// Every call goes through `socketCalls()`, which tests replace (a recorder of options and destinations, a
// resolver stub, a connect held back) with `setSocketCalls`.
#pragma once

#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>

struct ifaddrs;

#include <cstddef>
#include <cstdint>
#include <memory>

namespace host::net {

// The player side's numbers.
inline constexpr int kPlayerFamilyUnspecified = 0;
inline constexpr int kPlayerFamilyInet = 2;
inline constexpr int kPlayerFamilyInet6 = 30;
inline constexpr int kPlayerJoinSourceGroup = 82;
inline constexpr size_t kPlayerSourceGroupRequestBytes = 260;
// getaddrinfo's failure codes as the player side numbers them.
inline constexpr int kPlayerEaiAgain = 2;
inline constexpr int kPlayerEaiBadFlags = 3;
inline constexpr int kPlayerEaiFail = 4;
inline constexpr int kPlayerEaiFamily = 5;
inline constexpr int kPlayerEaiMemory = 6;
inline constexpr int kPlayerEaiNoName = 8;
inline constexpr int kPlayerEaiService = 9;
inline constexpr int kPlayerEaiSockType = 10;
inline constexpr int kPlayerEaiSystem = 11;

// Family numbers both ways (others pass unchanged).
int systemFamily(int playerFamily);
int playerFamily(int systemFamily);
// Linux's errno as the player side's (unlisted values pass unchanged), and getaddrinfo's answer.
int playerErrno(int linuxErrno);
int playerAddrInfoError(int linuxCode);

class SocketCalls {
 public:
  virtual ~SocketCalls() = default;
  // Each with the system call's contract (-1 and errno on failure); `setOption` at the system's levels and
  // names except the source-group join, which `joinSourceGroup` makes.
  virtual int socket(int family, int type, int protocol);
  virtual int connect(int fd, const sockaddr* address, socklen_t length);
  virtual int bind(int fd, const sockaddr* address, socklen_t length);
  virtual int listen(int fd, int backlog);
  virtual int accept(int fd, sockaddr* address, socklen_t* length);
  virtual int setOption(int fd, int level, int name, const void* value, socklen_t length);
  virtual int getOption(int fd, int level, int name, void* value, socklen_t* length);
  virtual ssize_t send(int fd, const void* data, size_t length);
  virtual ssize_t sendTo(int fd, const void* data, size_t length, const sockaddr* to, socklen_t toLength);
  virtual ssize_t recv(int fd, void* buffer, size_t size);
  virtual ssize_t recvFrom(int fd, void* buffer, size_t size, sockaddr* from, socklen_t* fromLength);
  virtual int shutdown(int fd, int how);
  virtual int close(int fd);
  virtual int getaddrinfo(const char* host, const char* service, const addrinfo* hints, addrinfo** result);
  virtual void freeaddrinfo(addrinfo* list);
  // The interface addresses (a test may answer a list of its own, freed by its own freeifaddrs).
  virtual int getifaddrs(ifaddrs** list);
  virtual void freeifaddrs(ifaddrs* list);
};

// The calls in use, held by the caller for the call: a replacement while another thread is inside a call
// frees the replaced calls only after that call returned.
std::shared_ptr<SocketCalls> socketCalls();
// Null restores the system's calls.
void setSocketCalls(std::shared_ptr<SocketCalls> calls);

// The source-specific group join at `level` (IPPROTO_IP or IPPROTO_IPV6) on interface 0: the player side's
// option 82 with its 260-byte request, made here as Linux's MCAST_JOIN_SOURCE_GROUP with a 264-byte
// `group_source_req`; the system call's answer.
int joinSourceGroup(int fd, int level, const sockaddr_storage& group, const sockaddr_storage& source);
// SIGPIPE is ignored process-wide from the first socket on (sends carry MSG_NOSIGNAL besides).
void ignoreSigPipe();

}  // namespace host::net
