// Fuzzes the TURN client with datagrams from its server: the first input byte chooses whether the client
// first holds an allocation (answered with a relayed address and a lifetime), and whether the server's
// datagrams carry the transaction of the client's last request; the rest is a run of records (one length
// byte, bytes) handed to `onDatagram`, between moves of the clock. Everything must end in a result, never a
// crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <netinet/in.h>

#include "net/p2p/rtmfp/turn_client.h"
#include "tests/net/p2p/rtmfp/instance_test_net.h"

namespace {

class Server : public rtmfp::TurnClientDelegate {
 public:
  void allocated(rtmfp::TurnClient*, void*) override {}
  void allocationFailed(rtmfp::TurnClient*, void*) override {}
  void received(rtmfp::TurnClient*, void*, const uint8_t*, uint32_t, const rtmfp::SocketAddress*) override {}
  void sendToServer(rtmfp::TurnClient*, void*, const uint8_t* data, uint32_t length,
                    const rtmfp::SocketAddress*) override {
    last.assign(data, data + length);
  }
  std::vector<uint8_t> last;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 9000) return 0;
  rtmfp_test::InstanceNet net(1);
  Server server;
  rtmfp::SocketAddress* address = rtmfp_test::loopbackAddress(3478);
  auto* client = new rtmfp::TurnClient(net.end(0).instance(), &server, nullptr);
  client->start(address, (data[0] & 4) ? AF_INET6 : AF_INET);
  net.advance(0);
  if ((data[0] & 1) && server.last.size() >= 20) {
    // Allocate success: XOR-RELAYED-ADDRESS 127.0.0.1:50000, LIFETIME 600.
    std::vector<uint8_t> ok = {0x01, 0x03, 0x00, 0x14};
    ok.insert(ok.end(), server.last.begin() + 4, server.last.begin() + 20);
    const uint8_t relayed[] = {0x00, 0x16, 0x00, 0x08, 0x00, 0x01, 0xe2, 0x42, 0x5e, 0x12, 0xa4, 0x43};
    const uint8_t lifetime[] = {0x00, 0x0d, 0x00, 0x04, 0x00, 0x00, 0x02, 0x58};
    ok.insert(ok.end(), relayed, relayed + sizeof relayed);
    ok.insert(ok.end(), lifetime, lifetime + sizeof lifetime);
    client->onDatagram(ok.data(), static_cast<uint32_t>(ok.size()), address);
  }
  for (size_t at = 1; at < size;) {
    size_t length = data[at++];
    if (length > size - at) length = size - at;
    std::vector<uint8_t> bytes(data + at, data + at + length);
    at += length;
    // Stamp the last request's cookie and transaction so that answers are taken.
    if ((data[0] & 2) && bytes.size() >= 20 && server.last.size() >= 20)
      std::copy(server.last.begin() + 4, server.last.begin() + 20, bytes.begin() + 4);
    client->onDatagram(bytes.data(), static_cast<uint32_t>(bytes.size()), address);
    const uint8_t payload[] = {1, 2, 3};
    client->sendTo(payload, sizeof payload, address);
    net.advance(bytes.empty() ? 0 : bytes[0] * 40u);
  }
  client->stop();
  client->release();
  address->release();
  return 0;
}
