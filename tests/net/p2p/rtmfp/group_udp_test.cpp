// Four endpoints of this program on real UDP sockets on 127.0.0.1, on the real monotonic clock, join one
// group (each introduced to the first with its socket address): a posting reaches the other three once, a
// message routed to each member's own address arrives there, and objects one member holds replicate to
// the others. Each wait is for a condition, with a generous bound.
#include <gtest/gtest.h>

#include <poll.h>

#include <functional>
#include <memory>
#include <vector>

#include "group_test_world.h"
#include "udp_test_end.h"

namespace {

using rtmfp::GroupMesh;
using rtmfp::UInt256;
using rtmfp_test::Bytes;
using rtmfp_test::GroupNode;

using rtmfp_test::monotonicMs;

// One member: an end on its own socket with a mesh manager and the group's mesh.
class UdpMember {
 public:
  UdpMember() : end(true) {
    rtmfp::RtmfpInstance* instance = end.instance();
    node.manager = new rtmfp_test::RecordingMeshManager(instance);
    instance->setFlowDelegate(node.manager);
    node.manager->startMaintenance();
    const Bytes groupId{'u', 'd', 'p'};
    const Bytes key{'k'};
    node.mesh = node.manager->createMesh(groupId, &key, &node, nullptr);
    address_ = rtmfp_test::loopbackAddress(end.port());
    node.mesh->addAdvertisedAddress(address_);
  }
  ~UdpMember() {
    end.instance()->shutdown(rtmfp::Session::CloseKind::kAbort);
    end.step();
    node.mesh->leave();
    node.mesh->release();
    end.step();
    node.manager->release();
    address_->release();
  }
  Bytes peerId() {
    const Bytes epd = end.peerEpd();
    return Bytes(epd.begin() + 2, epd.end());
  }
  const rtmfp::SocketAddress* address() const { return address_; }

  rtmfp_test::UdpEnd end;
  GroupNode node;

 private:
  rtmfp::SocketAddress* address_;
};

bool runUntil(std::vector<std::unique_ptr<UdpMember>>& members, const std::function<bool()>& done,
              uint32_t limitMs) {
  const uint32_t start = monotonicMs();
  while (!done()) {
    if (monotonicMs() - start > limitMs) return false;
    std::vector<pollfd> fds;
    uint32_t wait = 5;
    for (auto& m : members) {
      fds.push_back({m->end.fd(), POLLIN, 0});
      wait = std::min(wait, m->end.instance()->waitTime(true));
    }
    ::poll(fds.data(), fds.size(), static_cast<int>(wait));
    for (auto& m : members) m->end.step();
  }
  return true;
}

TEST(GroupUdpTest, FourMembersJoinPostRouteAndReplicate) {
  std::vector<std::unique_ptr<UdpMember>> members;
  for (int i = 0; i < 4; ++i) members.push_back(std::make_unique<UdpMember>());
  for (int i = 1; i < 4; ++i) {
    const rtmfp::SocketAddress* list[] = {members[0]->address()};
    ASSERT_TRUE(members[i]->node.mesh->addMember(members[0]->peerId(), list, 1, 0));
  }
  // Hellos spread the members; the first two connect at once, so everyone meets everyone.
  ASSERT_TRUE(runUntil(
      members,
      [&members] {
        for (auto& m : members)
          if (m->node.mesh->neighborCount() != 3) return false;
        return true;
      },
      30000));

  const Bytes post(100, 'u');
  ASSERT_TRUE(members[2]->node.mesh->post(post.data(), static_cast<uint32_t>(post.size()), false));
  ASSERT_TRUE(runUntil(
      members,
      [&members] {
        for (int i : {0, 1, 3})
          if (members[i]->node.postings.size() != 1) return false;
        return true;
      },
      30000));
  EXPECT_TRUE(members[2]->node.postings.empty());

  UInt256 low, high;
  low.setZero();
  high.setMaximum();
  for (int to = 1; to < 4; ++to) {
    const uint8_t data[] = {static_cast<uint8_t>(to)};
    EXPECT_EQ(
        members[0]->node.mesh->sendToNearest(members[to]->node.mesh->localAddress(), low, high, data, 1),
        GroupMesh::kForwarded);
  }
  ASSERT_TRUE(runUntil(
      members,
      [&members] {
        for (int i = 1; i < 4; ++i)
          if (members[i]->node.routed.size() != 1) return false;
        return true;
      },
      30000));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(members[i]->node.routed[0], Bytes{static_cast<uint8_t>(i)});

  for (uint64_t index = 0; index < 10; ++index)
    members[0]->node.objects[index] = Bytes(3, static_cast<uint8_t>(index));
  members[0]->node.mesh->changeHaveRanges(0, 9, true);
  for (int i = 1; i < 4; ++i) members[i]->node.mesh->changeWantRanges(0, 9, true);
  runUntil(
      members, [] { return false; }, 300);
  // The choking pass that would come within ten seconds is run at once.
  members[0]->node.manager->runMaintenance();
  ASSERT_TRUE(runUntil(
      members,
      [&members] {
        for (int i = 1; i < 4; ++i)
          if (members[i]->node.fetched.size() != 10) return false;
        return true;
      },
      30000));
  for (int i = 1; i < 4; ++i)
    for (const auto& [index, count] : members[i]->node.fetched) EXPECT_EQ(count, 1);
}

}  // namespace
