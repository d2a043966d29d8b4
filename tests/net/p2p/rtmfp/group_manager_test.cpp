// Joining groups by specifier through the group manager, on members of an in-process group: texts that are
// no specifier fail, specifiers that differ only after the separator share one mesh under the group's key
// (Python's digest of the canonical text), the passwords give their capabilities, and a specifier that
// disables peer-to-peer gives each joiner a mesh of its own that no other joiner can enter.
#include <gtest/gtest.h>

#include "group_test_world.h"
#include "net/p2p/rtmfp/group_manager.h"
#include "rtmfp_test_support.h"

namespace {

using rtmfp::GroupJoin;
using rtmfp::GroupManager;
using rtmfp_test::GroupWorld;

TEST(GroupManagerTest, InvalidJoinsGiveNoMesh) {
  GroupWorld world(1);
  GroupManager groups(world.node(0).manager);
  struct Case {
    const char* text;
    bool delegate;
  } cases[] = {
      {"g:0100", true},    // lowercase g
      {"G:010", true},     // odd number of digits
      {"G:027f03", true},  // version 3
      {"G:0101", false},   // no delegate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    GroupJoin join = groups.joinGroup(c.text, c.delegate ? &world.node(0) : nullptr, nullptr);
    EXPECT_EQ(join.mesh, nullptr);
  }
  EXPECT_EQ(groups.groupCount(), 0u);
}

TEST(GroupManagerTest, SpecifiersWithTheSameCanonicalPartShareTheMesh) {
  GroupWorld world(1);
  GroupManager groups(world.node(0).manager);
  // Routing and posting; then the same with a bootstrap peer after the separator.
  GroupJoin first = groups.joinGroup("G:01000103", &world.node(0), nullptr);
  GroupJoin second = groups.joinGroup("G:0100010300030b0102", &world.node(0), nullptr);
  ASSERT_NE(first.mesh, nullptr);
  EXPECT_EQ(first.mesh, second.mesh);
  const std::string key =
      rtmfp_test::python("import hashlib; print(hashlib.sha256(b\"G:01000103\").hexdigest())");
  EXPECT_EQ(first.key, key);
  EXPECT_EQ(second.key, key);
  EXPECT_TRUE(first.routing);
  EXPECT_TRUE(first.mayPost);
  EXPECT_FALSE(first.mayPublish);
  EXPECT_EQ(groups.groupCount(), 1u);
  first.mesh->release();
  second.mesh->release();
}

TEST(GroupManagerTest, PasswordsGiveCapabilities) {
  // Publish authorisation: salt "ab" and SHA-256(salt + "pw"); posting authorisation the same.
  const std::string digest = rtmfp_test::python(
      "import hashlib; print(hashlib.sha256(bytes.fromhex(\"ab\") + b\"pw\").hexdigest())");
  auto option = [](const std::string& typeHex, const std::string& valueHex) {
    const size_t length = 1 + valueHex.size() / 2;
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02zx", length);
    return std::string(prefix) + typeHex + valueHex;
  };
  const std::string canonical = "G:0101" + option("05", "ab" + digest) + "0103" + option("07", "ab" + digest);
  const std::string right = rtmfp_test::toHex(reinterpret_cast<const uint8_t*>("pw"), 2);
  const std::string wrong = rtmfp_test::toHex(reinterpret_cast<const uint8_t*>("no"), 2);
  struct Case {
    std::string extras;
    bool publish;
    bool post;
  } cases[] = {
      {"", false, false},
      {"00" + option("15", right), true, false},
      {"00" + option("15", wrong) + option("17", right), false, true},
      {"00" + option("15", right) + option("17", right), true, true},
  };
  GroupWorld world(1);
  GroupManager groups(world.node(0).manager);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extras);
    GroupJoin join = groups.joinGroup((canonical + c.extras).c_str(), &world.node(0), nullptr);
    ASSERT_NE(join.mesh, nullptr);
    EXPECT_EQ(join.mayPublish, c.publish);
    EXPECT_EQ(join.mayPost, c.post);
    join.mesh->release();
  }
  EXPECT_EQ(groups.groupCount(), 1u);
}

// Two members join one specifier through their managers and meet through the first one's address.
TEST(GroupManagerTest, PeerToPeerDisabledGivesEveryJoinerItsOwnMesh) {
  for (const char* text : {"G:0101010d", "G:0101"}) {
    SCOPED_TRACE(text);
    GroupWorld world(2);
    GroupManager a(world.node(0).manager);
    GroupManager b(world.node(1).manager);
    GroupJoin first = a.joinGroup(text, &world.node(0), nullptr);
    GroupJoin second = b.joinGroup(text, &world.node(1), nullptr);
    ASSERT_NE(first.mesh, nullptr);
    ASSERT_NE(second.mesh, nullptr);
    EXPECT_EQ(first.key, second.key);
    const bool separate = std::string(text).find("0d") != std::string::npos;
    EXPECT_EQ(*first.mesh->authKey() != *second.mesh->authKey(), separate);
    const rtmfp::SocketAddress* list[] = {world.net().end(0).address()};
    second.mesh->addMember(world.peerId(0), list, 1, 0);
    world.net().advance(3000);
    EXPECT_EQ(first.mesh->neighborCount(), separate ? 0u : 1u);
    EXPECT_EQ(second.mesh->neighborCount(), separate ? 0u : 1u);
    first.mesh->release();
    second.mesh->release();
  }
}

}  // namespace
