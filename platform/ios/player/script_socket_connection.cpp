// A script socket's platform connection (script_socket_connection.h).
#include "platform/ios/player/script_socket_connection.h"

#include <cerrno>

#include "player/core/player/core_player.h"

namespace ios {

bool ScriptSocketConnection::connectToNumericAddress(const std::string& address, const std::string& host,
                                                     int port) {
  if (state() != kClosed) return false;
  addrinfo* list = nullptr;
  if (resolveHost(address.c_str(), port, AI_NUMERICHOST, &list, true) != 0 || !list) return false;
  SocketAddress peer;
  const bool parsed = peer.setFromSockaddr(list->ai_addr, list->ai_addrlen);
  freeAddressList(list);
  return parsed && SocketConnection::connectToAddress(peer, host, port);
}

int ScriptSocketConnection::sendBytes(const void* data, size_t length) {
  const int n = SocketConnection::send(data, length);
  // A full socket takes nothing now: the rest stays queued for the next flush.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  return n;
}

bool ScriptSocketConnection::endpoint(bool peer, std::string* address, int* port) const {
  if (state() != kConnected) return false;
  int family = 0;
  const int fd = const_cast<ScriptSocketConnection*>(this)->socket().descriptor();
  if (fd < 0 || !socketAddressText(fd, peer, address, port, &family)) {
    address->clear();
    *port = 0;
  }
  return true;
}

std::unique_ptr<coreplayer::SocketRequest> makeScriptSocketConnection(coreplayer::CorePlayer* player,
                                                                      bool tls) {
  auto connection = std::make_unique<ScriptSocketConnection>(player);
  connection->setSecure(tls, !tls || !player || player->tlsAvailable());
  return connection;
}

}  // namespace ios
