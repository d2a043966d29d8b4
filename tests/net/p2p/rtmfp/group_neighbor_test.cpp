// Members of a small in-process group talking through their neighbours: the join check (message form,
// group, mesh key, target), flows of unknown signatures, have sets from index lists, choking of interested
// neighbours, the denial limit, hellos with many addresses, postings sent whole or by ID, refused postings,
// exact-mode routing and rejected fetch results.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "group_test_world.h"
#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/send_flow.h"
#include "net/p2p/rtmfp/socket_address.h"
#include "rtmfp_test_support.h"

namespace {

using rtmfp::GroupMesh;
using rtmfp::GroupNeighbor;
using rtmfp::UInt256;
using rtmfp_test::Bytes;
using rtmfp_test::GroupWorld;

Bytes joinMessage(const Bytes& groupId, const std::optional<Bytes>& digest, const Bytes& target) {
  rtmfp::ByteBuffer out(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
  const uint8_t type = 0x01;
  out.appendBytes(&type, 1);
  if (!groupId.empty()) rtmfp::appendOption(0, groupId.data(), static_cast<uint32_t>(groupId.size()), &out);
  if (digest) rtmfp::appendOption(1, digest->data(), static_cast<uint32_t>(digest->size()), &out);
  if (!target.empty()) rtmfp::appendOption(3, target.data(), static_cast<uint32_t>(target.size()), &out);
  return Bytes(out.data(), out.data() + out.length());
}

TEST(GroupNeighborTest, MembersJoinOnlyWithTheSameMeshKey) {
  struct Case {
    std::optional<std::string> a, b;
    bool joined;
  } cases[] = {
      {"k1", "k1", true},
      {"k1", "k2", false},
      {std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.joined);
    GroupWorld world(2, 1, {c.a, c.b});
    world.joinPair();
    EXPECT_EQ(world.mesh(0)->neighborCount(), c.joined ? 1u : 0u);
    EXPECT_EQ(world.mesh(1)->neighborCount(), c.joined ? 1u : 0u);
  }
}

// Join messages handed to node 0's manager on a flow from node 1, for a second mesh of node 0 with or
// without a key. Every message names a third peer as its target, so the flow is closed in each case; a
// neighbour record for node 1 in that mesh shows that the message passed the check.
TEST(GroupNeighborTest, JoinCheck) {
  const Bytes other{'o', 't', 'h', 'e', 'r'};
  const Bytes key{'s', 'e', 'c', 'r', 'e', 't'};
  const Bytes third(32, 0x33);
  enum Digest { kNone, kWrong, kRight };
  struct Case {
    const char* name;
    bool keyed;
    Bytes groupId;
    Digest digest;
    bool onlyTypeByte;
    bool record;
  } cases[] = {
      {"the type byte alone", false, other, kNone, true, false},
      {"no group ID", false, {}, kNone, false, false},
      {"an unknown group", false, {'n', 'o'}, kNone, false, false},
      {"keyed, no digest", true, other, kNone, false, false},
      {"keyed, a wrong digest", true, other, kWrong, false, false},
      {"keyed, the HMAC of the near nonce", true, other, kRight, false, true},
      {"no key, any digest", false, other, kWrong, false, true},
      {"no key, no digest", false, other, kNone, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroupWorld world(2);
    world.joinPair();
    GroupMesh* second = world.node(0).manager->createMesh(other, c.keyed ? &key : nullptr, nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    GroupNeighbor* n = world.neighbor(0, 1);
    ASSERT_NE(n, nullptr);
    rtmfp::ReceiveFlow* flow = n->mainReceiveFlow();
    flow->retain();
    std::optional<Bytes> digest;
    if (c.digest == kWrong) digest = Bytes(32, 0x77);
    if (c.digest == kRight) {
      uint8_t nonce[64];
      const uint32_t length = flow->nearNonce(nonce, sizeof nonce);
      const std::string hex =
          rtmfp_test::python("import hmac, hashlib; print(hmac.new(b\"secret\", bytes.fromhex(\"" +
                             rtmfp_test::toHex(nonce, length) + "\"), hashlib.sha256).hexdigest())");
      digest = rtmfp_test::fromHex(hex);
    }
    const Bytes message = c.onlyTypeByte ? Bytes{0x01} : joinMessage(c.groupId, digest, third);
    flow->setKind(rtmfp::groupflow::kJoin);
    world.node(0).manager->onFlowMessage(flow, nullptr, message.data(), static_cast<uint32_t>(message.size()),
                                         0, 1);
    EXPECT_FALSE(flow->isOpen());
    EXPECT_EQ(second->findNeighbor(world.peerId(1)) != nullptr, c.record);
    flow->setKind(rtmfp::groupflow::kMain);
    flow->release();
    second->leave();
    second->release();
  }
}

TEST(GroupNeighborTest, FlowOfAnotherSignatureIsNotTaken) {
  GroupWorld world(2);
  world.joinPair();
  GroupNeighbor* n = world.neighbor(1, 0);
  rtmfp::SendFlow* flow =
      world.node(1).manager->openFlow(19, n->mainReceiveFlow(), n->peerId(), nullptr, 0, 65536, 1, nullptr);
  ASSERT_NE(flow, nullptr);
  const uint8_t byte = 1;
  flow->write(&byte, 1, nullptr);
  world.net().advance(2000);
  EXPECT_FALSE(flow->isOpen());
  // The neighbours are untouched.
  EXPECT_TRUE(world.neighbor(0, 1)->isJoined());
  flow->release();
}

TEST(GroupNeighborTest, HaveMessagesReadIndexLists) {
  struct Case {
    Bytes message;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
  } cases[] = {
      {{0x10, 7}, {{7, 7}}},
      {{0x10, 5, 2, 0, 1}, {{5, 7}, {9, 10}}},
  };
  for (const Case& c : cases) {
    GroupWorld world(2);
    world.joinPair();
    GroupNeighbor* n = world.neighbor(0, 1);
    n->onReplicationMessage(c.message.data(), static_cast<uint32_t>(c.message.size()));
    std::vector<std::pair<uint64_t, uint64_t>> got;
    n->peerHave().forEachRange(
        [](uint64_t low, uint64_t high, void* out) {
          static_cast<std::vector<std::pair<uint64_t, uint64_t>>*>(out)->push_back({low, high});
          return true;
        },
        &got);
    EXPECT_EQ(got, c.ranges);
  }
}

TEST(GroupNeighborTest, ChokingUnchokesTheSlowestThreeAndOneAtRandom) {
  for (int interested : {2, 5}) {
    SCOPED_TRACE(interested);
    GroupWorld world(interested + 1);
    world.introduceAllToFirst();
    world.net().advance(5000);
    world.mesh(0)->changeHaveRanges(0, 9, true);
    for (int i = 1; i <= interested; ++i) world.mesh(i)->changeWantRanges(0, 9, true);
    world.net().advance(500);
    world.node(0).manager->runMaintenance();
    const uint32_t expected = static_cast<uint32_t>(std::min(interested, 4));
    EXPECT_EQ(world.node(0).manager->unchokedCount(), expected);
    uint32_t unchoked = 0;
    for (int i = 1; i <= interested; ++i)
      if (world.neighbor(0, i)->flags() & GroupNeighbor::kUnchokedPeer) ++unchoked;
    EXPECT_EQ(unchoked, expected);
  }
}

TEST(GroupNeighborTest, ThirdDenialChokesAndDeniesWhatIsQueued) {
  GroupWorld world(2);
  world.joinPair();
  // Node 0 announces objects it then refuses to serve.
  world.mesh(0)->changeHaveRanges(0, 9, true);
  world.mesh(1)->changeWantRanges(0, 9, true);
  GroupNeighbor* server = world.neighbor(0, 1);
  bool seen = false;
  for (int step = 0; step < 300 && !seen; ++step) {
    world.net().advance(100);
    if (server->denials() >= GroupNeighbor::kDenialsBeforeChoke) seen = true;
  }
  ASSERT_TRUE(seen);
  EXPECT_FALSE(server->flags() & GroupNeighbor::kUnchokedPeer);
  EXPECT_EQ(server->queuedRequests(), 0u);
  world.net().advance(200);
  // The requester saw the choke and has nothing outstanding.
  GroupNeighbor* client = world.neighbor(1, 0);
  EXPECT_FALSE(client->flags() & GroupNeighbor::kUnchokedByPeer);
  EXPECT_TRUE(client->requested().isEmpty());
}

TEST(GroupNeighborTest, HelloKeepsSevenAddressesBesidesTheObservedOne) {
  GroupWorld world(2);
  world.joinPair();
  GroupNeighbor* n = world.neighbor(0, 1);
  rtmfp::ByteBuffer addresses(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
  for (uint16_t i = 0; i < 12; ++i) {
    rtmfp::SocketAddress* a = rtmfp_test::loopbackAddress(static_cast<uint16_t>(40000 + i));
    uint8_t encoded[19];
    addresses.appendBytes(encoded, static_cast<uint32_t>(a->encode(encoded)));
    a->release();
  }
  rtmfp::ByteBuffer hello(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
  const uint8_t type = 0x0a;
  hello.appendBytes(&type, 1);
  rtmfp::appendOption(10, addresses.data(), addresses.length(), &hello);
  rtmfp::appendVlu(0, &hello);
  n->onMainMessage(hello.data(), hello.length());
  const rtmfp::MeshMember* member = world.mesh(0)->findMember(world.peerId(1));
  ASSERT_NE(member, nullptr);
  ASSERT_EQ(member->addresses.size(), 8u);
  // The observed address (the member's own port) and the first seven of the hello.
  EXPECT_EQ(member->addresses[0]->port(), world.net().end(1).address()->port());
  for (uint16_t i = 0; i < 7; ++i) EXPECT_EQ(member->addresses[1 + i]->port(), 40000 + i);
}

// Messages written on node 0's posting flows to node 1 by the first relay pass.
TEST(GroupNeighborTest, ShortPostingsTravelWholeLongOnesByTheirId) {
  struct Case {
    size_t length;
    uint64_t dataMessages;
    uint64_t controlMessages;
  } cases[] = {{16, 1, 0}, {17, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    GroupWorld world(2);
    world.joinPair();
    const Bytes post(c.length, 'p');
    ASSERT_TRUE(world.mesh(0)->post(post.data(), static_cast<uint32_t>(post.size()), false));
    world.net().advance(150);
    GroupNeighbor* n = world.neighbor(0, 1);
    ASSERT_NE(n->postingDataSendFlow(), nullptr);
    ASSERT_NE(n->postingControlSendFlow(), nullptr);
    EXPECT_EQ(n->postingDataSendFlow()->nextSequenceNumber() - 1, c.dataMessages);
    EXPECT_EQ(n->postingControlSendFlow()->nextSequenceNumber() - 1, c.controlMessages);
    world.net().advance(3000);
    ASSERT_EQ(world.node(1).postings.size(), 1u);
    EXPECT_EQ(world.node(1).postings[0], post);
  }
}

TEST(GroupNeighborTest, RefusedPostingIsKeptButNotRelayed) {
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse);
    GroupWorld world(3);
    world.introduceAllToFirst();
    world.net().advance(20000);
    ASSERT_NE(world.neighbor(1, 2), nullptr);
    world.node(1).refusePostings = refuse;
    const Bytes post{'o', 'n', 'c', 'e'};
    world.mesh(0)->post(post.data(), static_cast<uint32_t>(post.size()), false);
    world.net().advance(5000);
    EXPECT_EQ(world.node(1).postings.size(), 1u);
    EXPECT_EQ(world.node(2).postings.size(), 1u);
    EXPECT_EQ(world.mesh(1)->postCount(), 1u);
    rtmfp::SendFlow* relay = world.neighbor(1, 2)->postingDataSendFlow();
    const uint64_t relayed = relay ? relay->nextSequenceNumber() - 1 : 0;
    EXPECT_EQ(relayed > 0, !refuse);
  }
}

TEST(GroupNeighborTest, ExactModeNeighbourTakesOnlyMessagesForItsOwnAddress) {
  GroupWorld world(2);
  world.joinPair();
  world.mesh(1)->setReceiveMode(0);
  world.net().advance(1000);
  UInt256 low, high, near, one;
  low.setZero();
  high.setMaximum();
  one.setOne();
  UInt256::add(world.mesh(1)->localAddress(), one, &near);
  const uint8_t data[] = {9};
  // Next to node 1's address: node 0, the only nearest-mode member, takes it.
  EXPECT_EQ(world.mesh(0)->sendToNearest(near, low, high, data, 1), GroupMesh::kDeliveredLocally);
  // Exactly at node 1's address: node 1 takes it.
  EXPECT_EQ(world.mesh(0)->sendToNearest(world.mesh(1)->localAddress(), low, high, data, 1),
            GroupMesh::kForwarded);
  world.net().advance(1000);
  EXPECT_EQ(world.node(0).routed.size(), 1u);
  EXPECT_EQ(world.node(1).routed.size(), 1u);
  EXPECT_EQ(world.node(1).routedLocal, 0);
}

TEST(GroupNeighborTest, RejectedFetchResultGoesBackIntoTheWantSet) {
  GroupWorld world(2);
  world.joinPair();
  world.node(0).objects[5] = Bytes{5};
  world.node(1).rejectFetches = true;
  world.mesh(0)->changeHaveRanges(5, 5, true);
  world.mesh(1)->changeWantRanges(5, 5, true);
  world.net().advance(15000);
  EXPECT_GE(world.node(1).fetched[5], 1);
  EXPECT_TRUE(world.mesh(1)->wantRanges().contains(5));
}

TEST(GroupNeighborTest, FetchOrderFollowsTheStrategy) {
  GroupWorld world(4);
  world.introduceAllToFirst();
  world.net().advance(20000);
  // Neighbours of node 0 hold 0-9, 0-4 and 0-2: 5-9 are the rarest.
  world.mesh(1)->changeHaveRanges(0, 9, true);
  world.mesh(2)->changeHaveRanges(0, 4, true);
  world.mesh(3)->changeHaveRanges(0, 2, true);
  world.net().advance(1000);
  GroupMesh* mesh = world.mesh(0);
  ASSERT_EQ(mesh->neighborCount(), 3u);
  mesh->changeWantRanges(0, 9, true);
  struct Case {
    int32_t strategy;
    int from;
    uint64_t index;
  } cases[] = {
      {GroupMesh::kLowestFirst, 1, 0},
      {GroupMesh::kRarestFirst, 1, 5},
      {GroupMesh::kRarestFirst, 2, 3},
      {GroupMesh::kRarestFirst, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strategy * 10 + c.from);
    mesh->setReplicationStrategy(c.strategy);
    uint64_t index = 99;
    ASSERT_TRUE(mesh->pickFetchIndex(world.neighbor(0, c.from)->peerHave(), &index));
    EXPECT_EQ(index, c.index);
  }
}

}  // namespace
