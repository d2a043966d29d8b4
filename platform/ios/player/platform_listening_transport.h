// The platform's listening transport (net/platform/listening_transport.h) over the BSD socket routines; an
// accepted descriptor becomes a connected `ScriptSocketConnection`.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "net/platform/listening_transport.h"
#include "platform/ios/player/bsd_socket_routines.h"

namespace ios {

class PlatformListeningTransport final : public coreplayer::ListeningTransport {
 public:
  ~PlatformListeningTransport() override { close(); }
  Result bind(const std::string& host, int port) override;
  bool listen(int backlog) override;
  int accept(bool* exhausted) override;
  void close() override;
  bool endpoint(std::string* address, int* port) const override;
  std::unique_ptr<coreplayer::SocketRequest> adopt(coreplayer::CorePlayer* player, int fd) override;

 private:
  ListeningSocketHandle handle_;
  // The accept thread reads the descriptor while the player thread may close it.
  std::atomic<int> fd_{-1};
};

std::unique_ptr<coreplayer::ListeningTransport> makePlatformListeningTransport();

}  // namespace ios
