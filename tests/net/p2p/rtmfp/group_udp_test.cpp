// Four endpoints of this program on real UDP sockets on 127.0.0.1, on the real monotonic clock, join one
// group (each introduced to the first with its socket address): a posting reaches the other three once, a
// message routed to each member's own address arrives there, and objects one member holds replicate to
// the others. Each wait is for a condition, with a generous bound.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "group_test_world.h"
#include "net/p2p/rtmfp/endpoint_discriminator.h"
#include "net/p2p/rtmfp/rtmfp_instance.h"

namespace {

using rtmfp::GroupMesh;
using rtmfp::UInt256;
using rtmfp_test::Bytes;
using rtmfp_test::GroupNode;

uint32_t monotonicMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// One member on its own socket; datagrams go where the endpoint addresses them.
class UdpMember : public rtmfp::InstanceHost {
 public:
  UdpMember() : profile_(false, nullptr, nullptr), codec_(true) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    address_.assignSockaddr(reinterpret_cast<sockaddr*>(&a));
    instance_ = new rtmfp::RtmfpInstance(this, &recorder_, &profile_, &codec_);
    interface_ = instance_->addInterface(rtmfp::InterfaceScheduler::kIpv4);
    node.manager = new rtmfp::MeshManager(instance_);
    instance_->setFlowDelegate(node.manager);
    node.manager->startMaintenance();
    const Bytes groupId{'u', 'd', 'p'};
    const Bytes key{'k'};
    node.mesh = node.manager->createMesh(groupId, &key, &node, nullptr);
    node.mesh->addAdvertisedAddress(&address_);
  }
  ~UdpMember() override {
    instance_->shutdown(rtmfp::Session::CloseKind::kAbort);
    step();
    node.mesh->leave();
    node.mesh->release();
    step();
    node.manager->release();
    work_.clear();
    instance_->release();
    ::close(fd_);
  }

  uint32_t now() override { return monotonicMs(); }
  void postWork(int32_t type, rtmfp::RefObject* object, void*) override { work_.push_back({type, object}); }
  void requestTransmit(int32_t id) override { wanted_.insert(id); }
  void sendPacket(const uint8_t* bytes, uint32_t length, const rtmfp::SocketAddress* to, int32_t) override {
    sockaddr_storage storage{};
    size_t size = sizeof storage;
    if (!to->copySockaddr(reinterpret_cast<sockaddr*>(&storage), &size)) return;
    ::sendto(fd_, bytes, length, 0, reinterpret_cast<sockaddr*>(&storage), static_cast<socklen_t>(size));
  }
  void closed() override {}

  void step() {
    uint8_t buffer[9000];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t n;
    while ((n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length)) >= 0) {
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
  Bytes peerId() {
    uint8_t epd[rtmfp::EndpointDiscriminator::kCertificateEpdSize];
    rtmfp::EndpointDiscriminator::certificateEpd(&profile_.ownCertificate(), epd);
    return Bytes(epd + 2, epd + sizeof epd);
  }
  int fd() const { return fd_; }
  const rtmfp::SocketAddress* address() const { return &address_; }
  rtmfp::RtmfpInstance* instance() { return instance_; }

  GroupNode node;

 private:
  int fd_;
  rtmfp::SocketAddress address_;
  rtmfp::CryptoProfile profile_;
  rtmfp::FlowMetadataCodec codec_;
  rtmfp_test::RecordingDelegate recorder_;
  rtmfp::RtmfpInstance* instance_;
  int32_t interface_;
  std::deque<std::pair<int32_t, rtmfp::RefObject*>> work_;
  std::set<int32_t> wanted_;
};

bool runUntil(std::vector<std::unique_ptr<UdpMember>>& members, const std::function<bool()>& done,
              uint32_t limitMs) {
  const uint32_t start = monotonicMs();
  while (!done()) {
    if (monotonicMs() - start > limitMs) return false;
    std::vector<pollfd> fds;
    uint32_t wait = 5;
    for (auto& m : members) {
      fds.push_back({m->fd(), POLLIN, 0});
      wait = std::min(wait, m->instance()->waitTime(true));
    }
    ::poll(fds.data(), fds.size(), static_cast<int>(wait));
    for (auto& m : members) m->step();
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
    EXPECT_EQ(members[0]->node.mesh->sendToNearest(members[to]->node.mesh->localAddress(), low, high, data, 1),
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

  for (uint64_t index = 0; index < 10; ++index) members[0]->node.objects[index] = Bytes(3, static_cast<uint8_t>(index));
  members[0]->node.mesh->changeHaveRanges(0, 9, true);
  for (int i = 1; i < 4; ++i) members[i]->node.mesh->changeWantRanges(0, 9, true);
  runUntil(members, [] { return false; }, 300);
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
