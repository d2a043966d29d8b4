// The interface addresses of a family, each with the caller's port, through the socket calls (a stub list).
#include "platform/host/net/interface_address.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/net/socket_calls.h"
#include "tests/support/stub_resolver.h"

namespace {

TEST(InterfaceAddresses, EveryAddressOfTheFamilyInOrderWithThePort) {
  auto calls = std::make_shared<tarro::testing::StubResolver>();
  calls->interfaces = std::vector<std::string>{"127.0.0.1", "fe80::1", "192.0.2.7", "2001:db8::5"};
  host::net::setSocketCalls(calls);
  struct Case {
    int family;
    std::vector<std::string> texts;
  } cases[] = {
      {host::net::kPlayerFamilyInet, {"127.0.0.1", "192.0.2.7"}},
      {host::net::kPlayerFamilyInet6, {"fe80::1", "2001:db8::5"}},
      {host::net::kPlayerFamilyUnspecified, {"127.0.0.1", "fe80::1", "192.0.2.7", "2001:db8::5"}},
  };
  for (const Case& c : cases) {
    std::vector<host::net::SocketAddress> found;
    ASSERT_TRUE(host::net::enumerateInterfaceAddresses(4321, c.family, &found)) << c.family;
    std::vector<std::string> texts;
    for (const auto& a : found) {
      std::string text;
      int port = 0;
      ASSERT_TRUE(host::net::socketAddressText(a.storage(), &text, &port, nullptr));
      EXPECT_EQ(port, 4321);
      texts.push_back(text);
    }
    EXPECT_EQ(texts, c.texts) << c.family;
  }
  host::net::setSocketCalls(nullptr);
  // The machine's own list has at least its loopback interface.
  std::vector<host::net::SocketAddress> own;
  ASSERT_TRUE(host::net::enumerateInterfaceAddresses(1, host::net::kPlayerFamilyInet, &own));
  EXPECT_FALSE(own.empty());
}

}  // namespace
