// The platform's listening transport (platform_listening_transport.h).
#include "platform/ios/player/platform_listening_transport.h"

#include <netinet/in.h>

#include <cerrno>

#include "platform/host/net/socket_calls.h"
#include "platform/ios/player/script_socket_connection.h"

namespace ios {

coreplayer::ListeningTransport::Result PlatformListeningTransport::bind(const std::string& host, int port) {
  ResolvedAddressList list;
  const addrinfo* first = resolveBindAddress(list, host.c_str(), port, AI_NUMERICHOST,
                                             host::net::kPlayerFamilyUnspecified, SOCK_STREAM, IPPROTO_TCP);
  if (!first) return kNoAddress;
  if (!bindFirstAddress(handle_, first)) return kFailed;
  fd_.store(handle_.fd);
  return kOk;
}

bool PlatformListeningTransport::listen(int backlog) {
  ListeningSocketHandle handle{fd_.load()};
  return listenOnSocket(handle, backlog);
}

int PlatformListeningTransport::accept(bool* exhausted) {
  ListeningSocketHandle handle{fd_.load()};
  const int fd = acceptConnection(handle);
  *exhausted = fd < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM);
  return fd;
}

void PlatformListeningTransport::close() {
  fd_.store(-1);
  if (handle_.fd >= 0) closeSocket(handle_);
}

bool PlatformListeningTransport::endpoint(std::string* address, int* port) const {
  if (!localAddressOf(handle_, address)) return false;
  *port = localPortOf(handle_);
  return true;
}

std::unique_ptr<coreplayer::SocketRequest> PlatformListeningTransport::adopt(coreplayer::CorePlayer* player,
                                                                             int fd) {
  return std::make_unique<ScriptSocketConnection>(player, fd);
}

std::unique_ptr<coreplayer::ListeningTransport> makePlatformListeningTransport() {
  return std::make_unique<PlatformListeningTransport>();
}

}  // namespace ios
