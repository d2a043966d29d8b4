// One mesh on its own, on the fake clock: its first coverage and receive mode, posting IDs and records,
// routing without neighbours, the have and want sets, and the back-off of a member whose neighbour never
// comes up (its flow fails, or the join time-out closes it).
#include <gtest/gtest.h>

#include "group_test_world.h"
#include "net/p2p/rtmfp/uint256.h"

namespace {

using rtmfp::GroupMesh;
using rtmfp::UInt256;
using rtmfp_test::Bytes;
using rtmfp_test::GroupWorld;

TEST(GroupMeshTest, FreshMeshIsNearestModeAndCoversTheWholeRingFromItsAntipode) {
  GroupWorld world(1);
  GroupMesh* mesh = world.mesh(0);
  EXPECT_EQ(mesh->receiveModeOf(), 1);
  UInt256 half, antipode, one, before;
  half.setHalf();
  one.setOne();
  UInt256::add(mesh->localAddress(), half, &antipode);
  UInt256::subtract(antipode, one, &before);
  EXPECT_TRUE(UInt256::equals(mesh->coverageFrom(), antipode));
  EXPECT_TRUE(UInt256::equals(mesh->coverageTo(), before));
  EXPECT_EQ(mesh->estimatedMemberCount(), 1.0);
  // Exact mode covers this node's own address only.
  mesh->setReceiveMode(0);
  EXPECT_TRUE(UInt256::equals(mesh->coverageFrom(), mesh->localAddress()));
  EXPECT_TRUE(UInt256::equals(mesh->coverageTo(), mesh->localAddress()));
}

TEST(GroupMeshTest, PostingIdsAreTheFirstEightBytesOfTheDigestAndOneRecordEach) {
  // SHA-256("abc") = ba7816bf 8f01cfea 414140de ...
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(GroupMesh::postingId(abc, 3), (Bytes{0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea}));
  GroupWorld world(1);
  GroupMesh* mesh = world.mesh(0);
  struct Case {
    const uint8_t* data;
    uint32_t length;
    bool accepted;
    size_t records;
  } cases[] = {
      {abc, 3, true, 1},
      {abc, 3, true, 1},  // the same data: the same record
      {nullptr, 0, true, 2},
      {nullptr, 5, false, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mesh->post(c.data, c.length, false), c.accepted);
    EXPECT_EQ(mesh->postCount(), c.records);
  }
}

TEST(GroupMeshTest, RoutingWithoutNeighbours) {
  GroupWorld world(1);
  GroupMesh* mesh = world.mesh(0);
  UInt256 low, high, elsewhere, one;
  low.setZero();
  high.setMaximum();
  one.setOne();
  UInt256::add(mesh->localAddress(), one, &elsewhere);
  const uint8_t data[] = {1, 2};
  struct Case {
    int32_t mode;
    bool toSelf;
    int result;
  } cases[] = {
      {1, false, GroupMesh::kDeliveredLocally},  // nearest: this node is the nearest there is
      {0, true, GroupMesh::kDeliveredLocally},   // exact and exactly here
      {0, false, GroupMesh::kNoRoute},
  };
  for (const Case& c : cases) {
    mesh->setReceiveMode(c.mode);
    const size_t before = world.node(0).routed.size();
    EXPECT_EQ(mesh->sendToNearest(c.toSelf ? mesh->localAddress() : elsewhere, low, high, data, 2), c.result);
    EXPECT_EQ(world.node(0).routed.size() - before, c.result == GroupMesh::kDeliveredLocally ? 1u : 0u);
  }
  EXPECT_EQ(world.node(0).routedLocal, 2);
  EXPECT_EQ(mesh->sendToNeighbor(0, data, 2), GroupMesh::kNoRoute);
  EXPECT_EQ(mesh->sendToNeighbor(2, data, 2), GroupMesh::kNoRoute);
  mesh->close();
  EXPECT_EQ(mesh->sendToNearest(mesh->localAddress(), low, high, data, 2), GroupMesh::kFailed);
  EXPECT_FALSE(mesh->post(data, 2, false));
}

TEST(GroupMeshTest, HaveAndWantSetsExcludeEachOther) {
  GroupWorld world(1);
  GroupMesh* mesh = world.mesh(0);
  mesh->changeWantRanges(0, 9, true);
  mesh->changeHaveRanges(3, 5, true);
  EXPECT_TRUE(mesh->haveRanges().contains(4));
  EXPECT_FALSE(mesh->wantRanges().contains(4));
  EXPECT_TRUE(mesh->wantRanges().contains(2));
  mesh->changeWantRanges(4, 4, true);
  EXPECT_FALSE(mesh->haveRanges().contains(4));
  EXPECT_TRUE(mesh->wantRanges().contains(4));
  EXPECT_FALSE(mesh->wantsNothing());
  mesh->changeWantRanges(0, 9, false);
  EXPECT_TRUE(mesh->wantsNothing());
}

TEST(GroupMeshTest, NeighbourThatNeverComesUpIsGoneWithin120sAndDoublesTheBackoff) {
  GroupWorld world(1);
  GroupMesh* mesh = world.mesh(0);
  const Bytes nobody(32, 0x5a);
  rtmfp::SocketAddress* silent = rtmfp_test::loopbackAddress(2999);
  const rtmfp::SocketAddress* list[] = {silent};
  ASSERT_TRUE(mesh->addMember(nobody, list, 1, 0));
  for (uint64_t expected : {128u, 256u, 512u, 900u, 900u}) {
    SCOPED_TRACE(expected);
    ASSERT_NE(mesh->findNeighbor(nobody), nullptr);
    world.net().advance(121000);
    EXPECT_EQ(mesh->findNeighbor(nobody), nullptr);
    EXPECT_EQ(mesh->findMember(nobody)->backoff, expected);
    EXPECT_TRUE(mesh->ensureNeighbor(nobody));
  }
  EXPECT_EQ(world.node(0).connects, 0);
  silent->release();
}

TEST(GroupMeshTest, MemberEstimateFromTheRingNeighbours) {
  for (int count : {4, 6}) {
    SCOPED_TRACE(count);
    GroupWorld world(count);
    world.introduceAllToFirst();
    world.net().advance(20000);
    GroupMesh* mesh = world.mesh(0);
    const auto& ring = mesh->ring();
    ASSERT_EQ(ring.size(), static_cast<size_t>(count - 1));
    if (count == 4) {
      EXPECT_EQ(mesh->estimatedMemberCount(), 4.0);
      continue;
    }
    // The arc from the second neighbour counter-clockwise to the second clockwise.
    UInt256 arc;
    UInt256::subtract(ring[1]->address(), ring[ring.size() - 2]->address(), &arc);
    EXPECT_DOUBLE_EQ(mesh->estimatedMemberCount(), 4.0 / arc.toFraction() + 1.0);
  }
}

// Hint-only members (no neighbours) of one mesh, all just heard.
void addHints(GroupMesh* mesh, int count, uint8_t tag) {
  for (int i = 0; i < count; ++i) {
    Bytes id(32, tag);
    id[0] = static_cast<uint8_t>(i);
    ASSERT_TRUE(mesh->addMember(id, nullptr, 0, 2));
  }
}

TEST(GroupMeshTest, MemberExpiry) {
  struct Case {
    int members;
    size_t mostRemoved;
  } cases[] = {{19, 0}, {25, 25 / 8}, {40, 40 / 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    GroupWorld world(1);
    GroupMesh* mesh = world.mesh(0);
    addHints(mesh, c.members, 0x11);
    const size_t before = mesh->memberCount();
    mesh->expireMembers();
    EXPECT_LE(before - mesh->memberCount(), c.mostRemoved);
    if (c.members >= 20) EXPECT_LT(mesh->memberCount(), before);
  }
  // Past the expiry time every member goes but the always-desired one.
  GroupWorld world(1);
  GroupMesh* mesh = world.mesh(0);
  addHints(mesh, 5, 0x22);
  Bytes pinned(32, 0x22);
  pinned[0] = 0;
  mesh->findMember(pinned)->flags |= rtmfp::MeshMember::kAlwaysDesired;
  mesh->setMemberExpiry(1000);
  world.net().advance(3000);
  mesh->expireMembers();
  EXPECT_EQ(mesh->memberCount(), 1u);
  EXPECT_NE(mesh->findMember(pinned), nullptr);
}

TEST(GroupMeshTest, MembersAndAddressesStayBounded) {
  GroupWorld world(1);
  GroupMesh* mesh = world.mesh(0);
  for (int i = 0; i < 4200; ++i) {
    Bytes id(32, 0x44);
    id[0] = static_cast<uint8_t>(i);
    id[1] = static_cast<uint8_t>(i >> 8);
    mesh->addMember(id, nullptr, 0, 2);
  }
  EXPECT_EQ(mesh->memberCount(), GroupMesh::kMaxMembers);
  std::vector<rtmfp::SocketAddress*> addresses;
  for (uint16_t i = 0; i < 12; ++i)
    addresses.push_back(rtmfp_test::loopbackAddress(static_cast<uint16_t>(41000 + i)));
  rtmfp::MeshMember* member = mesh->members().begin()->second;
  for (rtmfp::SocketAddress* a : addresses) member->addAddress(a);
  EXPECT_EQ(member->addresses.size(), rtmfp::MeshMember::kMaxAddresses);
  for (rtmfp::SocketAddress* a : addresses) a->release();
}

}  // namespace
