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

namespace {

using rtmfp::SendFlow;
using rtmfp::Session;
using tarro::support::UdpRelay;
using Bytes = std::vector<uint8_t>;

uint32_t monotonicMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// One endpoint on its own socket; every datagram it sends goes to the relay side it is given.
class UdpEnd : public rtmfp::InstanceHost {
 public:
  UdpEnd() : profile_(false, nullptr, nullptr), codec_(false) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    instance_ = new rtmfp::RtmfpInstance(this, &recorder_, &profile_, &codec_);
    instance_->setFlowDelegate(&recorder_);
    interface_ = instance_->addInterface(rtmfp::InterfaceScheduler::kIpv4);
  }
  ~UdpEnd() override {
    work_.clear();
    instance_->release();
    ::close(fd_);
  }

  uint32_t now() override { return monotonicMs(); }
  void postWork(int32_t type, rtmfp::RefObject* object, void*) override { work_.push_back({type, object}); }
  void requestTransmit(int32_t id) override { wanted_.insert(id); }
  void sendPacket(const uint8_t* bytes, uint32_t length, const rtmfp::SocketAddress*, int32_t) override {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(relayPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd_, bytes, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  void closed() override {}

  // Reads what arrived, fires the timers, runs the work and the transmit opportunities.
  void step() {
    uint8_t buffer[9000];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t n;
    while ((n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length)) >=
           0) {
      rtmfp::SocketAddress sender;
      sender.assignSockaddr(reinterpret_cast<sockaddr*>(&from));
      instance_->receivePacket(buffer, static_cast<uint32_t>(n), &sender, interface_);
      length = sizeof from;
    }
    instance_->runTimers();
    for (int guard = 0; guard < 10000; ++guard) {
      if (!work_.empty()) {
        auto [type, object] = work_.front();
        work_.pop_front();
        instance_->doWork(type, object);
      } else if (!wanted_.empty()) {
        if (!instance_->transmit(*wanted_.begin())) wanted_.erase(wanted_.begin());
      } else {
        break;
      }
    }
  }
  Bytes peerEpd() {
    uint8_t epd[rtmfp::EndpointDiscriminator::kCertificateEpdSize];
    rtmfp::EndpointDiscriminator::certificateEpd(&profile_.ownCertificate(), epd);
    return Bytes(epd, epd + sizeof epd);
  }
  Session* openSession() const {
    for (uint32_t id = 1; id < 64; ++id)
      if (Session* s = instance_->sessionById(id); s && s->isOpen()) return s;
    return nullptr;
  }

  int fd() const { return fd_; }
  uint16_t port() const { return port_; }
  rtmfp::RtmfpInstance* instance() { return instance_; }
  rtmfp_test::RecordingDelegate& recorder() { return recorder_; }
  uint16_t relayPort = 0;

 private:
  int fd_;
  uint16_t port_ = 0;
  rtmfp::CryptoProfile profile_;
  rtmfp::FlowMetadataCodec codec_;
  rtmfp_test::RecordingDelegate recorder_;
  rtmfp::RtmfpInstance* instance_;
  int32_t interface_;
  std::deque<std::pair<int32_t, rtmfp::RefObject*>> work_;
  std::set<int32_t> wanted_;
};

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
