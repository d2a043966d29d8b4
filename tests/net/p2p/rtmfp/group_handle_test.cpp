// Group handles over the group manager, on members of an in-process group: each handle answers with the
// capabilities of its own specifier, group address texts parse digit by digit, a handle that publishes
// needs the publish password while playing does not, a played stream is adopted by name (its settings copied
// into the handle) and given up after its window and a margin of silence, the group's events reach the
// handles' delegates, and the last handle to close takes its group with it.
#include <gtest/gtest.h>

#include <cstdio>

#include "group_test_world.h"
#include "net/p2p/rtmfp/group.h"
#include "net/p2p/rtmfp/group_handle.h"
#include "net/p2p/rtmfp/group_manager.h"
#include "net/p2p/rtmfp/uint256.h"
#include "rtmfp_test_support.h"

namespace {

using rtmfp::Group;
using rtmfp::GroupHandle;
using rtmfp::GroupManager;
using rtmfp::MulticastStream;
using rtmfp::UInt256;
using rtmfp_test::Bytes;
using rtmfp_test::GroupWorld;

struct Events : public rtmfp::GroupHandleDelegate {
  std::vector<std::string> neighbors;
  std::vector<std::string> peers;
  std::vector<Bytes> postings;
  std::vector<Bytes> messages;
  std::vector<std::string> published;
  int resets = 0;
  void onNeighborConnect(GroupHandle*, void*, const std::string& address, const std::string& peer) override {
    neighbors.push_back(address);
    peers.push_back(peer);
  }
  void onPostingNotify(GroupHandle*, void*, const uint8_t* data, uint32_t length) override {
    postings.emplace_back(data, data + length);
  }
  void onMulticastPublishNotify(GroupHandle*, void*, const std::string& name) override {
    published.push_back(name);
  }
  void onMulticastReset(GroupHandle*, void*, MulticastStream*) override { ++resets; }
  void onMulticastMessage(GroupHandle*, void*, const uint8_t* data, uint32_t length, uint64_t,
                          uint32_t) override {
    messages.emplace_back(data, data + length);
  }
};

// An option of a specifier: its length, type and value in hexadecimal.
std::string option(const std::string& typeHex, const std::string& valueHex) {
  char prefix[8];
  std::snprintf(prefix, sizeof prefix, "%02zx", 1 + valueHex.size() / 2);
  return prefix + typeHex + valueHex;
}

std::string hexOf(const char* text) {
  return rtmfp_test::toHex(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)));
}

// Multicast with a publish authorisation of salt "ab" and password "pw"; the password follows the separator.
std::string multicastSpecifier(const char* password) {
  const std::string digest = rtmfp_test::python(
      "import hashlib; print(hashlib.sha256(bytes.fromhex(\"ab\") + b\"pw\").hexdigest())");
  std::string text = "G:0101" + option("05", "ab" + digest) + "0103";
  if (password) text += "00" + option("15", hexOf(password));
  return text;
}

TEST(GroupHandleTest, GroupAddressTexts) {
  const std::string all(64, 'f');
  struct Case {
    const char* name;
    std::string text;
    bool null;
    bool parses;
    std::string expected;  // the address as text when it parses
  } cases[] = {
      {"64 digits", "0123456789abcdefABCDEF" + std::string(42, '1'), false, true,
       "0123456789abcdefabcdef" + std::string(42, '1')},
      {"63 digits", all.substr(0, 63), false, true, all.substr(0, 63) + "0"},
      {"a short text fills the high bytes", "8", false, true, "8" + std::string(63, '0')},
      {"empty", "", false, true, std::string(64, '0')},
      {"a prefix", "0x12", false, false, ""},
      {"digits after the 64th are ignored", all + "0", false, true, all},
      {"a bad character after the 64th is ignored too", all + "x", false, true, all},
      {"null", "", true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UInt256 address;
    ASSERT_EQ(GroupHandle::parseGroupAddress(c.null ? nullptr : c.text.c_str(), &address), c.parses);
    if (c.parses) EXPECT_EQ(GroupHandle::groupAddressText(address), c.expected);
  }
}

TEST(GroupHandleTest, EachHandleHasTheCapabilitiesOfItsOwnSpecifier) {
  GroupWorld world(1);
  GroupManager groups(world.node(0).manager);
  GroupHandle* routing = groups.openHandle("G:01000103", nullptr, nullptr);
  ASSERT_NE(routing, nullptr);
  Group* group = routing->group();
  // A second handle of the same group, from a specifier that names neither routing nor posting nor
  // replication.
  GroupHandle* plain = group->openHandle(0, nullptr, nullptr);
  const std::string to(64, '5');
  const std::string below(64, '4');
  const uint8_t data[] = {1, 2, 3};
  // The routing handle reaches the mesh: alone, this node is the nearest.
  EXPECT_EQ(routing->sendToNearest(data, 3, to.c_str(), nullptr, nullptr), 1);
  struct Case {
    const char* name;
    GroupHandle* handle;
    const char* destination;
    const char* low;
    const char* high;
    int result;
  } routes[] = {
      {"without routing", plain, to.c_str(), nullptr, nullptr, -2},
      {"one range text only", routing, to.c_str(), to.c_str(), nullptr, -2},
      {"a destination that does not parse", routing, "0x5", nullptr, nullptr, -2},
      {"a range around the destination", routing, to.c_str(), below.c_str(), to.c_str(), 1},
  };
  for (const Case& c : routes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.handle->sendToNearest(data, 3, c.destination, c.low, c.high), c.result);
  }
  EXPECT_EQ(plain->sendToNeighbor(data, 3, 2), -2);
  EXPECT_EQ(routing->sendToNeighbor(data, 3, 2), -1);
  EXPECT_FALSE(plain->post(data, 3, false));
  EXPECT_TRUE(routing->post(data, 3, false));
  EXPECT_FALSE(routing->changeWantObjects(0, 9, true));
  EXPECT_FALSE(routing->publish("s"));
  EXPECT_FALSE(routing->play("s"));  // the group has no multicast
  routing->close();
  EXPECT_FALSE(routing->post(data, 3, false));
  EXPECT_EQ(routing->sendToNearest(data, 3, to.c_str(), nullptr, nullptr), -2);
  EXPECT_EQ(groups.groupCount(), 1u);
  // The last handle takes the group with it.
  plain->close();
  EXPECT_EQ(groups.groupCount(), 0u);
  EXPECT_TRUE(group->isClosed());
  routing->release();
  plain->release();
}

// Two specifiers of one group (the second names a bootstrap peer after the separator): one group and mesh,
// a handle each; either may go without the other.
TEST(GroupHandleTest, TwoSpecifiersOfOneGroupGetHandlesOfTheirOwn) {
  GroupWorld world(1);
  GroupManager groups(world.node(0).manager);
  GroupHandle* first = groups.openHandle("G:01000103", nullptr, nullptr);
  GroupHandle* second = groups.openHandle("G:0100010300030b0102", nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->group(), second->group());
  EXPECT_EQ(first->mesh(), second->mesh());
  EXPECT_EQ(groups.groupCount(), 1u);
  first->close();
  const uint8_t data[] = {1};
  EXPECT_TRUE(second->isOpen());
  EXPECT_TRUE(second->post(data, 1, false)) << "the other handle still serves the group";
  EXPECT_EQ(groups.groupCount(), 1u);
  second->close();
  EXPECT_EQ(groups.groupCount(), 0u);
  first->release();
  second->release();
}

TEST(GroupHandleTest, PublishingNeedsThePasswordPlayingDoesNot) {
  struct Case {
    const char* password;
    bool publishes;
  } cases[] = {{"pw", true}, {"no", false}, {nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password ? c.password : "none");
    GroupWorld world(1);
    GroupManager groups(world.node(0).manager);
    GroupHandle* handle = groups.openHandle(multicastSpecifier(c.password).c_str(), nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->publish("s"), c.publishes);
    EXPECT_EQ(handle->publishedStream() != nullptr, c.publishes);
    const uint8_t data[] = {7};
    EXPECT_EQ(handle->write(data, 1), c.publishes);
    EXPECT_TRUE(handle->play("s"));
    EXPECT_EQ(handle->publishedStream(), nullptr);
    EXPECT_TRUE(handle->isWaiting());
    handle->close();
    handle->release();
  }
}

// Node 0 publishes "live"; node 1 plays it.
struct StreamPair {
  GroupWorld world{2};
  GroupManager publisherGroups{world.node(0).manager};
  GroupManager playerGroups{world.node(1).manager};
  Events publisherEvents;
  Events playerEvents;
  GroupHandle* publisher = nullptr;
  GroupHandle* player = nullptr;

  StreamPair() {
    const std::string text = multicastSpecifier("pw");
    publisher = publisherGroups.openHandle(text.c_str(), &publisherEvents, nullptr);
    player = playerGroups.openHandle(text.c_str(), &playerEvents, nullptr);
    const rtmfp::SocketAddress* list[] = {world.net().end(0).address()};
    player->mesh()->addMember(world.peerId(0), list, 1, 0);
    world.net().advance(20000);
  }
  ~StreamPair() {
    publisher->close();
    player->close();
    publisher->release();
    player->release();
  }
  void write(uint8_t value) {
    const Bytes message(300, value);
    publisher->write(message.data(), static_cast<uint32_t>(message.size()));
  }
};

TEST(GroupHandleTest, NeighboursReachReadyHandles) {
  StreamPair pair;
  ASSERT_EQ(pair.player->mesh()->neighborCount(), 1u);
  EXPECT_TRUE(pair.player->isReady());
  ASSERT_EQ(pair.playerEvents.neighbors.size(), 1u);
  EXPECT_EQ(pair.playerEvents.peers[0], rtmfp_test::toHex(pair.world.peerId(0).data(), 32));
  std::string expected;
  ASSERT_TRUE(pair.player->peerIdToGroupAddress(pair.playerEvents.peers[0].c_str(), &expected));
  EXPECT_EQ(pair.playerEvents.neighbors[0], expected);
  EXPECT_FALSE(pair.player->peerIdToGroupAddress("12", &expected));
  // A handle opened later becomes ready at its first timer and is told of the neighbour it missed.
  Events late;
  GroupHandle* second = pair.player->group()->openHandle(0, &late, nullptr);
  EXPECT_TRUE(late.neighbors.empty());
  pair.world.net().advance(10);
  EXPECT_EQ(late.neighbors, pair.playerEvents.neighbors);
  const uint8_t post[] = {'h', 'i'};
  ASSERT_TRUE(pair.publisher->post(post, 2, false));
  pair.world.net().advance(3000);
  EXPECT_EQ(pair.playerEvents.postings, std::vector<Bytes>{Bytes(post, post + 2)});
  EXPECT_EQ(late.postings, pair.playerEvents.postings);
  second->close();
  second->release();
}

TEST(GroupHandleTest, SettingsAreStoredUntilAStreamIsAdoptedThenCopiedFromIt) {
  StreamPair pair;
  pair.publisher->setWindowDuration(3000);
  pair.player->setWindowDuration(12345);
  EXPECT_EQ(pair.player->windowDuration(), 12345u);
  ASSERT_TRUE(pair.publisher->publish("live"));
  EXPECT_EQ(pair.publisher->publishedStream()->windowDuration(), 3000u);
  ASSERT_TRUE(pair.player->play("live"));
  pair.write(1);
  pair.world.net().advance(3000);
  ASSERT_NE(pair.player->playedStream(), nullptr);
  EXPECT_FALSE(pair.player->isWaiting());
  EXPECT_EQ(pair.player->windowDuration(), 3000u);
  EXPECT_EQ(pair.playerEvents.resets, 1);
  pair.write(2);
  pair.world.net().advance(3000);
  ASSERT_EQ(pair.playerEvents.messages.size(), 2u);
  EXPECT_EQ(pair.playerEvents.messages[1], Bytes(300, 2));
  // A setter now reaches the stream at once.
  pair.player->setFetchPeriod(700);
  EXPECT_EQ(pair.player->playedStream()->fetchPeriod(), 700u);
  rtmfp::MulticastInfo info;
  EXPECT_TRUE(pair.publisher->readMulticastInfo(&info));
  EXPECT_GT(info.fragmentsPushedToPeers + info.fragmentsRequestedByPeers, 0u);
}

TEST(GroupHandleTest, ASilentStreamSendsThePlayerBackToWaiting) {
  StreamPair pair;
  pair.publisher->setWindowDuration(3000);
  ASSERT_TRUE(pair.publisher->publish("live"));
  ASSERT_TRUE(pair.player->play("live"));
  pair.write(1);
  // The message arrives within a fetch period; then the stream is silent.
  uint32_t waited = 0;
  while (pair.playerEvents.messages.empty() && waited < 5000) {
    pair.world.net().advance(10);
    waited += 10;
  }
  ASSERT_EQ(pair.playerEvents.messages.size(), 1u);
  ASSERT_NE(pair.player->playedStream(), nullptr);
  // Silence for less than the window and the margin keeps the stream.
  pair.world.net().advance(3000 + GroupHandle::kPlayIdleMarginMs - 100);
  EXPECT_NE(pair.player->playedStream(), nullptr);
  pair.world.net().advance(200);
  EXPECT_EQ(pair.player->playedStream(), nullptr);
  EXPECT_TRUE(pair.player->isWaiting());
  EXPECT_EQ(pair.player->wantedStreamName(), Bytes({'l', 'i', 'v', 'e'}));
  // The stream speaks again: it is played again, after a reset.
  pair.write(2);
  pair.world.net().advance(3000);
  EXPECT_NE(pair.player->playedStream(), nullptr);
  EXPECT_EQ(pair.playerEvents.resets, 2);
  EXPECT_EQ(pair.playerEvents.messages.back(), Bytes(300, 2));
}

}  // namespace
