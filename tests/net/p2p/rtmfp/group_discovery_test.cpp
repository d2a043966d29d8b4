// IP multicast discovery of a group's members, on the fake clock with the sockets of the test: which
// datagrams are read (a 24-byte one built with openssl and Python's HMAC), a member's own announcement
// coming back, the two quick announcements with a request after a new address and the settled period, the
// kind of the eleventh member learned, and a request bringing the next announcement forward.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <memory>
#include <string>
#include <vector>

#include "group_test_world.h"
#include "net/p2p/rtmfp/aes_cipher.h"
#include "net/p2p/rtmfp/group.h"
#include "net/p2p/rtmfp/group_handle.h"
#include "net/p2p/rtmfp/group_manager.h"
#include "net/p2p/rtmfp/group_records.h"
#include "net/p2p/rtmfp/group_specifier.h"
#include "net/p2p/rtmfp/multicast_stream.h"
#include "net/p2p/rtmfp/send_flow.h"
#include "net/p2p/rtmfp/sha256.h"
#include "rtmfp_test_support.h"

namespace {

using rtmfp::Group;
using rtmfp::MulticastStream;
using rtmfp_test::Bytes;
using rtmfp_test::GroupWorld;
using rtmfp_test::toHex;

const char kCanonical[] = "G:0101";
const Bytes kDigest = rtmfp_test::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

struct Sockets : public rtmfp::GroupSocketProvider {
  struct Sent {
    uint32_t time;
    Bytes bytes;
  };
  int32_t openSocket(const rtmfp::SocketAddress*, const rtmfp::SocketAddress*, int32_t) override {
    return ++opened;
  }
  void closeSocket(int32_t) override { ++closed; }
  void sendOnSocket(int32_t, const uint8_t* bytes, uint32_t length, const rtmfp::SocketAddress*) override {
    sent.push_back({clock ? *clock : 0, Bytes(bytes, bytes + length)});
  }
  const uint32_t* clock = nullptr;
  int32_t opened = 0;
  int closed = 0;
  std::vector<Sent> sent;
};

// Node 0's group with one IP multicast address and member updates on.
struct Discovery {
  explicit Discovery(GroupWorld* world) : world(world) {
    sockets.clock = &world->net().clock().now;
    start = world->net().now();
    group = new Group(world->mesh(0), &sockets, world->peerId(0), true);
    group->setAnnounceKeys(kDigest.data(), kCanonical);
    address = new rtmfp::MulticastAddress;
    const Bytes value = rtmfp_test::fromHex("e00000fe1f90");  // 224.0.0.254:8080
    address->parse(value.data(), static_cast<uint32_t>(value.size()));
    group->addAddresses({address});
  }
  ~Discovery() {
    group->close();
    group->release();
    address->release();
  }
  // An announcement of another member (a group of its own over the same keys).
  Bytes announcementOf(const Bytes& peerId, bool withRequest) {
    Group other(world->mesh(0), nullptr, peerId, withRequest);
    other.setAnnounceKeys(kDigest.data(), kCanonical);
    if (withRequest) {
      rtmfp::MulticastAddress* a = new rtmfp::MulticastAddress;
      const Bytes value = rtmfp_test::fromHex("e00000fe1f90");
      a->parse(value.data(), static_cast<uint32_t>(value.size()));
      other.addAddresses({a});
      a->release();
    }
    Bytes datagram = other.buildAnnouncement();
    other.close();
    return datagram;
  }
  // From port 5000 of an IPv4 host (loopback unless given).
  void receive(const Bytes& datagram, uint32_t host = INADDR_LOOPBACK) {
    auto* from = new rtmfp::SocketAddress;
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(5000);
    v4.sin_addr.s_addr = htonl(host);
    from->assignSockaddr(reinterpret_cast<sockaddr*>(&v4));
    group->receiveDatagram(datagram.data(), static_cast<uint32_t>(datagram.size()), from);
    from->release();
  }
  uint32_t due() {
    uint32_t d = 0;
    EXPECT_TRUE(group->nextAnnouncement(&d));
    return d;
  }
  GroupWorld* world;
  uint32_t start;
  Sockets sockets;
  Group* group;
  rtmfp::MulticastAddress* address;
};

Bytes peer(uint8_t tag) {
  return Bytes(32, tag);
}

TEST(GroupDiscoveryTest, QuickAnnouncementsWithARequestThenTheSettledPeriod) {
  GroupWorld world(1);
  Discovery d(&world);
  world.net().advance(60000);
  ASSERT_GE(d.sockets.sent.size(), 3u);
  const auto& sent = d.sockets.sent;
  EXPECT_LT(sent[0].time - d.start, 100u);
  EXPECT_EQ(sent[1].time - sent[0].time, 1000u);
  EXPECT_GE(sent[2].time - sent[1].time, 25000u);
  EXPECT_LT(sent[2].time - sent[1].time, 30000u);
  // Decrypted by openssl: option 0x1a with this member's peer ID, then the request (0x2a) in the first two.
  for (size_t i = 0; i < 3; ++i) {
    const Bytes& datagram = sent[i].bytes;
    ASSERT_EQ(datagram.size(), 48u + 8u);
    const std::string plain =
        rtmfp_test::commandOutput("printf '" +
                                  [&] {
                                    std::string escaped;
                                    for (size_t k = 0; k + 8 < datagram.size(); ++k) {
                                      char b[8];
                                      std::snprintf(b, sizeof b, "\\%03o", datagram[k]);
                                      escaped += b;
                                    }
                                    return escaped;
                                  }() +
                                  "' | openssl enc -d -aes-128-cbc -nopad -K " + toHex(kDigest.data(), 16) +
                                  " -iv 00000000000000000000000000000000 | od -An -tx1 -v | tr -d ' \\n'");
    const std::string expected = "211a" + toHex(world.peerId(0)) + (i < 2 ? "012a" : "");
    EXPECT_EQ(plain.substr(0, expected.size()), expected) << i;
  }
}

TEST(GroupDiscoveryTest, DatagramsOfTheWrongSizeOrTagAreIgnored) {
  GroupWorld world(1);
  Discovery d(&world);
  world.net().advance(1500);
  const uint32_t settled = d.due();
  // 16 bytes of options: a request and padding, encrypted by openssl and tagged by Python.
  const std::string cipher = rtmfp_test::commandOutput(
      "printf '\\001\\052\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000' | openssl "
      "enc "
      "-aes-128-cbc -nopad -K " +
      toHex(kDigest.data(), 16) + " -iv 00000000000000000000000000000000 | od -An -tx1 -v | tr -d ' \\n'");
  const std::string tag =
      rtmfp_test::python("import hmac, hashlib; print(hmac.new(b\"G:0101\", bytes.fromhex(\"" + cipher +
                         "\"), hashlib.sha256).hexdigest()[:16])");
  Bytes request = rtmfp_test::fromHex(cipher + tag);
  ASSERT_EQ(request.size(), 24u);
  Bytes wrongTag = request;
  wrongTag.back() ^= 1;
  struct Case {
    const char* name;
    Bytes datagram;
  } ignored[] = {
      {"8201 bytes", Bytes(8201, 0)},
      {"30 bytes", Bytes(30, 0)},
      {"a wrong tag", wrongTag},
  };
  for (const Case& c : ignored) {
    SCOPED_TRACE(c.name);
    d.receive(c.datagram);
    EXPECT_EQ(d.due(), settled);
  }
  d.receive(request);
  const uint32_t now = world.net().now();
  EXPECT_GE(d.due(), now + 125);
  EXPECT_LT(d.due(), now + 500);
}

TEST(GroupDiscoveryTest, OwnAnnouncementNeitherAddsAMemberNorMovesTheTimer) {
  GroupWorld world(1);
  Discovery d(&world);
  world.net().advance(1500);
  ASSERT_FALSE(d.sockets.sent.empty());
  const uint32_t due = d.due();
  const uint32_t members = world.mesh(0)->memberCount();
  d.receive(d.sockets.sent.back().bytes);
  EXPECT_EQ(world.mesh(0)->memberCount(), members);
  EXPECT_EQ(d.due(), due);
  EXPECT_EQ(d.group->announcedMembers(), 0u);
}

TEST(GroupDiscoveryTest, EleventhMemberLearnedIsAHint) {
  GroupWorld world(1);
  Discovery d(&world);
  world.net().advance(1500);
  for (uint8_t i = 1; i <= 11; ++i) d.receive(d.announcementOf(peer(i), false));
  EXPECT_EQ(d.group->announcedMembers(), 11u);
  for (uint8_t i = 1; i <= 10; ++i) {
    EXPECT_NE(world.mesh(0)->findNeighbor(peer(i)), nullptr) << int(i);
    EXPECT_FALSE(world.mesh(0)->findMember(peer(i))->flags & rtmfp::MeshMember::kHintOnly);
  }
  EXPECT_EQ(world.mesh(0)->findNeighbor(peer(11)), nullptr);
  EXPECT_TRUE(world.mesh(0)->findMember(peer(11))->flags & rtmfp::MeshMember::kHintOnly);
}

// An announcement read from an address no member can be reached at (none on the route, broadcast,
// multicast) names the member without an address; one from a host gives that host.
TEST(GroupDiscoveryTest, AnAnnouncementWithoutAUsableSourceGivesNoAddress) {
  GroupWorld world(1);
  Discovery d(&world);
  world.net().advance(1500);
  const struct {
    uint32_t host;
    size_t addresses;
  } cases[] = {{INADDR_ANY, 0}, {INADDR_BROADCAST, 0}, {0xe00000fbu, 0}, {0x7f000001u, 1}};
  uint8_t tag = 0x60;
  for (const auto& c : cases) {
    d.receive(d.announcementOf(peer(++tag), false), c.host);
    const rtmfp::MeshMember* member = world.mesh(0)->findMember(peer(tag));
    ASSERT_NE(member, nullptr) << std::hex << c.host;
    EXPECT_EQ(member->addresses.size(), c.addresses) << std::hex << c.host;
  }
}

TEST(GroupDiscoveryTest, RequestBringsTheAnnouncementForwardAndFiveAnswersDoNotPushItBack) {
  GroupWorld world(1);
  Discovery d(&world);
  world.net().advance(1500);
  d.receive(d.announcementOf(peer(0x40), true));
  const uint32_t now = world.net().now();
  const uint32_t forward = d.due();
  EXPECT_GE(forward, now + 125);
  EXPECT_LT(forward, now + 500);
  EXPECT_EQ(d.group->announcementsToHear(), 5u);
  for (uint8_t i = 0; i < 5; ++i) d.receive(d.announcementOf(peer(0x50 + i), false));
  EXPECT_EQ(d.due(), forward);
  // The sixth pushes it back to 15 to 30 s.
  d.receive(d.announcementOf(peer(0x60), false));
  EXPECT_GE(d.due(), now + 15000);
  EXPECT_LT(d.due(), now + 30000);
}

// Members' IP multicast sockets on one shared segment: what one sends, every other member's manager reads
// from its own socket of that address.
class Segment {
 public:
  struct Member : public rtmfp::GroupSocketProvider {
    int32_t openSocket(const rtmfp::SocketAddress*, const rtmfp::SocketAddress*, int32_t) override {
      socket = 100 + index;
      return socket;
    }
    void closeSocket(int32_t) override { socket = -1; }
    void sendOnSocket(int32_t, const uint8_t* bytes, uint32_t length, const rtmfp::SocketAddress*) override {
      for (Member* other : segment->members)
        if (other != this && other->socket >= 0 && other->groups)
          other->groups->deliverDatagram(bytes, length, address, other->socket);
    }
    Segment* segment = nullptr;
    rtmfp::GroupManager* groups = nullptr;
    const rtmfp::SocketAddress* address = nullptr;
    int index = 0;
    int32_t socket = -1;
  };
  std::vector<Member*> members;
};

TEST(GroupDiscoveryTest, MembersOnOneSegmentFindEachOtherThroughTheirManagers) {
  // Routing, posting and member updates, then the IP multicast address 224.0.0.254:8080 after the separator.
  const char* text = "G:01000103011b00070ae00000fe1f90";
  GroupWorld world(3);
  Segment segment;
  std::vector<std::unique_ptr<Segment::Member>> sockets;
  std::vector<std::unique_ptr<rtmfp::GroupManager>> managers;
  std::vector<rtmfp::GroupMesh*> meshes;
  for (int i = 0; i < 3; ++i) {
    sockets.push_back(std::make_unique<Segment::Member>());
    sockets[i]->segment = &segment;
    sockets[i]->index = i;
    sockets[i]->address = world.net().end(i).address();
    segment.members.push_back(sockets[i].get());
    managers.push_back(std::make_unique<rtmfp::GroupManager>(world.node(i).manager, sockets[i].get()));
    sockets[i]->groups = managers[i].get();
  }
  for (int i = 0; i < 3; ++i) {
    rtmfp::GroupJoin join = managers[i]->joinGroup(text, &world.node(i), nullptr);
    ASSERT_NE(join.mesh, nullptr);
    meshes.push_back(join.mesh);
    world.net().advance(300);
  }
  world.net().advance(5000);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(meshes[i]->neighborCount(), 2u);
  }
  const Bytes post{'l', 'a', 'n'};
  meshes[0]->post(post.data(), 3, false);
  world.net().advance(2000);
  EXPECT_EQ(world.node(1).postings.size(), 1u);
  EXPECT_EQ(world.node(2).postings.size(), 1u);
  for (rtmfp::GroupMesh* m : meshes) m->release();
  managers.clear();
  EXPECT_EQ(sockets[0]->socket, -1);
}

// Node 1 plays the server: node 0's control flow goes to it, and it answers the group's channel.
// End 1 of the world stands for the server: end 0's control flow to it (the session the group's flows use),
// open once the server heard its first message.
rtmfp::SendFlow* openServerControl(GroupWorld* world) {
  world->net().end(1).instance()->setFlowDelegate(&world->net().end(1).recorder());
  const Bytes serverEpd = world->net().end(1).peerEpd();
  rtmfp::SendFlow* control = world->net().end(0).openFlowTo(world->net().end(1).address(), &serverEpd);
  const uint8_t hello = 1;
  control->write(&hello, 1, nullptr);
  world->net().advance(1000);
  return control;
}

// The group's channel as the server received it, or null.
rtmfp::ReceiveFlow* serverChannelAt(const rtmfp_test::RecordingDelegate& server) {
  rtmfp::ReceiveFlow* channel = nullptr;
  for (rtmfp::ReceiveFlow* f : server.incoming)
    if (f->metadata() && f->metadata()->kind() == rtmfp::FlowMetadata::kGroupControl) channel = f;
  return channel;
}

TEST(GroupDiscoveryTest, ServerChannelNamesTheGroupAndItsAnswersBringMembers) {
  GroupWorld world(2);
  rtmfp_test::RecordingDelegate& server = world.net().end(1).recorder();
  rtmfp::SendFlow* control = openServerControl(&world);
  ASSERT_NE(control->session(), nullptr);
  rtmfp::GroupManager groups(world.node(0).manager);
  groups.setServerFlow(control);
  // Routing and the server channel.
  const char* text = "G:0100010c";
  rtmfp::GroupJoin join = groups.joinGroup(text, &world.node(0), nullptr);
  ASSERT_NE(join.mesh, nullptr);
  world.net().advance(1000);
  rtmfp::ReceiveFlow* channel = serverChannelAt(server);
  ASSERT_NE(channel, nullptr);
  const std::string digest =
      rtmfp_test::python("import hashlib; print(hashlib.sha256(b\"G:0100010c\").hexdigest())");
  bool named = false;
  for (const auto& m : server.messages)
    named = named || toHex(m.bytes) ==
                         "01"
                         "2115" +
                             digest;
  EXPECT_TRUE(named);

  // Two answering flows with one member hint each.
  auto answer = [&](uint8_t type, const Bytes& peerId) {
    rtmfp::ByteBuffer options(nullptr, 0);
    rtmfp::appendOption(rtmfp::SendFlow::kUserMetadata, "GC", 2, &options);
    rtmfp::SendFlow* flow =
        world.net().end(1).instance()->openFlowOnSession(channel, &options, -1, 3, nullptr);
    EXPECT_TRUE(flow && flow->associateReturn(channel));
    Bytes message{type};
    message.insert(message.end(), peerId.begin(), peerId.end());
    flow->write(message.data(), static_cast<uint32_t>(message.size()), nullptr);
    world.net().advance(500);
    return flow;
  };
  rtmfp::Group* group = groups.group(join.key);
  rtmfp::SendFlow* first = answer(0x0b, peer(0xa1));
  rtmfp::ReceiveFlow* returned = group->serverChannelReturn();
  ASSERT_NE(returned, nullptr);
  rtmfp::SendFlow* second = answer(0x1b, peer(0xb2));
  EXPECT_EQ(group->serverChannelReturn(), returned);
  EXPECT_EQ(group->serverFlowCount(), 2u);
  // 0x0b: a member to connect to; 0x1b: a hint.
  ASSERT_NE(join.mesh->findMember(peer(0xa1)), nullptr);
  EXPECT_NE(join.mesh->findNeighbor(peer(0xa1)), nullptr);
  ASSERT_NE(join.mesh->findMember(peer(0xb2)), nullptr);
  EXPECT_TRUE(join.mesh->findMember(peer(0xb2))->flags & rtmfp::MeshMember::kHintOnly);
  // The server closes the first: the group lets go of it, and of its return flow.
  first->close();
  world.net().advance(3000);
  EXPECT_EQ(group->serverFlowCount(), 1u);
  EXPECT_EQ(group->serverChannelReturn(), nullptr);
  first->release();
  second->release();
  join.mesh->release();
  control->release();
}

// Options sealed as a member's announcement would be: padded, encrypted under the digest's first 16 bytes
// and tagged with the text.
Bytes seal(const rtmfp::ByteBuffer& plain, const uint8_t* digest, const std::string& text) {
  Bytes padded(plain.data(), plain.data() + plain.length());
  padded.resize((padded.size() + 15) / 16 * 16, 0);
  rtmfp::AesCipher cipher;
  uint8_t iv[16] = {};
  uint8_t tag[32];
  EXPECT_TRUE(cipher.setKey(digest, 0, false) &&
              cipher.encryptCbc(iv, padded.data(), padded.size() / 16, padded.data()) &&
              rtmfp::HmacSha256::hmac(text.data(), text.size(), padded.data(), padded.size(), tag));
  padded.insert(padded.end(), tag, tag + 8);
  return padded;
}

// A datagram carrying a stream's parameter record and two of its fragments: the stream appears and the
// message they make is delivered, as if a neighbour had sent them.
TEST(GroupDiscoveryTest, StreamFragmentsArriveByIpMulticast) {
  GroupWorld world(1);
  Discovery d(&world);
  rtmfp::ByteBuffer record(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
  const uint8_t type = 0x21;
  record.appendBytes(&type, 1);
  rtmfp::appendOption(1, "ip", 2, &record);
  rtmfp::ByteBuffer plain(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
  rtmfp::appendOption(Group::kStreamParameters, record.data(), record.length(), &plain);
  const Bytes first{0x30, 0x01, 0x01, 'h', 'e'};
  const Bytes second{0x00, 0x02, 'y'};
  rtmfp::appendOption(Group::kStreamFragment, first.data(), static_cast<uint32_t>(first.size()), &plain);
  rtmfp::appendOption(Group::kStreamFragment, second.data(), static_cast<uint32_t>(second.size()), &plain);
  d.receive(seal(plain, kDigest.data(), kCanonical));
  ASSERT_EQ(world.mesh(0)->streamCount(), 1u);
  ASSERT_EQ(world.node(0).streamMessages.size(), 1u);
  EXPECT_EQ(world.node(0).streamMessages[0].bytes, (Bytes{'h', 'e', 'y'}));
  EXPECT_EQ(world.node(0).streamMessages[0].fragments, 2u);
}

// What a playing handle hears of its stream.
struct Player : rtmfp::GroupHandleDelegate {
  void onMulticastMessage(rtmfp::GroupHandle*, void*, const uint8_t* data, uint32_t length, uint64_t,
                          uint32_t) override {
    messages.emplace_back(data, data + length);
  }
  std::vector<Bytes> messages;
};

// Node 0 plays the stream "ip" of a group with routing, multicast and the server channel; end 1 is the
// server, which feeds the stream on "FD" flows answering the group's channel.
struct Fed {
  Fed()
      : server(world.net().end(1).recorder()),
        control(openServerControl(&world)),
        groups(world.node(0).manager) {
    groups.setServerFlow(control);
    handle = groups.openHandle("G:01000101010c", &player, nullptr);
    EXPECT_NE(handle, nullptr);
    EXPECT_TRUE(handle->play("ip"));
    world.net().advance(1000);
    channel = serverChannelAt(server);
    EXPECT_NE(channel, nullptr);
    group = handle->group();
    rtmfp::ByteBuffer record(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
    const uint8_t type = 0x21;
    record.appendBytes(&type, 1);
    rtmfp::appendOption(1, "ip", 2, &record);
    parameters.assign(record.data(), record.data() + record.length());
  }
  ~Fed() {
    for (rtmfp::SendFlow* f : feeds) f->release();
    handle->close();
    handle->release();
    control->release();
  }
  rtmfp::SendFlow* openFeed() {
    rtmfp::ByteBuffer options(nullptr, 0);
    rtmfp::appendOption(rtmfp::SendFlow::kUserMetadata, "FD", 2, &options);
    rtmfp::SendFlow* feed =
        world.net().end(1).instance()->openFlowOnSession(channel, &options, -1, 3, nullptr);
    EXPECT_TRUE(feed && feed->associateReturn(channel));
    feeds.push_back(feed);
    return feed;
  }
  void send(rtmfp::SendFlow* feed, const Bytes& message) {
    feed->write(message.data(), static_cast<uint32_t>(message.size()), nullptr);
    world.net().advance(200);
  }
  // A feed bound to the stream.
  rtmfp::SendFlow* bind() {
    rtmfp::SendFlow* feed = openFeed();
    send(feed, parameters);
    stream = handle->mesh()->findStream(Bytes{'i', 'p'});
    EXPECT_NE(stream, nullptr);
    return feed;
  }
  // The server's end of the reply ("FC") flow, and the messages the server received on any flow.
  rtmfp::ReceiveFlow* replyAtServer() const {
    for (rtmfp::ReceiveFlow* f : server.incoming)
      if (f->metadata() && f->metadata()->kind() == rtmfp::FlowMetadata::kGroupFlowControl) return f;
    return nullptr;
  }
  size_t requestsFor(uint8_t sequence) const {
    size_t n = 0;
    for (const auto& m : server.messages) n += m.bytes == Bytes{0x2b, sequence};
    return n;
  }

  GroupWorld world{2};
  rtmfp_test::RecordingDelegate& server;
  rtmfp::SendFlow* control;
  rtmfp::GroupManager groups;
  Player player;
  rtmfp::GroupHandle* handle = nullptr;
  rtmfp::ReceiveFlow* channel = nullptr;
  Group* group = nullptr;
  MulticastStream* stream = nullptr;
  Bytes parameters;
  std::vector<rtmfp::SendFlow*> feeds;
};

// The first message of a feed names the stream, fragments follow and are counted in the feed's record and
// the stream's rate meter; a second feed of the same stream is refused; the feed's end lets the record go.
TEST(GroupDiscoveryTest, TheServerFeedsAStreamOnAFeedFlow) {
  Fed fed;
  EXPECT_EQ(fed.group->unboundFeedCount(), 0u);
  rtmfp::SendFlow* feed = fed.bind();
  ASSERT_EQ(fed.handle->mesh()->streamCount(), 1u);
  ASSERT_NE(fed.stream, nullptr);
  Group* group = fed.group;
  MulticastStream* stream = fed.stream;
  ASSERT_NE(group->feedRecord(stream), nullptr) << "the first message bound the feed to its stream";
  EXPECT_EQ(group->unboundFeedCount(), 0u);
  // Two fragments of one message ("he", then "y"), and a number the server lacks, which changes nothing.
  fed.send(feed, Bytes{0x20, 0x30, 0x01, 0x01, 'h', 'e'});
  fed.send(feed, Bytes{0x22, 0x07});
  fed.send(feed, Bytes{0x20, 0x00, 0x02, 'y'});
  ASSERT_EQ(fed.player.messages.size(), 1u);
  EXPECT_EQ(fed.player.messages[0], (Bytes{'h', 'e', 'y'}));
  const Group::FeedRecord* record = group->feedRecord(stream);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->fragments, 2u);
  EXPECT_EQ(record->bytes, 8u);
  EXPECT_EQ(record->highestFragment, 2u);
  ASSERT_NE(group->streamMeter(stream), nullptr);
  EXPECT_EQ(group->streamMeter(stream)->secondCounter, 0u) << "the IP multicast meter counts no feed";

  // A second feed of the stream is refused: it neither binds nor stays unbound.
  rtmfp::SendFlow* again = fed.openFeed();
  fed.send(again, fed.parameters);
  EXPECT_EQ(group->unboundFeedCount(), 0u);
  EXPECT_EQ(group->feedRecord(stream)->flow, record->flow);
  // The feed's end.
  fed.send(feed, Bytes{0x25});
  EXPECT_EQ(group->feedRecord(stream), nullptr);
}

// A fed stream asks the server for what the feed passed over: once per fragment, on a reply flow to the
// feed, after the fetch period. The server's answer fills the gap; its "do not have" gives the fragment up.
TEST(GroupDiscoveryTest, AFedStreamAsksTheServerForWhatTheFeedMissed) {
  Fed fed;
  rtmfp::SendFlow* feed = fed.bind();
  ASSERT_NE(fed.stream, nullptr);
  EXPECT_EQ(fed.stream->serverFetch(), Group::kFeedFetchMs) << "a bound feed turns server fetch on";
  fed.send(feed, Bytes{0x20, 0x20, 0x01, 'a'});
  fed.send(feed, Bytes{0x20, 0x20, 0x03, 'c'});
  fed.send(feed, Bytes{0x20, 0x20, 0x05, 'e'});
  ASSERT_NE(fed.stream->fragment(2), nullptr) << "the gap is noted";
  EXPECT_EQ(fed.requestsFor(2), 0u) << "not before the fetch period";
  fed.world.net().advance(2500);
  ASSERT_NE(fed.replyAtServer(), nullptr);
  EXPECT_EQ(fed.requestsFor(2), 1u);
  EXPECT_EQ(fed.requestsFor(4), 1u);
  // The server has 2 but not 4.
  fed.send(feed, Bytes{0x20, 0x20, 0x02, 'b'});
  fed.send(feed, Bytes{0x22, 0x04});
  EXPECT_TRUE(fed.stream->fragment(4)->gaveUp);
  ASSERT_GE(fed.player.messages.size(), 3u);
  EXPECT_EQ(fed.player.messages[1], Bytes{'b'});
  EXPECT_EQ(fed.player.messages[2], Bytes{'c'});
  // Nothing is asked twice, also once the server's answers are no longer awaited.
  fed.world.net().advance(5000);
  EXPECT_EQ(fed.requestsFor(2), 1u);
  EXPECT_EQ(fed.requestsFor(4), 1u);
}

// The played stream's info: what the feed brought (and the reply flow's requests) apart from what came
// by IP multicast, each also counted in the totals.
TEST(GroupDiscoveryTest, TheInfoRecordSeparatesTheFeedFromIpMulticast) {
  Fed fed;
  rtmfp::SendFlow* feed = fed.bind();
  ASSERT_NE(fed.stream, nullptr);
  fed.send(feed, Bytes{0x20, 0x20, 0x01, 'a', 'b'});
  fed.send(feed, Bytes{0x20, 0x20, 0x03, 'c'});
  fed.world.net().advance(2500);
  ASSERT_EQ(fed.requestsFor(2), 1u);
  // Fragment 4 by IP multicast, sealed under the group's own keys.
  const std::string text = "G:01000101010c";
  uint8_t digest[32];
  ASSERT_TRUE(rtmfp::Sha256::digest(text.data(), text.size(), digest));
  rtmfp::ByteBuffer plain(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
  rtmfp::appendOption(Group::kStreamParameters, fed.parameters.data(),
                      static_cast<uint32_t>(fed.parameters.size()), &plain);
  const Bytes fragment{0x20, 0x04, 'd', 'e', 'f'};
  rtmfp::appendOption(Group::kStreamFragment, fragment.data(), static_cast<uint32_t>(fragment.size()),
                      &plain);
  const Bytes datagram = seal(plain, digest, text);
  rtmfp::SocketAddress* from = rtmfp_test::loopbackAddress(5000);
  fed.group->receiveDatagram(datagram.data(), static_cast<uint32_t>(datagram.size()), from);
  from->release();

  rtmfp::MulticastInfo info;
  ASSERT_TRUE(fed.handle->readMulticastInfo(&info));
  EXPECT_EQ(info.bytesReceivedFromServer, 7u);
  EXPECT_EQ(info.fragmentsReceivedFromServer, 2u);
  EXPECT_GT(info.receiveDataBytesPerSecondFromServer, 0.0);
  EXPECT_GT(info.sendControlBytesPerSecondToServer, 0.0) << "the request went on the reply flow";
  EXPECT_EQ(info.bytesReceivedFromIPMulticast, fragment.size());
  EXPECT_EQ(info.fragmentsReceivedFromIPMulticast, 1u);
  EXPECT_GT(info.receiveDataBytesPerSecondFromIPMulticast, 0.0);
  EXPECT_DOUBLE_EQ(info.receiveDataBytesPerSecond,
                   info.receiveDataBytesPerSecondFromServer + info.receiveDataBytesPerSecondFromIPMulticast)
      << "no neighbour sends";
  EXPECT_DOUBLE_EQ(info.sendControlBytesPerSecond, info.sendControlBytesPerSecondToServer);
}

// Server fetch ends with the reply flow (the server refuses it), and when a request cannot be sent (the
// feed ended): the fragment is then given up at once.
TEST(GroupDiscoveryTest, ServerFetchEndsWithTheReplyFlowOrAFailedRequest) {
  {
    Fed fed;
    rtmfp::SendFlow* feed = fed.bind();
    ASSERT_NE(fed.stream, nullptr);
    fed.send(feed, Bytes{0x20, 0x20, 0x01, 'a'});
    fed.send(feed, Bytes{0x20, 0x20, 0x03, 'c'});
    fed.world.net().advance(2500);
    ASSERT_NE(fed.replyAtServer(), nullptr);
    fed.replyAtServer()->close();
    fed.world.net().advance(2000);
    EXPECT_EQ(fed.stream->serverFetch(), 0u);
    fed.send(feed, Bytes{0x20, 0x20, 0x05, 'e'});
    fed.world.net().advance(2500);
    EXPECT_EQ(fed.requestsFor(4), 0u);
    EXPECT_TRUE(fed.stream->fragment(4)->gaveUp);
  }
  {
    Fed fed;
    rtmfp::SendFlow* feed = fed.bind();
    ASSERT_NE(fed.stream, nullptr);
    fed.send(feed, Bytes{0x20, 0x20, 0x01, 'a'});
    fed.send(feed, Bytes{0x25});
    ASSERT_EQ(fed.group->feedRecord(fed.stream), nullptr);
    fed.stream->noteAvailable(3);
    fed.world.net().advance(2500);
    EXPECT_EQ(fed.stream->serverFetch(), 0u);
    EXPECT_TRUE(fed.stream->fragment(3)->gaveUp);
    EXPECT_EQ(fed.requestsFor(3), 0u);
  }
}

}  // namespace
