// A send flow and a receive flow joined through two test sessions, over a link that loses, duplicates and
// delays packets by a seeded draw: every message arrives intact, in order in sequence order and once each in
// network order, and the receiving end sees the flow complete after the sender closes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

#include "flow_test_session.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/send_flow.h"

namespace {

using rtmfp::ReceiveFlow;
using rtmfp::SendFlow;
using rtmfp_test::Packet;
using rtmfp_test::TestHost;
using rtmfp_test::TestSession;
using Bytes = std::vector<uint8_t>;

// One direction of the link: each packet is dropped, passed on once or twice, after 0 to 2 rounds.
class Link {
 public:
  Link(uint32_t seed, double loss) : random_(seed), loss_(loss) {}
  void send(const Packet& packet) {
    if (packet.empty() || chance() < loss_) return;
    int copies = chance() < 0.1 ? 2 : 1;
    for (int i = 0; i < copies; ++i) queue_.push_back({round_ + static_cast<int>(random_() % 3), packet});
  }
  // The packets due this round, in a shuffled order.
  std::vector<Packet> take() {
    std::vector<Packet> due;
    for (auto it = queue_.begin(); it != queue_.end();) {
      if (it->first <= round_) {
        due.push_back(it->second);
        it = queue_.erase(it);
      } else {
        ++it;
      }
    }
    std::shuffle(due.begin(), due.end(), random_);
    ++round_;
    return due;
  }

 private:
  double chance() { return std::uniform_real_distribution<double>(0, 1)(random_); }
  std::mt19937 random_;
  double loss_;
  int round_ = 0;
  std::deque<std::pair<int, Packet>> queue_;
};

void carry(ReceiveFlow::Order order, uint32_t seed) {
  TestHost host;
  host.recorder().order = order;
  auto* near = new TestSession(&host);
  auto* far = new TestSession(&host);
  rtmfp::ByteBuffer options(nullptr, 0);
  rtmfp::appendOption(SendFlow::kUserMetadata, "TC\x04\x01", 4, &options);
  auto* flow = new SendFlow(&host, nullptr, nullptr, &options, -1, 2);
  host.openSession = near;
  flow->start(nullptr, 0, 0, 0);

  std::mt19937 random(seed);
  std::vector<Bytes> written;
  for (int i = 0; i < 120; ++i) {
    Bytes message(random() % 3000);
    for (uint8_t& b : message) b = static_cast<uint8_t>(random());
    written.push_back(message);
  }
  Link forward(seed + 1, 0.2), back(seed + 2, 0.2);
  size_t next = 0;
  for (int round = 0; round < 5000 && !(host.recorder().receiveClosed && flow->isLingering()); ++round) {
    // A few messages join the queue each round until all are written, then the flow closes.
    for (int k = 0; k < 3 && next < written.size(); ++k, ++next)
      ASSERT_TRUE(flow->write(written[next].data(), static_cast<uint32_t>(written[next].size()), nullptr));
    if (next == written.size() && flow->isOpen()) flow->close();
    for (int packets = 0; packets < 8; ++packets) forward.send(near->transmit());
    for (const Packet& p : forward.take()) ASSERT_TRUE(far->receive(p));
    back.send(far->transmit());
    for (const Packet& p : back.take()) ASSERT_TRUE(near->receive(p));
    // What was not acknowledged within the round trip counts as lost.
    near->loseInFlight();
    host.advance(50);
  }

  const auto& messages = host.recorder().messages;
  ASSERT_EQ(host.recorder().receiveClosed, 1);
  ASSERT_EQ(messages.size(), written.size());
  std::vector<Bytes> received;
  for (const auto& m : messages) received.push_back(m.bytes);
  if (order == ReceiveFlow::kSequence) {
    EXPECT_TRUE(received == written);
  } else {
    std::vector<Bytes> a = received, b = written;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_TRUE(a == b);
  }
  EXPECT_TRUE(flow->isLingering());
  near->closeFlows();
  far->closeFlows();
  flow->release();
  near->release();
  far->release();
}

TEST(FlowJoinTest, SequenceOrderUnderLossDuplicationAndReordering) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    carry(ReceiveFlow::kSequence, seed);
  }
}

TEST(FlowJoinTest, NetworkOrderUnderLossDuplicationAndReordering) {
  for (uint32_t seed : {4u, 5u}) {
    SCOPED_TRACE(seed);
    carry(ReceiveFlow::kNetwork, seed);
  }
}

}  // namespace
