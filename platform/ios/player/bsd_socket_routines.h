// The small routines over the system's sockets that the listening socket of a script server socket and the
// binds of server and datagram sockets share: numeric resolution of a bind address, the bind of its first
// entry (an IPv6 socket only for IPv6), listen, accept, close (which ends a pending accept) and the bound
// address. The player side's numbers (family 30, AI_NUMERICHOST 4, SOCK_STREAM 1, protocol 6) pass through
// `host::net::SocketCalls`, which converts them; the address text is `socketAddressText`'s. No routine
// raises a script error: each answers false, -1 or null.
#pragma once

#include <netdb.h>

#include <string>

namespace ios {

struct ListeningSocketHandle {
  int fd = -1;
};

// The resolution's list, freed when it goes.
class ResolvedAddressList {
 public:
  ResolvedAddressList() = default;
  ~ResolvedAddressList() { release(); }
  ResolvedAddressList(const ResolvedAddressList&) = delete;
  ResolvedAddressList& operator=(const ResolvedAddressList&) = delete;
  void release();
  addrinfo** slot() { return &list_; }
  const addrinfo* first() const { return list_; }

 private:
  addrinfo* list_ = nullptr;
};

// Passive resolution (the flags OR AI_PASSIVE) of host and port with the family (player side), socket type
// and protocol: the first entry, or null with the list left empty.
const addrinfo* resolveBindAddress(ResolvedAddressList& list, const char* host, int port, int flags,
                                   int family, int socketType, int protocol);
// A socket of the entry's family, type and protocol (IPv6 only for an IPv6 entry) bound to its address;
// false (and nothing kept) when the entry is null, the handle holds a socket already or a step fails.
bool bindFirstAddress(ListeningSocketHandle& handle, const addrinfo* entry);
// listen with the backlog, 128 when it is 0 or less.
bool listenOnSocket(ListeningSocketHandle& handle, int backlog);
// The accepted descriptor, or -1 (errno tells why).
int acceptConnection(ListeningSocketHandle& handle);
// Ends a pending accept on another thread (a plain close does not wake it on Linux), closes the descriptor
// and empties the handle; whether the close succeeded.
bool closeSocket(ListeningSocketHandle& handle);
// The bound address's numeric text ("" for another family) and its port; false (empty, 0) without a socket.
bool localAddressOf(const ListeningSocketHandle& handle, std::string* text);
int localPortOf(const ListeningSocketHandle& handle);
// Server sockets exist for content of API version above 30.
bool serverSocketsSupported(int contentApiVersion);

}  // namespace ios
