// The connection of a script socket (natives/net/socket_object.h) over the platform's TCP connection: the
// natives see it only as a `coreplayer::SocketRequest`, drive it through the request's operations and hear
// its reports as the request's client, on the player thread from the player's network ticks.
#pragma once

#include <memory>
#include <string>

#include "platform/ios/player/platform_sockets.h"

namespace ios {

class ScriptSocketConnection : public SocketConnection {
 public:
  explicit ScriptSocketConnection(coreplayer::CorePlayer* owner) : SocketConnection(owner) {}
  // A connection a server socket accepted: connected from the start.
  ScriptSocketConnection(coreplayer::CorePlayer* owner, int acceptedFd)
      : SocketConnection(owner, acceptedFd) {}

  bool connectByName(const std::string& host, int port) override {
    return SocketConnection::connect(host, port);
  }
  // The numeric address text the access check handed over; refused when it does not parse.
  bool connectToNumericAddress(const std::string& address, const std::string& host, int port) override;
  int sendBytes(const void* data, size_t length) override;
  void closeSocket() override { SocketConnection::close(); }
  bool endpoint(bool peer, std::string* address, int* port) const override;
  int32_t connectionResult() const override { return tlsOutcome(); }
};

// The factory the shell installs on its players' security services: a plain or a secure connection.
std::unique_ptr<coreplayer::SocketRequest> makeScriptSocketConnection(coreplayer::CorePlayer* player,
                                                                      bool tls);

}  // namespace ios
