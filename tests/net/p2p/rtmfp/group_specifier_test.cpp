// Group specifiers: which texts are specifiers, the canonical part and the group ID (against Python's
// hashlib), the joiner's capabilities from the authorisations and passwords, and IP multicast addresses.
#include "net/p2p/rtmfp/group_specifier.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtmfp_test_support.h"

namespace {

using rtmfp::GroupSpecifier;
using rtmfp::isGroupSpecifier;
using rtmfp::MulticastAddress;
using rtmfp_test::python;

// Python's group ID of a canonical text: its SHA-256, or for version 2 the digest of that digest.
std::string pythonGroupKey(const std::string& canonical, bool twice) {
  return python("import hashlib; d = hashlib.sha256(b\"" + canonical +
                "\").digest(); print((hashlib.sha256(d) if " + (twice ? "True" : "False") +
                " else hashlib.sha256(b\"" + canonical + "\")).hexdigest())");
}

// Options: 01 00 routing, 01 01 multicast, 01 03 posting, 01 0d peer-to-peer disabled, 00 the separator.
TEST(GroupSpecifier, WhichTextsAreSpecifiers) {
  struct Case {
    const char* text;
    int answer;
  };
  const Case cases[] = {
      {"G:", 1},
      {"G:010001010103", 1},
      {"G:0100010D", 2},
      {"G:0101000d", 1},  // the option after the separator does not count
      {"g:010001010103", 0},
      {"G:01000", 0},  // odd digit count
      {"G:0x", 0},
      {"G:05", 0},  // an option running past the end
      {"", 0},
      {"G", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(isGroupSpecifier(c.text), c.answer) << c.text;
  EXPECT_EQ(isGroupSpecifier(nullptr), 0);
}

// The extras after the separator (bootstrap peers, addresses, passwords) leave the group ID alone: it is the
// SHA-256 of the canonical text, for version 2 the digest of that digest. Version 3 is invalid.
TEST(GroupSpecifier, TheGroupIdIsTheDigestOfTheCanonicalText) {
  const std::string canonical = "G:010001010103";
  const std::string extras = "00210b" + std::string(64, '1') + "070ae00000017530";
  GroupSpecifier plain;
  GroupSpecifier extended;
  ASSERT_TRUE(plain.parse(canonical.c_str()));
  ASSERT_TRUE(extended.parse((canonical + extras).c_str()));
  EXPECT_EQ(plain.canonical(), canonical);
  EXPECT_EQ(extended.canonical(), canonical);
  const std::string key = pythonGroupKey(canonical, false);
  ASSERT_EQ(key.size(), 64u);
  EXPECT_EQ(plain.groupKey(), key);
  EXPECT_EQ(extended.groupKey(), key);
  EXPECT_TRUE(extended.routing() && extended.multicast() && extended.posting());
  EXPECT_FALSE(extended.replication() || extended.peerToPeerDisabled());
  EXPECT_EQ(extended.bootstrapPeers().size(), 1u);
  ASSERT_EQ(extended.addresses().size(), 1u);
  EXPECT_EQ(extended.addresses()[0]->address()->port(), 30000);

  GroupSpecifier second;
  ASSERT_TRUE(second.parse("G:0101027f02"));
  EXPECT_EQ(second.version(), 2u);
  EXPECT_EQ(second.groupKey(), pythonGroupKey("G:0101027f02", true));
  EXPECT_EQ(rtmfp_test::toHex(second.singleDigest(), 32), pythonGroupKey("G:0101027f02", false));

  GroupSpecifier none;
  ASSERT_TRUE(none.parse("G:"));
  EXPECT_EQ(none.groupKey(), pythonGroupKey("G:", false));
}

// The texts that are not specifiers a joiner may use.
TEST(GroupSpecifier, InvalidSpecifiers) {
  const std::string salt = "abcd";
  for (const std::string& text : {
           std::string("G:0101027f03"),                 // version 3
           std::string("G:010100070ae000000103ff"),     // port 1023
           std::string("G:010100050a01020304"),         // an address of 4 bytes
           "G:01012005" + salt + std::string(58, 'f'),  // an authorisation of 31 bytes
           std::string("g:0101"),
           std::string("G:0101001"),
       }) {
    GroupSpecifier specifier;
    EXPECT_FALSE(specifier.parse(text.c_str())) << text;
  }
}

// With a publish authorisation only the right password gives multicast publishing; a wrong one or none still
// joins. The posting password works the same way.
TEST(GroupSpecifier, PasswordsGiveTheirCapabilities) {
  const std::string salt = "abcd";
  const std::string digest =
      python("import hashlib; print(hashlib.sha256(bytes.fromhex(\"abcd\") + b\"secret\").hexdigest())");
  ASSERT_EQ(digest.size(), 64u);
  const std::string authorisation =
      "23"
      "05" +
      salt + digest;  // length 35: the type and 34 bytes
  const std::string postingAuthorisation =
      "23"
      "07" +
      salt + digest;
  struct Case {
    std::string text;
    bool publish;
    bool post;
  };
  const std::string right = "0715736563726574";  // "secret"
  const std::string wrong = "061577726f6e67";    // "wrong"
  const Case cases[] = {
      {"G:0101" + authorisation + "00" + right, true, false},
      {"G:0101" + authorisation + "00" + wrong, false, false},
      {"G:0101" + authorisation, false, false},
      {"G:0101", true, false},
      {"G:0103" + postingAuthorisation + "00" + "0717736563726574", false, true},
      {"G:0103" + postingAuthorisation + "00" + right, false, false},  // a publish password
      {"G:0103", false, true},
  };
  for (const Case& c : cases) {
    GroupSpecifier specifier;
    ASSERT_TRUE(specifier.parse(c.text.c_str())) << c.text;
    EXPECT_EQ(specifier.mayPublishMulticast(), c.publish) << c.text;
    EXPECT_EQ(specifier.mayPost(), c.post) << c.text;
  }
}

// The four layouts of an address option, and the order of the records: by address, an absent source first.
TEST(GroupSpecifier, MulticastAddresses) {
  struct Case {
    std::vector<uint8_t> value;
    bool valid;
    int family;
    bool source;
  };
  const std::vector<uint8_t> v6 = {0xff, 0x0e, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  std::vector<uint8_t> v6Port = v6;
  v6Port.insert(v6Port.end(), {0x75, 0x30});
  std::vector<uint8_t> v6Source = v6Port;
  v6Source.insert(v6Source.end(), v6.begin(), v6.end());
  const Case cases[] = {
      {{224, 0, 0, 1, 0x75, 0x30}, true, AF_INET, false},
      {{224, 0, 0, 1, 0x75, 0x30, 10, 0, 0, 1}, true, AF_INET, true},
      {v6Port, true, AF_INET6, false},
      {v6Source, true, AF_INET6, true},
      {{224, 0, 0, 1, 0x04, 0x00}, true, AF_INET, false},  // port 1024
      {{224, 0, 0, 1, 0x03, 0xff}, false, 0, false},
      {{224, 0, 0, 1, 0x75}, false, 0, false},
      {{}, false, 0, false},
  };
  for (const Case& c : cases) {
    auto* address = new MulticastAddress();
    EXPECT_EQ(address->parse(c.value.empty() ? nullptr : c.value.data(), uint32_t(c.value.size())), c.valid)
        << c.value.size();
    if (c.valid) {
      EXPECT_EQ(address->address()->family(), c.family);
      EXPECT_EQ(address->source() != nullptr, c.source);
    }
    address->release();
  }
  auto make = [](std::vector<uint8_t> value) {
    auto* address = new MulticastAddress();
    EXPECT_TRUE(address->parse(value.data(), uint32_t(value.size())));
    return address;
  };
  MulticastAddress* plain = make({224, 0, 0, 1, 0x75, 0x30});
  MulticastAddress* sourced = make({224, 0, 0, 1, 0x75, 0x30, 10, 0, 0, 1});
  MulticastAddress* same = make({224, 0, 0, 1, 0x75, 0x30, 10, 0, 0, 1});
  MulticastAddress* higher = make({224, 0, 0, 2, 0x04, 0x00});
  EXPECT_LT(MulticastAddress::compare(*plain, *sourced), 0);
  EXPECT_GT(MulticastAddress::compare(*sourced, *plain), 0);
  EXPECT_EQ(MulticastAddress::compare(*sourced, *same), 0);
  EXPECT_LT(MulticastAddress::compare(*sourced, *higher), 0);
  for (MulticastAddress* a : {plain, sourced, same, higher}) a->release();
}

}  // namespace
