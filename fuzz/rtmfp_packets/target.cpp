// Fuzzes an endpoint with datagrams from the network: two endpoints of this program open a session in
// process (with the checksum or with an HMAC, by the first input byte), then the input is a run of records
// (kind, one length byte, bytes) delivered to the first endpoint as they stand, sealed as start-up packets
// under the default key, or sealed under the far end's session key for the open session, between moves of
// the clock. The bytes reach the receive path, the chunk parsers of the session and of the start-up
// session and the handshake handlers. Everything must end in a result, never a crash, a hang or unbounded
// memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/net/p2p/rtmfp/instance_test_net.h"

namespace {

std::vector<uint8_t> sealFor(rtmfp::CryptoProfile& profile, rtmfp::Session* sender, uint32_t sessionId,
                             const std::vector<uint8_t>& plain) {
  std::vector<uint8_t> out(4 + plain.size() + 64);
  uint32_t n = 0;
  if (!profile.encodePacket(sender->packetCrypto(), plain.data(), static_cast<uint32_t>(plain.size()),
                            out.data() + 4, static_cast<uint32_t>(out.size() - 4), &n))
    return {};
  out.resize(4 + n);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>((sessionId >> (8 * i)) ^ out[4 + i] ^ out[8 + i]);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 9000) return 0;
  rtmfp_test::InstanceNet net(2);
  if (!(data[0] & 1)) {
    net.end(0).profile().settings() = rtmfp::CryptoSettings{};
    net.end(1).profile().settings() = rtmfp::CryptoSettings{};
  }
  const std::vector<uint8_t> peer = net.end(1).peerEpd();
  rtmfp::SendFlow* flow = net.end(0).openFlowTo(net.end(1).address(), &peer);
  net.advance(200);
  rtmfp::Session* near = net.end(0).openSession();
  rtmfp::Session* far = net.end(1).openSession();
  const uint16_t farPort = net.end(1).address()->port();
  for (size_t at = 1; at + 2 <= size;) {
    const uint8_t kind = data[at];
    size_t length = data[at + 1];
    at += 2;
    if (length > size - at) length = size - at;
    std::vector<uint8_t> bytes(data + at, data + at + length);
    at += length;
    switch (kind & 3) {
      case 0:
        net.inject(0, bytes, farPort);
        break;
      case 1:
        net.inject(0, rtmfp_test::InstanceNet::sealStartup(net.end(1).profile(), bytes), farPort);
        break;
      case 2:
        if (near && far && near->isOpen() && far->isOpen() && !bytes.empty())
          net.inject(0, sealFor(net.end(1).profile(), far, near->nearSessionId(), bytes),
                     (kind & 4) ? static_cast<uint16_t>(farPort + 100) : farPort);
        break;
      default:
        net.advance((kind >> 2) * 50u);
        break;
    }
  }
  net.advance(5000);
  flow->release();
  return 0;
}
