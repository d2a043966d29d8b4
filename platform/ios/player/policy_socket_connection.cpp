// A policy socket's connection: the platform connection's reports turned into the exchange's.
#include "platform/ios/player/policy_socket_connection.h"

#include "net/security/policy_file.h"
#include "player/core/player/core_player.h"
#include "player/core/util/c_string.h"

namespace ios {

std::string PolicySocketConnection::peerAddress() const {
  return const_cast<PolicySocketConnection*>(this)->socket().peerAddressText();
}

void PolicySocketConnection::stateChanged(int32_t state, int32_t) {
  if (state == kConnected) {
    connected_ = true;
    exchange_.connectResult(true);
  } else if (state == kClosed) {
    if (connected_)
      exchange_.closed();
    else
      exchange_.connectResult(false);
  }
}

void PolicySocketConnection::dataArrived(bool error, const uint8_t* bytes, size_t length) {
  exchange_.dataReceived(error, bytes, length);
}

std::unique_ptr<coreplayer::PolicySocketTransport> makePolicySocketConnection(
    coreplayer::PolicySocket& exchange, coreplayer::CorePlayer* player) {
  // A "tlssocket://" file grants TLS sockets: it comes only over a TLS connection to its host.
  const coreplayer::PolicyFile* file = exchange.file();
  if (!file) return nullptr;
  auto connection = std::make_unique<PolicySocketConnection>(player, exchange);
  const bool tls = coreplayer::matchPrefixNoCase(file->url().c_str(), "tlssocket://");
  connection->setSecure(tls, !tls || !player || player->tlsAvailable());
  return connection;
}

}  // namespace ios
