// A policy socket's connection: the platform connection's reports turned into the exchange's.
#include "platform/ios/player/policy_socket_connection.h"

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
  return std::make_unique<PolicySocketConnection>(player, exchange);
}

}  // namespace ios
