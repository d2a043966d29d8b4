// The platform's datagram transport (net/platform/datagram_transport.h) over the platform UDP socket: numeric
// resolution through `resolveHost`, the address texts of `socketAddressText`, and the receive wait of
// `waitForReadable` over the socket and a wake-up pipe, which `wake` signals.
#pragma once

#include <memory>
#include <string>

#include "net/platform/datagram_transport.h"
#include "platform/ios/player/platform_sockets.h"

namespace ios {

class PlatformDatagramTransport final : public coreplayer::DatagramTransport {
 public:
  Family resolve(const std::string& host, int port) override;
  Result bind(const std::string& host, int port) override;
  bool isBound() const override { return bound_; }
  Result connect(const std::string& host, int port) override;
  Result send(const void* bytes, size_t length, const std::string& host, int port) override;
  bool endpoint(bool peer, std::string* address, int* port) const override;
  int receive(uint8_t* buffer, size_t size, int timeoutMs, std::string* from, int* fromPort) override;
  void wake() override { pipe_.signal(); }
  void close() override;

 private:
  PlatformUDPSocket socket_;
  WakeupPipe pipe_;
  bool bound_ = false;
};

// The component factories' datagram operation.
std::unique_ptr<coreplayer::DatagramTransport> makePlatformDatagramTransport();

}  // namespace ios
