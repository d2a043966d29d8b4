// What one group member writes to its neighbour, as the neighbour's manager receives it: the join message
// (with Python's HMAC of the neighbour's nonce), neighbour hellos with their options and advertised
// members, and have announcements; and a neighbour whose peer never opens its main flow back.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "group_test_world.h"
#include "rtmfp_test_support.h"

namespace {

using rtmfp::groupflow::kJoin;
using rtmfp::groupflow::kMain;
using rtmfp::groupflow::kReplication;
using rtmfp_test::Bytes;
using rtmfp_test::GroupWorld;
using rtmfp_test::toHex;

TEST(GroupWireTest, JoinMessageCarriesGroupDigestAndTarget) {
  GroupWorld world(2);
  world.joinPair();
  const auto joins = world.node(1).manager->messages(kJoin, 0x01);
  ASSERT_EQ(joins.size(), 1u);
  rtmfp::ReceiveFlow* flow = world.neighbor(1, 0)->mainReceiveFlow();
  uint8_t nonce[64];
  const uint32_t n = flow->nearNonce(nonce, sizeof nonce);
  const std::string digest =
      rtmfp_test::python("import hmac, hashlib; print(hmac.new(b\"mesh-key\", bytes.fromhex(\"" +
                         toHex(nonce, n) + "\"), hashlib.sha256).hexdigest())");
  // 01, option 0 "group", option 1 the digest, option 3 the peer ID of node 1.
  const std::string expected =
      "01"
      "0600" +
      toHex(reinterpret_cast<const uint8_t*>("group"), 5) + "2101" + digest + "2103" + toHex(world.peerId(1));
  EXPECT_EQ(toHex(joins[0]), expected);
}

std::string encoded(const rtmfp::SocketAddress* address, int origin) {
  rtmfp::SocketAddress copy;
  copy.assign(*address);
  copy.setOrigin(origin);
  uint8_t bytes[19];
  return toHex(bytes, static_cast<size_t>(copy.encode(bytes)));
}

TEST(GroupWireTest, HelloOptionsAndAdvertisedMembers) {
  GroupWorld world(3);
  // Node 0 also has a link-local IPv6 address, which it never advertises.
  rtmfp::SocketAddress linkLocal;
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(3000);
  inet_pton(AF_INET6, "fe80::1", &v6.sin6_addr);
  linkLocal.assignSockaddr(reinterpret_cast<sockaddr*>(&v6));
  world.mesh(0)->addAdvertisedAddress(&linkLocal);
  world.joinPair();
  const std::string observed = "080d" + encoded(world.net().end(1).address(), 2);
  const std::string own = "080a" + encoded(world.net().end(0).address(), 0);
  // The hello on joining: no refresh, the peer's address as seen, this end's own address, the marker.
  const auto hellos = world.node(1).manager->messages(kMain, 0x0a);
  ASSERT_FALSE(hellos.empty());
  EXPECT_EQ(toHex(hellos[0]), "0a" + observed + own + "00");

  // With node 2 a neighbour of node 0, a refresh hello to node 1 advertises it with its address.
  world.introduce(2, 0);
  world.net().advance(3000);
  ASSERT_NE(world.neighbor(0, 2), nullptr);
  world.node(1).manager->received.clear();
  ASSERT_TRUE(world.neighbor(0, 1)->sendNeighborHello(true));
  world.net().advance(100);
  const auto refresh = world.node(1).manager->messages(kMain, 0x0a);
  ASSERT_FALSE(refresh.empty());
  const rtmfp::MeshMember* two = world.mesh(0)->findMember(world.peerId(2));
  const uint8_t age = static_cast<uint8_t>(world.net().end(0).instance()->secondsTick() - two->lastHeard);
  const std::string member = "20" + toHex(world.peerId(2)) + toHex(&age, 1) + "080a" +
                             encoded(world.net().end(2).address(), 0) + "00";
  EXPECT_EQ(toHex(refresh.back()),
            "0a"
            "0100" +
                observed + own + "00" + member);

  // An overcrowded mesh says so after the refresh option.
  world.mesh(0)->setOvercrowdedForTesting(true);
  ASSERT_TRUE(world.neighbor(0, 1)->sendNeighborHello(true));
  world.net().advance(100);
  const auto crowded = world.node(1).manager->messages(kMain, 0x0a);
  const uint8_t later = static_cast<uint8_t>(world.net().end(0).instance()->secondsTick() - two->lastHeard);
  EXPECT_EQ(toHex(crowded.back()),
            "0a"
            "0100"
            "010f" +
                observed + own + "00" + "20" + toHex(world.peerId(2)) + toHex(&later, 1) + "080a" +
                encoded(world.net().end(2).address(), 0) + "00");
}

TEST(GroupWireTest, HaveAnnouncements) {
  GroupWorld world(2);
  world.joinPair();
  world.mesh(0)->changeHaveRanges(3, 9, true);
  world.mesh(0)->changeHaveRanges(20, 20, true);
  world.mesh(0)->changeHaveRanges(5, 5, false);
  world.net().advance(500);
  std::vector<std::string> got;
  for (const auto& [kind, bytes] : world.node(1).manager->received)
    if (kind == kReplication) got.push_back(toHex(bytes));
  // The whole have set when the flow opens, then each change.
  const std::vector<std::string> expected = {"100306", "100306", "1014", "1105"};
  EXPECT_EQ(got, expected);
}

TEST(GroupWireTest, NeighbourWithoutThePeersMainFlowClosesAfter120s) {
  GroupWorld world(2);
  // Node 1 takes the flow but has no group layer to answer it.
  world.net().end(1).instance()->setFlowDelegate(&world.net().end(1).recorder());
  world.introduce(0, 1);
  world.net().advance(3000);
  rtmfp::GroupNeighbor* n = world.neighbor(0, 1);
  ASSERT_NE(n, nullptr);
  EXPECT_FALSE(n->isJoined());
  world.net().advance(115000);
  EXPECT_NE(world.neighbor(0, 1), nullptr);
  world.net().advance(3000);
  EXPECT_EQ(world.neighbor(0, 1), nullptr);
  EXPECT_EQ(world.node(0).connects, 0);
}

}  // namespace
