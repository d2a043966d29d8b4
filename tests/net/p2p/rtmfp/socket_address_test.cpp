// Socket addresses: text forms (IPv6 compression and embedded IPv4), the wire encoding, family conversion,
// equality that ignores the scope, and the platform socket-address round trip.
#include "net/p2p/rtmfp/socket_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>
#include <string>

#include "rtmfp_test_support.h"

namespace {

using rtmfp::SocketAddress;

SocketAddress* makeAddress(const char* text, uint16_t port, uint32_t scope = 0) {
  auto* a = new SocketAddress;
  sockaddr_in6 v6{};
  sockaddr_in v4{};
  if (inet_pton(AF_INET, text, &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    a->assignSockaddr(reinterpret_cast<sockaddr*>(&v4));
  } else if (inet_pton(AF_INET6, text, &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    v6.sin6_scope_id = scope;
    v6.sin6_flowinfo = scope * 3;
    a->assignSockaddr(reinterpret_cast<sockaddr*>(&v6));
  }
  return a;
}

std::string textOf(const SocketAddress& a, bool addressOnly) {
  char text[SocketAddress::kTextSize];
  size_t n = a.toText(text, addressOnly);
  return std::string(text, n);
}

TEST(SocketAddressTest, TextForms) {
  struct Case {
    const char* address;
    uint16_t port;
    const char* full;
    const char* addressOnly;
  } cases[] = {
      {"192.0.2.1", 1935, "192.0.2.1:1935", "192.0.2.1"},
      {"::1", 80, "[::1]:80", "::1"},
      {"::", 0, "[::]:0", "::"},
      {"2001:db8:0:0:1:0:0:1", 5, "[2001:db8::1:0:0:1]:5", "2001:db8::1:0:0:1"},
      {"2001:db8::", 65535, "[2001:db8::]:65535", "2001:db8::"},
      {"2001:db8:0:1:1:1:1:1", 1, "[2001:db8:0:1:1:1:1:1]:1", "2001:db8:0:1:1:1:1:1"},
      {"::ffff:10.0.0.1", 7, "[::ffff:10.0.0.1]:7", "::ffff:10.0.0.1"},
      {"::1.2.3.4", 7, "[::1.2.3.4]:7", "::1.2.3.4"},
      {"fe80::abcd:ef01:2345:6789", 9, "[fe80::abcd:ef01:2345:6789]:9", "fe80::abcd:ef01:2345:6789"},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 65535, "[ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff]:65535",
       "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    SocketAddress* a = makeAddress(c.address, c.port);
    EXPECT_EQ(textOf(*a, false), c.full);
    EXPECT_EQ(textOf(*a, true), c.addressOnly);
    a->release();
  }
  EXPECT_EQ(SocketAddress().toText(nullptr, false), 0u);
  char text[SocketAddress::kTextSize];
  EXPECT_EQ(SocketAddress().toText(text, false), 0u);
}

TEST(SocketAddressTest, WireEncodingRoundTrips) {
  SocketAddress* a = makeAddress("192.0.2.1", 1935);
  uint8_t wire[19];
  ASSERT_EQ(a->encode(wire), 7);
  EXPECT_EQ(rtmfp_test::toHex(wire, 7), "00c0000201078f");
  a->setOrigin(2);
  a->encode(wire);
  EXPECT_EQ(wire[0], 0x02);
  SocketAddress back;
  ASSERT_EQ(back.decode(wire, wire + 7), 7);
  EXPECT_TRUE(back.equals(a));
  EXPECT_EQ(back.origin(), 2);
  a->release();

  SocketAddress* v6 = makeAddress("2001:db8::1", 443);
  v6->setOrigin(1);
  ASSERT_EQ(v6->encode(wire), 19);
  EXPECT_EQ(wire[0], 0x81);
  ASSERT_EQ(back.decode(wire, wire + 19), 19);
  EXPECT_TRUE(back.equals(v6));
  EXPECT_EQ(textOf(back, false), "[2001:db8::1]:443");
  // Flags 0x80 and only 10 more bytes.
  EXPECT_EQ(back.decode(wire, wire + 11), 0);
  EXPECT_EQ(back.decode(wire, wire), 0);
  v6->release();

  EXPECT_EQ(SocketAddress().encode(wire), 7);
  EXPECT_EQ(rtmfp_test::toHex(wire, 7), "00000000000000");
}

TEST(SocketAddressTest, FamilyConversion) {
  SocketAddress* mapped = makeAddress("::ffff:10.0.0.1", 4000);
  ASSERT_TRUE(mapped->canConvertTo(AF_INET));
  ASSERT_TRUE(mapped->setFamily(AF_INET, true));
  EXPECT_EQ(textOf(*mapped, false), "10.0.0.1:4000");
  ASSERT_TRUE(mapped->setFamily(AF_INET6, true));
  EXPECT_EQ(textOf(*mapped, false), "[::ffff:10.0.0.1]:4000");
  mapped->release();

  SocketAddress* plain = makeAddress("2001:db8::1", 1);
  EXPECT_FALSE(plain->canConvertTo(AF_INET));
  EXPECT_FALSE(plain->setFamily(AF_INET, true));
  EXPECT_EQ(textOf(*plain, true), "2001:db8::1");
  EXPECT_FALSE(plain->setFamily(AF_UNIX, false));
  ASSERT_TRUE(plain->setFamily(AF_INET, false));
  EXPECT_EQ(textOf(*plain, false), "0.0.0.0:1");
  plain->release();
}

TEST(SocketAddressTest, ScopeAndFlowDoNotMatter) {
  SocketAddress* a = makeAddress("fe80::1", 10, 1);
  SocketAddress* b = makeAddress("fe80::1", 10, 2);
  SocketAddress* c = makeAddress("fe80::1", 11, 1);
  EXPECT_TRUE(a->equals(b));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_EQ(a->orderCompare(*b), 0);
  EXPECT_FALSE(a->equals(c));
  EXPECT_LT(a->orderCompare(*c), 0);
  EXPECT_FALSE(a->equals(nullptr));
  EXPECT_TRUE(SocketAddress::sameOptional(nullptr, nullptr));
  EXPECT_FALSE(SocketAddress::sameOptional(a, nullptr));
  EXPECT_FALSE(SocketAddress::sameOptional(nullptr, a));
  EXPECT_TRUE(SocketAddress::sameOptional(a, b));
  a->release();
  b->release();
  c->release();
}

TEST(SocketAddressTest, PlatformSocketAddressRoundTrip) {
  SocketAddress* a = makeAddress("2001:db8::7", 9000, 5);
  sockaddr_in6 out{};
  size_t length = sizeof out;
  ASSERT_TRUE(a->copySockaddr(reinterpret_cast<sockaddr*>(&out), &length));
  EXPECT_EQ(length, sizeof(sockaddr_in6));
  EXPECT_EQ(ntohs(out.sin6_port), 9000);
  EXPECT_EQ(out.sin6_scope_id, 5u);
  char text[INET6_ADDRSTRLEN];
  EXPECT_STREQ(inet_ntop(AF_INET6, &out.sin6_addr, text, sizeof text), "2001:db8::7");
  length = sizeof(sockaddr_in);
  EXPECT_FALSE(a->copySockaddr(reinterpret_cast<sockaddr*>(&out), &length));
  length = 0;
  EXPECT_TRUE(a->copySockaddr(nullptr, &length));
  EXPECT_EQ(length, 28u);

  sockaddr_storage unknown{};
  unknown.ss_family = AF_UNIX;
  SocketAddress none;
  EXPECT_FALSE(none.assignSockaddr(reinterpret_cast<sockaddr*>(&unknown)));
  EXPECT_FALSE(none.assignSockaddr(nullptr));
  EXPECT_FALSE(none.copySockaddr(reinterpret_cast<sockaddr*>(&out), &length));
  EXPECT_EQ(none.sockaddrLength(), 0u);
  EXPECT_EQ(none.addressBytes(), nullptr);
  EXPECT_FALSE(none.setPort(1));

  const sockaddr* list[] = {reinterpret_cast<sockaddr*>(&out), nullptr,
                            reinterpret_cast<sockaddr*>(&unknown)};
  rtmfp::HandleList addresses(rtmfp::retainRef, rtmfp::releaseObject);
  ASSERT_TRUE(SocketAddress::fromSockaddrList(list, 3, &addresses));
  ASSERT_EQ(addresses.count(), 1);
  EXPECT_TRUE(static_cast<SocketAddress*>(addresses.first())->equals(a));
  EXPECT_FALSE(SocketAddress::fromSockaddrList(nullptr, 1, &addresses));
  a->release();
}

}  // namespace
