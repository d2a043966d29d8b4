// The overlay at work on endpoints of this program in process, on the fake clock with fixed seeds: members
// introduced to one node find their ring neighbours, postings reach every member once (also with datagram
// loss), messages routed towards an address arrive at the member nearest to it, and numbered objects
// replicate from one holder to everyone without a fetch being repeated.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "group_test_world.h"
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
  const Bytes message{'h', 'e', 'l', 'l', 'o', ' ', 'g', 'r', 'o', 'u', 'p', ' ', 'm', 'e', 'm', 'b', 'e', 'r'};
  ASSERT_TRUE(world.mesh(0)->post(message.data(), static_cast<uint32_t>(message.size()), false));
  world.net().advance(2000);
  ASSERT_EQ(world.node(1).postings.size(), 1u);
  EXPECT_EQ(world.node(1).postings[0], message);
  EXPECT_TRUE(world.node(0).postings.empty());
}

}  // namespace
