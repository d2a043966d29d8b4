// The flow-sync tracker over receive flows of a test session on the fake clock: holding the flows of a marker
// until its count is reached, the orders they return to, and the bounds on markers that never complete. Also
// the small group records: the key-material split and a member's texts.
#include <gtest/gtest.h>

#include <vector>

#include "flow_test_session.h"
#include "net/p2p/rtmfp/flow_sync_tracker.h"
#include "net/p2p/rtmfp/group_records.h"
#include "rtmfp_test_support.h"

namespace {

using rtmfp::FlowSyncTracker;
using rtmfp::ReceiveFlow;
using rtmfp_test::TestHost;
using rtmfp_test::TestSession;

struct Fixture {
  TestHost host;
  TestSession* session = new TestSession(&host);
  std::vector<ReceiveFlow*> flows;
  FlowSyncTracker* tracker = new FlowSyncTracker(host.timers());

  ReceiveFlow* flow(ReceiveFlow::Order order) {
    auto* f = new ReceiveFlow(&host, session, flows.size() + 1, nullptr, nullptr, false);
    f->accept(65536, nullptr, order);
    flows.push_back(f);
    return f;
  }
  ~Fixture() {
    tracker->release();
    for (ReceiveFlow* f : flows) f->release();
    session->closeFlows();
    session->release();
  }
};

TEST(FlowSyncTrackerTest, FlowsAreHeldUntilEveryFlowOfTheMarkerReportedIt) {
  Fixture f;
  ReceiveFlow* a = f.flow(ReceiveFlow::kSequence);
  ReceiveFlow* b = f.flow(ReceiveFlow::kSequence);
  ASSERT_TRUE(f.tracker->add(a, 7, 2));
  EXPECT_EQ(a->receiveOrder(), ReceiveFlow::kHold);
  EXPECT_EQ(b->receiveOrder(), ReceiveFlow::kSequence);
  EXPECT_TRUE(f.tracker->hasEntry(7));
  ASSERT_TRUE(f.tracker->add(b, 7, 2));
  EXPECT_EQ(a->receiveOrder(), ReceiveFlow::kSequence);
  EXPECT_EQ(b->receiveOrder(), ReceiveFlow::kSequence);
  EXPECT_FALSE(f.tracker->hasEntry(7));

  // The same flow reporting twice counts twice.
  ASSERT_TRUE(f.tracker->add(a, 8, 2));
  ASSERT_TRUE(f.tracker->add(a, 8, 2));
  EXPECT_FALSE(f.tracker->hasEntry(8));
  EXPECT_EQ(a->receiveOrder(), ReceiveFlow::kSequence);
}

TEST(FlowSyncTrackerTest, ACountOfOneAndAFlowInNetworkOrder) {
  Fixture f;
  ReceiveFlow* a = f.flow(ReceiveFlow::kSequence);
  ReceiveFlow* network = f.flow(ReceiveFlow::kNetwork);
  ASSERT_TRUE(f.tracker->add(a, 1, 1));
  EXPECT_EQ(a->receiveOrder(), ReceiveFlow::kSequence);
  EXPECT_FALSE(f.tracker->hasEntry(1));
  // Neither switched nor restored.
  ASSERT_TRUE(f.tracker->add(network, 2, 2));
  EXPECT_EQ(network->receiveOrder(), ReceiveFlow::kNetwork);
  ASSERT_TRUE(f.tracker->add(a, 2, 2));
  EXPECT_EQ(network->receiveOrder(), ReceiveFlow::kNetwork);
  EXPECT_EQ(a->receiveOrder(), ReceiveFlow::kSequence);
}

TEST(FlowSyncTrackerTest, MarkersThatNeverCompleteReleaseTheirFlows) {
  Fixture f;
  ReceiveFlow* a = f.flow(ReceiveFlow::kSequence);
  ASSERT_TRUE(f.tracker->add(a, 1, 2));
  f.host.advance(FlowSyncTracker::kEntryLifetimeMs - 1);
  EXPECT_EQ(a->receiveOrder(), ReceiveFlow::kHold);
  f.host.advance(1);
  EXPECT_EQ(a->receiveOrder(), ReceiveFlow::kSequence);
  EXPECT_FALSE(f.tracker->hasEntry(1));

  // At most 16 open markers: the oldest goes first, with its flows.
  std::vector<ReceiveFlow*> held;
  for (int i = 0; i < FlowSyncTracker::kMaxEntries + 1; ++i) {
    held.push_back(f.flow(ReceiveFlow::kSequence));
    ASSERT_TRUE(f.tracker->add(held.back(), 100 + i, 2));
  }
  EXPECT_EQ(f.tracker->openEntries(), FlowSyncTracker::kMaxEntries);
  EXPECT_FALSE(f.tracker->hasEntry(100));
  EXPECT_EQ(held[0]->receiveOrder(), ReceiveFlow::kSequence);
  EXPECT_EQ(held[1]->receiveOrder(), ReceiveFlow::kHold);
  // Destroying the tracker releases every hold.
  f.tracker->release();
  f.tracker = new FlowSyncTracker(f.host.timers());
  for (ReceiveFlow* flow : held) EXPECT_EQ(flow->receiveOrder(), ReceiveFlow::kSequence);
}

TEST(GroupRecordsTest, KeyMaterialSplitsOffItsLast32Bytes) {
  struct Case {
    uint32_t length;
    bool ok;
  };
  for (const Case c : {Case{32, true}, Case{31, false}, Case{40, true}}) {
    std::vector<uint8_t> bytes(c.length);
    for (uint32_t i = 0; i < c.length; ++i) bytes[i] = static_cast<uint8_t>(i);
    rtmfp::ReleasePool pool;
    rtmfp::ByteBuffer *first = nullptr, *last = nullptr;
    ASSERT_EQ(rtmfp::splitKeyMaterial(bytes.data(), c.length, &pool, &first, &last), c.ok) << c.length;
    if (!c.ok) continue;
    EXPECT_EQ(first->length(), c.length - 32);
    ASSERT_EQ(last->length(), 32u);
    EXPECT_EQ(last->data()[0], c.length - 32);
    EXPECT_EQ(pool.count(), 2);
  }
}

TEST(GroupRecordsTest, AMembersTextsAreLowercaseHex) {
  uint8_t bytes[32], peer[32];
  for (int i = 0; i < 32; ++i) {
    bytes[i] = static_cast<uint8_t>(0xA0 + i);
    peer[i] = static_cast<uint8_t>(i);
  }
  rtmfp::UInt256 address;
  address.fromBytes(bytes);
  auto* record = new rtmfp::GroupPeerRecord(address, peer);
  EXPECT_EQ(std::string(record->addressText()), rtmfp_test::toHex(bytes, 32));
  EXPECT_EQ(std::string(record->peerIdText()), rtmfp_test::toHex(peer, 32));
  record->release();
}

}  // namespace
