// The connection of a socket policy file's exchange (net/security/policy_socket.h) over the platform's TCP
// connection: its connect runs on a thread of its own, and the player's network ticks poll it, so the
// connect result, the peer's bytes and the close reach the exchange on the player thread.
#pragma once

#include <memory>
#include <string>

#include "net/security/policy_socket.h"
#include "platform/ios/player/platform_sockets.h"

namespace ios {

class PolicySocketConnection final : public SocketConnection, public coreplayer::PolicySocketTransport {
 public:
  PolicySocketConnection(coreplayer::CorePlayer* owner, coreplayer::PolicySocket& exchange)
      : SocketConnection(owner), exchange_(exchange) {}

  bool connect(const std::string& host, int port) override { return SocketConnection::connect(host, port); }
  int send(const void* data, size_t length) override { return SocketConnection::send(data, length); }
  void close() override { SocketConnection::close(); }
  std::string peerAddress() const override;

 protected:
  void stateChanged(int32_t state, int32_t error) override;
  void dataArrived(bool error, const uint8_t* bytes, size_t length) override;

 private:
  coreplayer::PolicySocket& exchange_;
  bool connected_ = false;
};

// The factory the security services use for the policy sockets of `player`: a TLS connection for a
// "tlssocket://" file.
std::unique_ptr<coreplayer::PolicySocketTransport> makePolicySocketConnection(
    coreplayer::PolicySocket& exchange, coreplayer::CorePlayer* player);

}  // namespace ios
