// Fuzzes the datagram receive path: each input is a datagram and the sender address the system reports with
// it (the address's reported length, then its bytes, any family and any length, then the datagram), answered
// by socket calls in place of the system's receive after a real wake-up datagram made the socket readable.
// The receive must answer the datagram's count and a sender it can name (or none), never read beyond what the
// system wrote, never crash.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/net/socket_calls.h"
#include "platform/ios/player/platform_datagram_transport.h"

namespace {

class FuzzCalls : public host::net::SocketCalls {
 public:
  ssize_t recvFrom(int fd, void* buffer, size_t size, sockaddr* from, socklen_t* fromLength) override {
    // The real datagram that made the socket readable goes; the input answers in its place.
    char wake[16];
    SocketCalls::recv(fd, wake, sizeof wake);
    const size_t n = std::min(payload.size(), size);
    if (n) std::memcpy(buffer, payload.data(), n);
    const size_t copied = std::min<size_t>(address.size(), *fromLength);
    if (copied) std::memcpy(from, address.data(), copied);
    *fromLength = reportedLength;
    return static_cast<ssize_t>(n);
  }
  std::vector<uint8_t> payload;
  std::vector<uint8_t> address;
  socklen_t reportedLength = 0;
};

struct World {
  std::shared_ptr<FuzzCalls> calls = std::make_shared<FuzzCalls>();
  ios::PlatformDatagramTransport transport;
  int sender = -1;
  sockaddr_in to{};
  std::vector<uint8_t> buffer = std::vector<uint8_t>(65536);

  World() {
    transport.bind("127.0.0.1", 0);
    std::string address;
    int port = 0;
    transport.endpoint(false, &address, &port);
    sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    host::net::setSocketCalls(calls);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World& w = *new World;
  if (size < 1 || size > 70000) return 0;
  const size_t addressBytes = std::min<size_t>({size_t(data[0]), size - 1, sizeof(sockaddr_storage)});
  w.calls->reportedLength = data[0];
  w.calls->address.assign(data + 1, data + 1 + addressBytes);
  w.calls->payload.assign(data + 1 + addressBytes, data + size);
  ::sendto(w.sender, "w", 1, 0, reinterpret_cast<const sockaddr*>(&w.to), sizeof w.to);
  std::string from = "unset";
  int fromPort = -1;
  const int n = w.transport.receive(w.buffer.data(), w.buffer.size(), 1000, &from, &fromPort);
  // The count is what the system answered, and a sender the conversion cannot name is no sender.
  if (n >= 0 && size_t(n) != std::min(w.calls->payload.size(), w.buffer.size())) __builtin_trap();
  if (n >= 0 && from.empty() && fromPort != 0) __builtin_trap();
  return 0;
}
