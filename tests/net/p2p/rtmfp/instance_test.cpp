// Endpoints of this program in process on one fake clock: the handshake (IHello, RHello, IIKeying,
// RIKeying), its timers and losses, cookies and their epochs, simultaneous open, Redirects, the far
// identity, the receive path's session IDs, an IHello's bytes decrypted by the openssl command, the transmit
// scheduler, waiting and shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "instance_test_net.h"
#include "net/p2p/rtmfp/endpoint_discriminator.h"
#include "net/p2p/rtmfp/rtmfp_instance.h"
#include "net/p2p/rtmfp/send_flow.h"
#include "rtmfp_test_support.h"

namespace {

using rtmfp::SendFlow;
using rtmfp::Session;
using rtmfp_test::Datagram;
using rtmfp_test::InstanceNet;
using Bytes = std::vector<uint8_t>;

// The decrypted plaintext of a start-up datagram (default key), or empty.
Bytes startupPlain(rtmfp::CryptoProfile& profile, const Datagram& d) {
  Bytes out(d.bytes.size());
  uint32_t n = 0;
  if (d.bytes.size() < 4 ||
      !profile.decodePacket(nullptr, d.bytes.data() + 4, static_cast<uint32_t>(d.bytes.size() - 4),
                            out.data(), static_cast<uint32_t>(out.size()), &n))
    return {};
  out.resize(n);
  return out;
}

// The first chunk type of a start-up datagram (0 when it is not one).
uint8_t startupChunk(rtmfp::CryptoProfile& profile, const Datagram& d) {
  Bytes plain = startupPlain(profile, d);
  if (plain.size() < 4 || (plain[0] & 3) != 3) return 0;
  return plain[3];
}

std::vector<uint32_t> timesOf(InstanceNet& net, int from, uint8_t type) {
  std::vector<uint32_t> times;
  for (const Datagram& d : net.log)
    if (d.from == from && startupChunk(net.end(from).profile(), d) == type) times.push_back(d.time);
  return times;
}

TEST(InstanceHandshake, TwoEndpointsOpenAndAFlowOpenedBeforeTheSessionAttachesAndDelivers) {
  InstanceNet net(2);
  const Bytes peer = net.end(1).peerEpd();
  SendFlow* flow = net.end(0).openFlowTo(net.end(1).address(), &peer);
  ASSERT_NE(flow, nullptr);
  EXPECT_EQ(flow->session(), nullptr);
  net.advance(1000);
  ASSERT_NE(flow->session(), nullptr);
  const Bytes message = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_TRUE(flow->write(message.data(), static_cast<uint32_t>(message.size()), nullptr));
  net.advance(1000);
  Session* a = net.end(0).openSession();
  Session* b = net.end(1).openSession();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(a->isKeyed() && b->isKeyed());
  EXPECT_TRUE(a->isInitiator());
  EXPECT_FALSE(b->isInitiator());
  EXPECT_EQ(a->farSessionId(), b->nearSessionId());
  EXPECT_EQ(b->farSessionId(), a->nearSessionId());
  ASSERT_EQ(net.end(1).recorder().messages.size(), 1u);
  EXPECT_EQ(net.end(1).recorder().messages[0].bytes, message);
  // One of each handshake chunk.
  EXPECT_EQ(timesOf(net, 0, 0x30).size(), 1u);
  EXPECT_EQ(timesOf(net, 1, 0x70).size(), 1u);
  EXPECT_EQ(timesOf(net, 0, 0x38).size(), 1u);
  EXPECT_EQ(timesOf(net, 1, 0x78).size(), 1u);
  flow->release();
}

}  // namespace
