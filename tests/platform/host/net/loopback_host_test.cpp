// A host name counts as this machine only when every address it resolves to is a loopback address.
#include "platform/host/net/loopback_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/net/socket_calls.h"
#include "tests/support/stub_resolver.h"

namespace {

TEST(LoopbackHost, EveryResolvedAddressMustBeLoopback) {
  auto resolver = std::make_shared<tarro::testing::StubResolver>();
  struct Case {
    const char* name;
    std::vector<std::string> addresses;  // empty: the name does not resolve
    bool loopback;
  } cases[] = {
      {"v4 only", {"127.0.0.1"}, true},
      {"both families", {"::1", "127.0.0.1"}, true},
      {"the rest of 127/8", {"127.0.1.1"}, true},
      {"mapped v4 loopback", {"::ffff:127.0.0.1"}, true},
      {"loopback first, then a remote address", {"127.0.0.1", "10.0.0.5"}, false},
      {"a remote address first", {"192.168.1.9", "::1"}, false},
      {"a remote v6 address", {"::1", "2001:db8::1"}, false},
      {"mapped remote v4", {"::ffff:10.0.0.1"}, false},
      {"unspecified", {"0.0.0.0"}, false},
      {"does not resolve", {}, false},
  };
  for (const Case& c : cases)
    if (!c.addresses.empty()) resolver->names[c.name] = c.addresses;
  host::net::setSocketCalls(resolver);
  for (const Case& c : cases) EXPECT_EQ(host::net::resolvesOnlyToLoopback(c.name), c.loopback) << c.name;
  EXPECT_FALSE(host::net::resolvesOnlyToLoopback(""));
  EXPECT_FALSE(host::net::resolvesOnlyToLoopback(nullptr));
  host::net::setSocketCalls(nullptr);
}

// Address texts are judged as they stand; every other text is a name, loopback only when each address it
// resolves to is.
TEST(LoopbackHost, AddressTextsAndResolvedNames) {
  auto resolver = std::make_shared<tarro::testing::StubResolver>();
  resolver->names["localhost"] = {"::1", "127.0.0.1"};
  resolver->names["profiler.lan"] = {"127.0.1.1"};
  resolver->names["profiler"] = {"10.0.0.7"};
  host::net::setSocketCalls(resolver);
  const struct {
    const char* host;
    bool loopback;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.1.2.3", true},
      {"::1", true},
      {"[::1]", true},
      {"::ffff:127.0.0.9", true},
      {"localhost", true},
      {"profiler.lan", true},
      {"10.0.0.1", false},
      {"128.0.0.1", false},
      {"::2", false},
      {"[10.0.0.1]", false},
      {"[localhost]", false},
      {"127.0.0", false},
      {"127.0.0.1.5", false},
      {"127.0.0.256", false},
      {"profiler", false},
      {"unknown.lan", false},
      {"127.0.0.1:80", false},
      {"", false},
      {nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::net::isLoopbackHost(c.host), c.loopback) << (c.host ? c.host : "null");
  host::net::setSocketCalls(nullptr);
}

// The machine's own resolver: "localhost" names this machine.
TEST(LoopbackHost, LocalhostThroughTheSystemResolver) {
  EXPECT_TRUE(host::net::resolvesOnlyToLoopback("localhost"));
}

}  // namespace
