// Two endpoints of this program on real UDP sockets on 127.0.0.1, through the test's relay, on the real
// monotonic clock: a transfer of 1 MiB arrives exact under a fixed list of lost datagrams and under seeded
// duplication and reordering, datagrams with a flipped bit are dropped under the negotiated HMAC while the
// session stays up, and a relay that turns into a black hole ends the session after the retransmit limit.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "net/p2p/rtmfp/endpoint_discriminator.h"
#include "net/p2p/rtmfp/rtmfp_instance.h"
#include "net/p2p/rtmfp/send_flow.h"
#include "session_test_net.h"
#include "tests/support/udp_relay.h"
#include "udp_test_end.h"

namespace {

using rtmfp::SendFlow;
using rtmfp::Session;
using tarro::support::UdpRelay;
using Bytes = std::vector<uint8_t>;

using rtmfp_test::monotonicMs;
using rtmfp_test::UdpEnd;

// Two ends joined through a relay; `run` steps both until the condition holds or the time is up.
struct Link {
  explicit Link(uint32_t seed) : relay(a.port(), b.port(), seed) {
    a.relayPort = relay.portA();
    b.relayPort = relay.portB();
  }
  bool run(const std::function<bool()>& done, uint32_t limitMs) {
    const uint32_t start = monotonicMs();
    while (!done()) {
      if (monotonicMs() - start > limitMs) return false;
      pollfd p[2] = {{a.fd(), POLLIN, 0}, {b.fd(), POLLIN, 0}};
      const uint32_t wait = std::min(a.instance()->waitTime(true), b.instance()->waitTime(true));
      ::poll(p, 2, static_cast<int>(std::min<uint32_t>(wait, 5)));
      a.step();
      b.step();
    }
    return true;
  }
  // Opens a flow from a to b (by b's peer ID, at b's relay side) and waits until it has a session.
  SendFlow* open() {
    const Bytes epd = b.peerEpd();
    rtmfp::SocketAddress* target = rtmfp_test::loopbackAddress(relay.portA());
    const rtmfp::SocketAddress* list[] = {target};
    rtmfp::ByteBuffer options(nullptr, 0);
    rtmfp::appendOption(SendFlow::kUserMetadata, "TC\x04\x01", 4, &options);
    SendFlow* flow = a.instance()->openFlow(list, 1, 0, epd.data(), static_cast<uint32_t>(epd.size()),
                                            &options, -1, 2, nullptr);
    target->release();
    EXPECT_TRUE(run([flow] { return flow->session() != nullptr; }, 5000));
    return flow;
  }
  UdpEnd a, b;
  UdpRelay relay;
};

Bytes mebibyte(uint32_t seed) {
  Bytes message(1 << 20);
  std::mt19937 random(seed);
  for (uint8_t& x : message) x = static_cast<uint8_t>(random());
  return message;
}

void transfer(Link& link, const Bytes& message) {
  SendFlow* flow = link.open();
  ASSERT_NE(flow->session(), nullptr);
  ASSERT_TRUE(flow->write(message.data(), static_cast<uint32_t>(message.size()), nullptr));
  auto& received = link.b.recorder().messages;
  EXPECT_TRUE(link.run([&received] { return !received.empty(); }, 20000));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(received[0].bytes == message);
  flow->release();
}

TEST(RtmfpUdp, OneMebibyteArrivesExactUnderAFixedListOfLosses) {
  Link link(1);
  UdpRelay::Rules rules;
  rules.drop = {12, 13, 40, 41, 42, 200, 333};
  link.relay.setRules(UdpRelay::kAToB, rules);
  transfer(link, mebibyte(5));
  int dropped = 0;
  for (const auto& e : link.relay.log()) dropped += e.dropped;
  EXPECT_EQ(dropped, 7);
}

TEST(RtmfpUdp, OneMebibyteArrivesExactAndInOrderUnderDuplicationAndReordering) {
  Link link(2);
  UdpRelay::Rules rules;
  rules.duplicate = 0.05;
  rules.reorder = 0.05;
  link.relay.setRules(UdpRelay::kAToB, rules);
  link.relay.setRules(UdpRelay::kBToA, rules);
  transfer(link, mebibyte(6));
}

TEST(RtmfpUdp, DatagramsWithAFlippedBitAreDroppedAndTheSessionStaysUp) {
  Link link(3);
  SendFlow* flow = link.open();
  ASSERT_NE(flow->session(), nullptr);
  UdpRelay::Rules rules;
  rules.flipFrom = 0;
  rules.flipEvery = 3;
  link.relay.setRules(UdpRelay::kAToB, rules);
  const Bytes message = mebibyte(7);
  const Bytes part(message.begin(), message.begin() + 200000);
  ASSERT_TRUE(flow->write(part.data(), static_cast<uint32_t>(part.size()), nullptr));
  auto& received = link.b.recorder().messages;
  EXPECT_TRUE(link.run([&received] { return !received.empty(); }, 20000));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(received[0].bytes == part);
  int flipped = 0;
  for (const auto& e : link.relay.log()) flipped += e.flipped;
  EXPECT_GT(flipped, 10);
  EXPECT_NE(link.a.openSession(), nullptr);
  EXPECT_NE(link.b.openSession(), nullptr);
  flow->release();
}

TEST(RtmfpUdp, ABlackHoleEndsTheSessionAfterTheRetransmitLimit) {
  Link link(4);
  link.a.instance()->setRetransmitLimit(2000);
  SendFlow* flow = link.open();
  Session* session = link.a.openSession();
  ASSERT_NE(session, nullptr);
  session->retain();
  link.relay.setBlackHole(true);
  const Bytes message(20000, 0x42);
  ASSERT_TRUE(flow->write(message.data(), static_cast<uint32_t>(message.size()), nullptr));
  const uint32_t start = monotonicMs();
  EXPECT_TRUE(link.run([session] { return !session->isOpen(); }, 15000));
  EXPECT_GE(monotonicMs() - start, 2000u);
  session->release();
  flow->release();
}

}  // namespace
