// IpAddress: the literal grammar, the canonical text and the address classes.
#include "net/url/ip_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>

namespace coreplayer {
namespace {

// The canonical text of a literal, or "fail".
std::string canonical(const char* literal, bool requireBrackets) {
  IpAddress ip;
  if (!ip.parse(literal, requireBrackets)) {
    EXPECT_EQ(ip.family, IpAddress::kNone);
    return "fail";
  }
  return ip.toString().c_str();
}

TEST(IpAddress, ReadsTheLiteralGrammar) {
  struct Case {
    const char* literal;
    bool requireBrackets;
    const char* text;
  } cases[] = {
      {"1.2.3.4", false, "1.2.3.4"},
      {"1.2.3.4", true, "1.2.3.4"},
      {"010.0.0.1", false, "10.0.0.1"},  // leading zeros are decimal
      {"255.255.255.255", false, "255.255.255.255"},
      {"256.1.1.1", false, "fail"},
      {"1.2.3", false, "fail"},
      {"1.2.3.4.5", false, "fail"},
      {"4294967296.1.1.1", false, "fail"},
      {"1.2.3.", false, "fail"},
      {"1..3.4", false, "fail"},
      {" 1.2.3.4", false, "fail"},
      {"[1.2.3.4]", true, "fail"},  // IPv4 never takes brackets
      {"0x1.2.3.4", false, "fail"},
      {"", false, "fail"},
      {"[::1]", true, "[::1]"},
      {"::1", true, "fail"},
      {"[::1]", false, "fail"},
      {"::1", false, "[::1]"},
      {"::", false, "[::]"},
      {"[]", true, "fail"},
      {"2001:DB8::1", false, "[2001:db8:0:0:0:0:0:1]"},
      {"1:2:3:4:5:6:7:8", false, "[1:2:3:4:5:6:7:8]"},
      {"1:2:3:4:5:6:7:8:9", false, "fail"},
      {"1:2:3:4:5:6:7", false, "fail"},     // without "::" all eight groups
      {"1:2:3:4::5:6:7:8", false, "fail"},  // "::" must stand for at least one group
      {"1::2::3", false, "fail"},
      {":::", false, "fail"},
      {":1::2", false, "fail"},
      {"1::2:", false, "fail"},
      {"12345::1", false, "fail"},
      {"1::g", false, "fail"},
      {"fe80::1%eth0", false, "fail"},
      {"::ffff:1.2.3.4", false, "[::ffff:1.2.3.4]"},
      {"1:2:3:4:5:6:1.2.3.4", false, "[1:2:3:4:5:6:102:304]"},
      {"1:2:3:4:5:6:7:1.2.3.4", false, "fail"},
      {"1.2.3.4::1", false, "fail"},  // an embedded IPv4 comes last
      {"::1.2.3.4:1", false, "fail"},
      {"::ffff:1.2.3", false, "fail"},
      {"0:0:0:0:0:0:0:1", false, "[::1]"},
      {"::5", false, "[::0.0.0.5]"},  // IPv4-compatible
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canonical(c.literal, c.requireBrackets), c.text) << c.literal;
  }
}

TEST(IpAddress, Classes) {
  struct Case {
    const char* literal;
    bool loopback, unspecified, v4Compatible, linkLocal, isPrivate;
  } cases[] = {
      {"127.0.0.1", true, false, false, false, false},
      {"127.0.0.2", false, false, false, false, false},
      {"0.0.0.0", false, true, false, false, false},
      {"10.1.2.3", false, false, false, false, true},
      {"172.15.0.1", false, false, false, false, false},
      {"172.16.0.1", false, false, false, false, true},
      {"172.31.255.255", false, false, false, false, true},
      {"172.32.0.1", false, false, false, false, false},
      {"192.168.0.1", false, false, false, false, true},
      {"169.254.9.9", false, false, false, true, true},
      {"8.8.8.8", false, false, false, false, false},
      {"::1", true, false, false, false, false},
      {"::", false, true, false, false, false},
      {"::1.2.3.4", false, false, true, false, false},
      {"fe80::1", false, false, false, true, true},
      {"febf::1", false, false, false, true, true},
      {"fec0::1", false, false, false, false, true},
      {"fe7f::1", false, false, false, false, false},
      {"2001:db8::1", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    IpAddress ip;
    ASSERT_TRUE(ip.parse(c.literal, false) || ip.parse(c.literal, true)) << c.literal;
    EXPECT_EQ(ip.isLoopback(), c.loopback) << c.literal;
    EXPECT_EQ(ip.isUnspecified(), c.unspecified) << c.literal;
    EXPECT_EQ(ip.isV4Compatible(), c.v4Compatible) << c.literal;
    EXPECT_EQ(ip.isLinkLocal(), c.linkLocal) << c.literal;
    EXPECT_EQ(ip.isPrivate(), c.isPrivate) << c.literal;
  }
  IpAddress none;
  EXPECT_TRUE(none.toString().isUnset());
  EXPECT_FALSE(none.isLoopback() || none.isUnspecified() || none.isPrivate());
}

TEST(IpAddress, FromSocketAddresses) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  inet_pton(AF_INET, "192.168.4.5", &v4.sin_addr);
  IpAddress ip;
  ASSERT_TRUE(ip.fromSocketAddress(reinterpret_cast<sockaddr*>(&v4)));
  EXPECT_STREQ(ip.toString().c_str(), "192.168.4.5");
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  inet_pton(AF_INET6, "fe80::2", &v6.sin6_addr);
  ASSERT_TRUE(ip.fromSocketAddress(reinterpret_cast<sockaddr*>(&v6)));
  EXPECT_TRUE(ip.isLinkLocal());
  sockaddr other{};
  other.sa_family = AF_UNIX;
  EXPECT_FALSE(ip.fromSocketAddress(&other));
  EXPECT_EQ(ip.family, IpAddress::kNone);
  EXPECT_FALSE(ip.fromSocketAddress(nullptr));
}

}  // namespace
}  // namespace coreplayer
