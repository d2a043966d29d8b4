// The rtmfp connection on real UDP sockets on 127.0.0.1: serverless connects, the network thread (its pipes,
// jobs and marshalled calls, output, closing and a failed poll), the server's addresses, the announced
// addresses, the group sockets, and groups joined through two serverless connections.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "connection_test_client.h"
#include "net/p2p/connection/net_group_operations.h"
#include "net/p2p/rtmfp/group_handle.h"
#include "net/p2p/rtmfp/group_mesh.h"
#include "net/p2p/rtmfp/socket_address.h"
#include "platform/host/net/socket_calls.h"
#include "tests/net/rtmp/recording_stream_channel.h"
#include "tests/support/stub_resolver.h"

namespace {

using coreplayer::RtmfpConnection;
using rtmfp_test::ConnectionRun;

bool isLowerHex(const std::string& text) {
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)))
      return false;
  return true;
}

TEST(RtmfpConnectionServerless, ConnectsAtOnceWithoutTraffic) {
  for (const char* url : {"rtmfp:", "RTMFP:"}) {
    ConnectionRun run;
    const std::string before = run.connection.nearId();
    ASSERT_TRUE(run.start("", 0, url)) << url;
    EXPECT_TRUE(run.connection.isServerless());
    EXPECT_EQ(run.client.statusList(), std::vector<std::string>{"NetConnection.Connect.Success"}) << url;
    const std::string near = run.connection.nearId();
    EXPECT_EQ(near.size(), 64u);
    EXPECT_TRUE(isLowerHex(near)) << near;
    EXPECT_EQ(near, before) << "the peer ID is the profile's from construction on";
    // A second connect on the running connection changes nothing.
    bool again = false;
    ASSERT_TRUE(run.connection.marshal([&] { again = run.connection.connect("", 0, url); }));
    EXPECT_TRUE(again);
    EXPECT_EQ(run.client.statusList().size(), 1u);
    EXPECT_EQ(run.connection.farId(), "");
    EXPECT_EQ(run.connection.datagramsSent(), 0u) << url;
    run.stop();
    EXPECT_EQ(run.runResult.load(), 0);
    EXPECT_EQ(run.connection.state(), RtmfpConnection::kClosed);
    // After close a marshalled call is not made and answers its default.
    bool ran = false;
    EXPECT_FALSE(run.connection.marshal([&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(run.connection.nearId(), "");
    EXPECT_TRUE(run.connection.peerInfoAddresses().empty());
  }
}

TEST(RtmfpConnectionThread, EachPipeWakesTheLoopAndAFailedPollEndsIt) {
  ConnectionRun run;
  ASSERT_TRUE(run.start("", 0, "rtmfp:"));
  // The job pipe: queued jobs run in order.
  std::vector<int> order;
  std::mutex orderLock;
  for (int i = 0; i < 3; ++i)
    run.connection.post([&, i] {
      std::lock_guard<std::mutex> hold(orderLock);
      order.push_back(i);
    });
  // The call pipe: a marshalled call runs on the network thread and is waited for.
  std::thread::id where;
  ASSERT_TRUE(run.connection.marshal([&] { where = std::this_thread::get_id(); }));
  EXPECT_NE(where, std::this_thread::get_id());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  // The output pipe: with nothing to service, a serverless connection runs one send step.
  const int steps = run.client.sendSteps.load();
  run.connection.wakeForOutput();
  ASSERT_TRUE(run.waitFor([&] { return run.client.sendSteps.load() > steps; }));
  // A failed poll begins closing, and the loop ends with −1.
  run.connection.failNextPollForTesting();
  run.connection.post([] {});
  run.join();
  EXPECT_EQ(run.runResult.load(), -1);
  EXPECT_EQ(run.connection.state(), RtmfpConnection::kClosed);
}

// A marshalled call waits at most its bound: a network thread busy for longer drops the late call without
// running it, and the caller has its default.
TEST(RtmfpConnectionThread, ALateMarshalledCallIsDropped) {
  ConnectionRun run;
  ASSERT_TRUE(run.start("", 0, "rtmfp:"));
  std::atomic<bool> release{false};
  run.connection.post([&] {
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  bool ran = false;
  std::thread unblock([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(RtmfpConnection::kCallTimeoutMs + 200));
    release = true;
  });
  EXPECT_FALSE(run.connection.marshal([&] { ran = true; }));
  unblock.join();
  // The loop goes on, and the dropped call never runs.
  ASSERT_TRUE(run.connection.marshal([] {}));
  EXPECT_FALSE(ran);
  run.stop();
}

// Records where datagrams go and lets only loopback ones leave.
class SendRecorder : public tarro::testing::StubResolver {
 public:
  ssize_t sendTo(int fd, const void* data, size_t length, const sockaddr* to, socklen_t toLength) override {
    char text[INET6_ADDRSTRLEN] = {};
    bool loopback = false;
    if (to->sa_family == AF_INET) {
      const auto* a = reinterpret_cast<const sockaddr_in*>(to);
      inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
      loopback = (ntohl(a->sin_addr.s_addr) >> 24) == 127;
    } else if (to->sa_family == AF_INET6) {
      const auto* a = reinterpret_cast<const sockaddr_in6*>(to);
      inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
      loopback = IN6_IS_ADDR_LOOPBACK(&a->sin6_addr);
    }
    {
      std::lock_guard<std::mutex> hold(lock);
      destinations.insert(text);
    }
    if (!loopback) return static_cast<ssize_t>(length);
    return SocketCalls::sendTo(fd, data, length, to, toLength);
  }
  std::set<std::string> sent() {
    std::lock_guard<std::mutex> hold(lock);
    return destinations;
  }
  std::mutex lock;
  std::set<std::string> destinations;
};

TEST(RtmfpConnectionServer, AServerIsTriedAtTheFirstSixAddressesOfEachFamily) {
  auto calls = std::make_shared<SendRecorder>();
  std::vector<std::string> many;
  for (int i = 1; i <= 8; ++i) many.push_back("192.0.2." + std::to_string(i));
  for (int i = 1; i <= 8; ++i) many.push_back("2001:db8::" + std::to_string(i));
  calls->names["many.test"] = many;
  host::net::setSocketCalls(calls);
  {
    ConnectionRun run;
    ASSERT_TRUE(run.start("many.test", 1935, "rtmfp://many.test/app"));
    EXPECT_TRUE(run.client.statusList().empty());
    ASSERT_NE(run.connection.controlFlow(), nullptr);
    // The IHellos of the first second go to each candidate once.
    ASSERT_TRUE(run.waitFor([&] { return calls->sent().size() >= 12; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::set<std::string> expected;
    for (int i = 1; i <= 6; ++i) expected.insert("192.0.2." + std::to_string(i));
    if (run.connection.ipv6Port())
      for (int i = 1; i <= 6; ++i) expected.insert("2001:db8::" + std::to_string(i));
    EXPECT_EQ(calls->sent(), expected);
    run.stop();
  }
  host::net::setSocketCalls(nullptr);
  // A name that does not resolve opens no control flow, and the connect fails.
  ConnectionRun unresolved;
  host::net::setSocketCalls(std::make_shared<tarro::testing::StubResolver>());
  EXPECT_FALSE(unresolved.start("nowhere.test", 1935, "rtmfp://nowhere.test/app"));
  host::net::setSocketCalls(nullptr);
}

TEST(RtmfpConnectionAddresses, OnlyAnnounceableInterfaceAddressesWithTheSocketsPorts) {
  auto calls = std::make_shared<tarro::testing::StubResolver>();
  calls->interfaces = std::vector<std::string>{"127.0.0.1", "127.5.0.1", "169.254.3.4", "192.0.2.9",
                                               "::1",       "fe80::7",   "febf::1",     "2001:db8::9"};
  host::net::setSocketCalls(calls);
  ConnectionRun run;
  ASSERT_TRUE(run.start("", 0, "rtmfp:"));
  const std::vector<std::string> addresses = run.connection.peerInfoAddresses();
  std::vector<std::string> expected = {"192.0.2.9:" + std::to_string(run.connection.ipv4Port())};
  if (run.connection.ipv6Port())
    expected.push_back("[2001:db8::9]:" + std::to_string(run.connection.ipv6Port()));
  EXPECT_EQ(addresses, expected);

  // The command's values: "setPeerInfo", 0, null, then the addresses, in AMF0.
  run.connection.sendSetPeerInfo();
  ASSERT_EQ(run.client.commands.size(), 1u);
  std::vector<uint8_t> want = {0x02, 0x00, 11};
  for (char c : std::string("setPeerInfo")) want.push_back(static_cast<uint8_t>(c));
  want.insert(want.end(), {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x05});
  for (const std::string& a : expected) {
    want.insert(want.end(), {0x02, 0x00, static_cast<uint8_t>(a.size())});
    want.insert(want.end(), a.begin(), a.end());
  }
  EXPECT_EQ(run.client.commands[0], want);
  run.stop();
  host::net::setSocketCalls(nullptr);
}

rtmfp::SocketAddress* address(const char* text, uint16_t port) {
  auto* a = new rtmfp::SocketAddress();
  sockaddr_storage s{};
  if (inet_pton(AF_INET, text, &reinterpret_cast<sockaddr_in*>(&s)->sin_addr) == 1) {
    auto* in = reinterpret_cast<sockaddr_in*>(&s);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&s);
    inet_pton(AF_INET6, text, &in6->sin6_addr);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
  }
  a->assignSockaddr(reinterpret_cast<sockaddr*>(&s));
  return a;
}

TEST(RtmfpConnectionGroupSockets, OpenJoinAndCloseAndAWrongSourceFamilyFails) {
  ConnectionRun run;
  ASSERT_TRUE(run.start("", 0, "rtmfp:"));
  rtmfp::SocketAddress* group = address("239.255.42.99", 30123);
  rtmfp::SocketAddress* source6 = address("2001:db8::1", 0);
  EXPECT_EQ(run.connection.openSocket(group, source6, 1), -1);
  EXPECT_EQ(run.connection.groupSocketCount(), 0);
  const int32_t first = run.connection.openSocket(group, nullptr, 7);
  const int32_t second = run.connection.openSocket(group, nullptr, 8);
  EXPECT_EQ(first, 4);
  EXPECT_EQ(second, 5);
  EXPECT_EQ(run.connection.groupSocketCount(), 2);
  // The loop keeps polling with the group sockets in its set.
  ASSERT_TRUE(run.connection.marshal([] {}));
  run.connection.closeSocket(first);
  EXPECT_EQ(run.connection.groupSocketCount(), 1);
  run.connection.closeSocket(second);
  EXPECT_EQ(run.connection.groupSocketCount(), 0);
  group->release();
  source6->release();
  run.stop();
}

// What a connection's group handle hears, on the network thread.
struct HeardOnGroup : public rtmfp::GroupHandleDelegate {
  std::mutex lock;
  std::vector<std::string> neighbors;
  std::vector<std::vector<uint8_t>> postings;
  void onNeighborConnect(rtmfp::GroupHandle*, void*, const std::string&, const std::string& peer) override {
    std::lock_guard<std::mutex> hold(lock);
    neighbors.push_back(peer);
  }
  void onPostingNotify(rtmfp::GroupHandle*, void*, const uint8_t* data, uint32_t length) override {
    std::lock_guard<std::mutex> hold(lock);
    postings.emplace_back(data, data + length);
  }
};

// A NetGroup's status records, as they leave the network thread.
struct GroupRecords : public coreplayer::NetGroupEvents::Sink {
  std::mutex lock;
  std::vector<coreplayer::GroupStatus> records;
  void pushGroupStatus(coreplayer::GroupStatus status) override {
    std::lock_guard<std::mutex> hold(lock);
    records.push_back(std::move(status));
  }
};

std::vector<uint8_t> bytesOfHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

TEST(RtmfpConnectionGroups, TwoConnectionsJoinOneGroupMeetAndPost) {
  ConnectionRun a;
  ConnectionRun b;
  HeardOnGroup heardA;
  HeardOnGroup heardB;
  // A third handle on B's group is a NetGroup's: its events become status records.
  GroupRecords recordsB;
  coreplayer::NetGroupEvents netGroupB(&recordsB);
  int netGroup = 0;
  // Not running yet: no group.
  EXPECT_EQ(a.connection.joinGroup("G:01000103", &heardA, nullptr), nullptr);
  ASSERT_TRUE(a.start("", 0, "rtmfp:"));
  ASSERT_TRUE(b.start("", 0, "rtmfp:"));
  EXPECT_EQ(a.connection.joinGroup("g:0100", &heardA, nullptr), nullptr);
  rtmfp::GroupHandle* handleA = a.connection.joinGroup("G:01000103", &heardA, nullptr);
  rtmfp::GroupHandle* handleB = b.connection.joinGroup("G:01000103", &heardB, nullptr);
  ASSERT_NE(handleA, nullptr);
  ASSERT_NE(handleB, nullptr);
  rtmfp::GroupHandle* netGroupHandle = b.connection.joinGroup("G:01000103", &netGroupB, &netGroup);
  ASSERT_NE(netGroupHandle, nullptr);
  // B learns of A at A's socket on 127.0.0.1; their group flows run through both connections.
  rtmfp::SocketAddress* at = address("127.0.0.1", static_cast<uint16_t>(a.connection.ipv4Port()));
  const std::vector<uint8_t> peerA = bytesOfHex(a.connection.nearId());
  ASSERT_TRUE(b.connection.marshal([&] {
    const rtmfp::SocketAddress* list[] = {at};
    handleB->mesh()->addMember(peerA, list, 1, 0);
  }));
  EXPECT_TRUE(a.waitFor([&] { return handleA->mesh()->neighborCount() == 1; }, 20000));
  EXPECT_TRUE(b.waitFor([&] { return handleB->mesh()->neighborCount() == 1; }, 20000));
  const uint8_t message[] = {'h', 'e', 'l', 'l', 'o'};
  bool posted = false;
  ASSERT_TRUE(a.connection.marshal([&] { posted = handleA->post(message, sizeof message, false); }));
  EXPECT_TRUE(posted);
  EXPECT_TRUE(b.waitFor(
      [&] {
        std::lock_guard<std::mutex> hold(heardB.lock);
        return !heardB.postings.empty();
      },
      20000));
  {
    std::lock_guard<std::mutex> hold(heardB.lock);
    EXPECT_EQ(heardB.postings, std::vector<std::vector<uint8_t>>{std::vector<uint8_t>(message, message + 5)});
    EXPECT_EQ(heardB.neighbors, std::vector<std::string>{a.connection.nearId()});
  }
  {
    std::lock_guard<std::mutex> hold(heardA.lock);
    EXPECT_EQ(heardA.neighbors, std::vector<std::string>{b.connection.nearId()});
  }
  {
    std::lock_guard<std::mutex> hold(recordsB.lock);
    std::vector<std::string> codes;
    for (const coreplayer::GroupStatus& r : recordsB.records) {
      EXPECT_EQ(r.group, &netGroup);
      if (r.kind == coreplayer::GroupStatus::kNeighbor) EXPECT_EQ(r.from, a.connection.nearId());
      if (r.kind == coreplayer::GroupStatus::kPost)
        EXPECT_EQ(r.data, std::vector<uint8_t>(message, message + 5));
      if (r.kind != coreplayer::GroupStatus::kBare) codes.push_back(r.code);
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"NetGroup.Neighbor.Connect", "NetGroup.Posting.Notify"}));
  }
  b.connection.leaveGroup(netGroupHandle);
  a.connection.leaveGroup(handleA);
  // B's handle stays until its connection closes.
  b.stop();
  b.connection.leaveGroup(handleB);
  at->release();
  a.stop();
}

// A group stream's handle delegate: the played stream's messages reach the stream unframed, with its ID and
// as its flows' would; short ones are dropped, and so is anything for a stream the connection does not know.
TEST(RtmfpConnectionGroups, TheGroupStreamDelegateDeliversToItsStream) {
  ConnectionRun run;
  ASSERT_TRUE(run.start("", 0, "rtmfp:"));
  rtmptest::RecordingStreamChannel grouped(nullptr);
  grouped.id = 3;
  grouped.peer().setTarget("G:0101");
  rtmptest::RecordingStreamChannel unknown(nullptr);
  unknown.id = 4;
  std::unique_ptr<coreplayer::RtmpMessage> data = coreplayer::RtmpMessage::create(1);
  ASSERT_TRUE(data && data->setLength(1));
  data->setType(18);
  bool sent = true;
  ASSERT_TRUE(run.connection.marshal([&] { sent = run.connection.sendMessage(*data, &grouped); }));
  EXPECT_FALSE(sent);
  rtmfp::GroupHandleDelegate* delegate = run.connection.groupStreamDelegate();
  struct Case {
    const char* name;
    rtmptest::RecordingStreamChannel* stream;
    std::vector<uint8_t> bytes;
    bool delivered;
  } cases[] = {
      {"a message", &grouped, {9, 0, 0, 1, 2, 0x17, 0x01}, true},
      {"only the header", &grouped, {8, 0, 0, 0, 5}, true},
      {"four bytes", &grouped, {8, 0, 0, 0}, false},
      {"an unknown stream", &unknown, {9, 0, 0, 1, 2, 0x17}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> hold(run.client.mutex);
      run.client.delivered.clear();
      run.client.contexts.clear();
    }
    ASSERT_TRUE(run.connection.marshal([&] {
      delegate->onMulticastMessage(nullptr, c.stream, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()),
                                   1, 1);
    }));
    std::lock_guard<std::mutex> hold(run.client.mutex);
    ASSERT_EQ(run.client.delivered.size(), c.delivered ? 1u : 0u);
    if (!c.delivered) continue;
    const coreplayer::RtmpMessage& m = *run.client.delivered[0];
    EXPECT_EQ(m.type(), c.bytes[0]);
    EXPECT_EQ(m.timestamp(), rtmfp::readBigEndian32(&c.bytes[1]));
    EXPECT_EQ(std::vector<uint8_t>(m.payload(), m.payload() + m.length()),
              std::vector<uint8_t>(c.bytes.begin() + 5, c.bytes.end()));
    EXPECT_EQ(m.streamId(), 3u);
    EXPECT_EQ(run.client.contexts[0], &grouped);
  }
  ASSERT_TRUE(run.connection.marshal([&] {
    delegate->onMulticastReset(nullptr, &grouped, nullptr);
    delegate->onMulticastReset(nullptr, &unknown, nullptr);
  }));
  {
    std::lock_guard<std::mutex> hold(run.client.mutex);
    EXPECT_EQ(run.client.resets, std::vector<coreplayer::NetStreamChannel*>{&grouped});
  }
  run.stop();
}

}  // namespace
