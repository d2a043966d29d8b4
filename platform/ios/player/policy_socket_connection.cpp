// A policy socket's connection: the platform connection's reports turned into the exchange's.
#include "platform/ios/player/policy_socket_connection.h"

#include "net/security/policy_file.h"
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
  // A "tlssocket://" file would grant TLS sockets: it must not come over a plain connection, and this
  // platform's policy connections have no TLS. Its load fails as a refused connection.
  const coreplayer::PolicyFile* file = exchange.file();
  if (!file || coreplayer::matchPrefixNoCase(file->url().c_str(), "tlssocket://")) return nullptr;
  return std::make_unique<PolicySocketConnection>(player, exchange);
}

}  // namespace ios
