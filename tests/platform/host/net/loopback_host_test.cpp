// A host name counts as this machine only when every address it resolves to is a loopback address.
#include "platform/host/net/loopback_host.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/net/socket_calls.h"

namespace {

// A resolver that answers the names it is given with their addresses (text), and fails every other name.
class StubResolver : public host::net::SocketCalls {
 public:
  std::map<std::string, std::vector<std::string>> names;
  int getaddrinfo(const char* host, const char*, const addrinfo*, addrinfo** result) override {
    auto it = names.find(host ? host : "");
    if (it == names.end()) return EAI_NONAME;
    addrinfo* list = nullptr;
    for (auto a = it->second.rbegin(); a != it->second.rend(); ++a) {
      auto* entry = new addrinfo{};
      auto* storage = new sockaddr_storage{};
      if (inet_pton(AF_INET, a->c_str(), &reinterpret_cast<sockaddr_in*>(storage)->sin_addr) == 1) {
        storage->ss_family = AF_INET;
        entry->ai_addrlen = sizeof(sockaddr_in);
      } else {
        EXPECT_EQ(inet_pton(AF_INET6, a->c_str(), &reinterpret_cast<sockaddr_in6*>(storage)->sin6_addr), 1)
            << *a;
        storage->ss_family = AF_INET6;
        entry->ai_addrlen = sizeof(sockaddr_in6);
      }
      entry->ai_family = storage->ss_family;
      entry->ai_addr = reinterpret_cast<sockaddr*>(storage);
      entry->ai_next = list;
      list = entry;
    }
    *result = list;
    return 0;
  }
  void freeaddrinfo(addrinfo* list) override {
    while (list) {
      addrinfo* next = list->ai_next;
      delete reinterpret_cast<sockaddr_storage*>(list->ai_addr);
      delete list;
      list = next;
    }
  }
};

TEST(LoopbackHost, EveryResolvedAddressMustBeLoopback) {
  auto resolver = std::make_shared<StubResolver>();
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

// The machine's own resolver: "localhost" names this machine.
TEST(LoopbackHost, LocalhostThroughTheSystemResolver) {
  EXPECT_TRUE(host::net::resolvesOnlyToLoopback("localhost"));
}

}  // namespace
