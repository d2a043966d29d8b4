// The overlay at work on endpoints of this program in process, on the fake clock with fixed seeds: members
// introduced to one node find their ring neighbours, postings reach every member once (also with datagram
// loss), messages routed towards an address arrive at the member nearest to it, and numbered objects
// replicate from one holder to everyone without a fetch being repeated.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "group_test_world.h"
#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/uint256.h"

namespace {

using rtmfp::GroupMesh;
using rtmfp::UInt256;
using rtmfp_test::Bytes;
using rtmfp_test::GroupWorld;

TEST(GroupOverlayTest, TwoMembersBecomeNeighboursAndExchange) {
  GroupWorld world(2);
  ASSERT_TRUE(world.introduce(1, 0));
  world.net().advance(3000);
  EXPECT_EQ(world.mesh(0)->neighborCount(), 1u);
  EXPECT_EQ(world.mesh(1)->neighborCount(), 1u);
  EXPECT_EQ(world.node(0).connects, 1);
  EXPECT_EQ(world.node(1).connects, 1);
  const Bytes message{'h', 'e', 'l', 'l', 'o', ' ', 'g', 'r', 'o',
                      'u', 'p', ' ', 'm', 'e', 'm', 'b', 'e', 'r'};
  ASSERT_TRUE(world.mesh(0)->post(message.data(), static_cast<uint32_t>(message.size()), false));
  world.net().advance(2000);
  ASSERT_EQ(world.node(1).postings.size(), 1u);
  EXPECT_EQ(world.node(1).postings[0], message);
  EXPECT_TRUE(world.node(0).postings.empty());
}

// The members of a settled world of `count` nodes, all introduced to node 0.
void settle(GroupWorld* world, uint32_t ms = 240000) {
  world->introduceAllToFirst();
  world->net().advance(ms);
}

// Index of the node whose address is nearest to the point (the shorter way round the ring).
int nearestNode(GroupWorld* world, const UInt256& point) {
  int best = -1;
  UInt256 bestDistance;
  for (int i = 0; i < world->size(); ++i) {
    UInt256 d;
    UInt256::distance(point, world->mesh(i)->localAddress(), &d);
    if (best < 0 || UInt256::lessThan(d, bestDistance)) {
      best = i;
      bestDistance.assign(d);
    }
  }
  return best;
}

TEST(GroupOverlayTest, SettledRingHasSuccessorsAndPredecessorsAndEstimatesItsSize) {
  GroupWorld world(30);
  settle(&world);
  std::vector<int> order(30);
  for (int i = 0; i < 30; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&world](int a, int b) {
    return UInt256::lessThan(world.mesh(a)->localAddress(), world.mesh(b)->localAddress());
  });
  double estimates = 0;
  for (int k = 0; k < 30; ++k) {
    const int i = order[k];
    SCOPED_TRACE(i);
    std::set<int> neighbours;
    for (const rtmfp::GroupNeighbor* n : world.mesh(i)->ring())
      for (int j = 0; j < 30; ++j)
        if (UInt256::equals(n->address(), world.mesh(j)->localAddress())) neighbours.insert(j);
    for (int step = 1; step <= 3; ++step) {
      EXPECT_TRUE(neighbours.count(order[(k + step) % 30])) << "successor " << step;
      EXPECT_TRUE(neighbours.count(order[(k + 30 - step) % 30])) << "predecessor " << step;
    }
    estimates += world.mesh(i)->estimatedMemberCount();
  }
  const double mean = estimates / 30;
  EXPECT_GT(mean, 15.0);
  EXPECT_LT(mean, 60.0);
}

TEST(GroupOverlayTest, PostReachesEveryMemberOnceAlsoWithLoss) {
  for (double loss : {0.0, 0.05}) {
    SCOPED_TRACE(loss);
    // Outlives the world, whose datagrams it decides on until the end.
    std::mt19937 random(7);
    GroupWorld world(30);
    settle(&world);
    world.net().dropIf = [&random, loss](const rtmfp_test::Datagram&, int) {
      return std::uniform_real_distribution<double>(0, 1)(random) < loss;
    };
    // One posting sent whole (short) and one announced by its ID (long).
    const Bytes shortPost{'s', 'h', 'o', 'r', 't'};
    const Bytes longPost(300, 'L');
    ASSERT_TRUE(world.mesh(3)->post(shortPost.data(), static_cast<uint32_t>(shortPost.size()), false));
    ASSERT_TRUE(world.mesh(17)->post(longPost.data(), static_cast<uint32_t>(longPost.size()), false));
    world.net().advance(60000);
    for (int i = 0; i < 30; ++i) {
      SCOPED_TRACE(i);
      const auto& got = world.node(i).postings;
      EXPECT_EQ(std::count(got.begin(), got.end(), shortPost), i == 3 ? 0 : 1);
      EXPECT_EQ(std::count(got.begin(), got.end(), longPost), i == 17 ? 0 : 1);
    }
    world.net().dropIf = nullptr;
  }
}

TEST(GroupOverlayTest, SendToNearestArrivesAtTheNearestMember) {
  GroupWorld world(30);
  settle(&world);
  std::mt19937 random(11);
  UInt256 low, high;
  low.setZero();
  high.setMaximum();
  for (int from = 0; from < 30; ++from) {
    SCOPED_TRACE(from);
    uint8_t bytes[32];
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    UInt256 destination;
    destination.fromBytes(bytes);
    const int expected = nearestNode(&world, destination);
    std::vector<size_t> before;
    for (int i = 0; i < 30; ++i) before.push_back(world.node(i).routed.size());
    const Bytes message{'r', static_cast<uint8_t>(from)};
    const int result = world.mesh(from)->sendToNearest(destination, low, high, message.data(), 2);
    EXPECT_EQ(result, from == expected ? GroupMesh::kDeliveredLocally : GroupMesh::kForwarded);
    world.net().advance(2000);
    for (int i = 0; i < 30; ++i)
      EXPECT_EQ(world.node(i).routed.size() - before[i], i == expected ? 1u : 0u) << "node " << i;
    EXPECT_EQ(world.node(expected).routed.back(), message);
  }
}

TEST(GroupOverlayTest, ObjectsReplicateFromOneHolderToEveryoneOnce) {
  GroupWorld world(30);
  settle(&world);
  for (uint64_t index = 0; index < 100; ++index)
    world.node(0).objects[index] = Bytes(1 + index % 7, static_cast<uint8_t>(index));
  world.mesh(0)->changeHaveRanges(0, 99, true);
  for (int i = 1; i < 30; ++i) world.mesh(i)->changeWantRanges(0, 99, true);
  // Objects a node fetched it serves in turn.
  for (int round = 0; round < 60; ++round) {
    world.net().advance(5000);
    for (int i = 1; i < 30; ++i) {
      auto& node = world.node(i);
      for (const auto& [index, count] : node.fetched)
        if (!world.mesh(i)->haveRanges().contains(index)) world.mesh(i)->changeHaveRanges(index, index, true);
    }
  }
  for (int i = 1; i < 30; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(world.node(i).fetched.size(), 100u);
    for (const auto& [index, count] : world.node(i).fetched) EXPECT_EQ(count, 1) << index;
    EXPECT_TRUE(world.mesh(i)->wantRanges().isEmpty());
  }
}

// What a run leaves behind: each node's ring as peer IDs, and who received the posting; every datagram it
// sent (time, sender, port and bytes) into `datagrams` when given.
std::pair<std::vector<std::vector<Bytes>>, std::vector<size_t>> runOnce(
    uint32_t seed, std::vector<Bytes>* datagrams = nullptr) {
  GroupWorld world(10, seed);
  if (datagrams)
    world.net().dropIf = [datagrams](const rtmfp_test::Datagram& d, int) {
      Bytes line = {uint8_t(d.time >> 24), uint8_t(d.time >> 16),  uint8_t(d.time >> 8), uint8_t(d.time),
                    uint8_t(d.from),       uint8_t(d.toPort >> 8), uint8_t(d.toPort)};
      line.insert(line.end(), d.bytes.begin(), d.bytes.end());
      datagrams->push_back(std::move(line));
      return false;
    };
  settle(&world, 60000);
  const Bytes message(40, 'x');
  world.mesh(4)->post(message.data(), static_cast<uint32_t>(message.size()), false);
  world.net().advance(5000);
  std::vector<std::vector<Bytes>> rings;
  for (int i = 0; i < 10; ++i) {
    std::vector<Bytes> ring;
    for (const rtmfp::GroupNeighbor* n : world.mesh(i)->ring()) ring.push_back(n->peerId());
    rings.push_back(ring);
  }
  std::vector<size_t> received;
  for (int i = 0; i < 10; ++i) received.push_back(world.node(i).postings.size());
  return {rings, received};
}

TEST(GroupOverlayTest, RunWithTheSameSeedBuildsTheSameTopology) {
  std::vector<Bytes> firstDatagrams, secondDatagrams;
  const auto first = runOnce(5, &firstDatagrams);
  const auto second = runOnce(5, &secondDatagrams);
  EXPECT_EQ(first.first, second.first);
  EXPECT_EQ(first.second, second.second);
  // Byte for byte, whatever the addresses the allocator handed out.
  ASSERT_EQ(firstDatagrams.size(), secondDatagrams.size());
  size_t differing = 0;
  for (size_t i = 0; i < firstDatagrams.size(); ++i) differing += firstDatagrams[i] != secondDatagrams[i];
  EXPECT_EQ(differing, 0u) << "of " << firstDatagrams.size();
  const auto other = runOnce(6);
  EXPECT_NE(first.first, other.first);
}

// A hello naming a member not yet known: the first two hellos of a mesh connect to it at once, a later one
// waits for the topology pass.
TEST(GroupOverlayTest, FirstTwoHellosRunTheConnectStep) {
  GroupWorld world(5);
  world.introduce(1, 0);
  world.net().advance(3000);
  rtmfp::GroupNeighbor* n = world.neighbor(0, 1);
  ASSERT_NE(n, nullptr);
  auto helloNaming = [&world](int member) {
    rtmfp::ByteBuffer hello(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
    const uint8_t type = 0x0a;
    hello.appendBytes(&type, 1);
    rtmfp::appendVlu(0, &hello);
    const Bytes id = world.peerId(member);
    rtmfp::appendVlu(id.size(), &hello);
    hello.appendBytes(id.data(), static_cast<uint32_t>(id.size()));
    rtmfp::appendVlu(1, &hello);
    uint8_t encoded[19];
    const int length = world.net().end(member).address()->encode(encoded);
    rtmfp::appendOption(10, encoded, static_cast<uint32_t>(length), &hello);
    rtmfp::appendVlu(0, &hello);
    return Bytes(hello.data(), hello.data() + hello.length());
  };
  // Node 0 has had one hello (from node 1 on joining): the next one is its second.
  Bytes second = helloNaming(2);
  n->onMainMessage(second.data(), static_cast<uint32_t>(second.size()));
  EXPECT_NE(world.mesh(0)->findNeighbor(world.peerId(2)), nullptr);
  Bytes third = helloNaming(3);
  n->onMainMessage(third.data(), static_cast<uint32_t>(third.size()));
  EXPECT_NE(world.mesh(0)->findMember(world.peerId(3)), nullptr);
  EXPECT_EQ(world.mesh(0)->findNeighbor(world.peerId(3)), nullptr);
  world.net().advance(31000);
  EXPECT_NE(world.mesh(0)->findNeighbor(world.peerId(3)), nullptr);
}

}  // namespace
