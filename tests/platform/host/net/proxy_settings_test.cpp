// The proxy rule of the environment: which variable serves which connection, the forms of a proxy's value,
// and the hosts the no-proxy list sends directly.
#include "platform/host/net/proxy_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <string>

namespace host::net {
namespace {

class ProxySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      if (const char* v = getenv(name)) saved_[name] = v;
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const char* name : kNames) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  static std::string proxy(const std::string& host, int32_t port, bool secure) {
    std::string proxyHost;
    int32_t proxyPort = 0;
    if (!ProxySettings::proxyFor(host, port, secure, &proxyHost, &proxyPort)) return "direct";
    return proxyHost + " " + std::to_string(proxyPort);
  }

  static constexpr const char* kNames[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                           "HTTPS_PROXY", "no_proxy",   "NO_PROXY"};
  std::map<std::string, std::string> saved_;
};

TEST_F(ProxySettingsTest, SecureConnectionsTakeHttpsProxyOthersHttpProxy) {
  EXPECT_EQ(proxy("example.test", 1935, false), "direct");
  setenv("HTTP_PROXY", "upper.test:1", 1);
  EXPECT_EQ(proxy("example.test", 1935, false), "upper.test 1");
  setenv("http_proxy", "http://lower.test:3128/", 1);
  setenv("https_proxy", "secure.test:8443", 1);
  EXPECT_EQ(proxy("example.test", 1935, false), "lower.test 3128") << "the lower-case name comes first";
  EXPECT_EQ(proxy("example.test", 443, true), "secure.test 8443");
  unsetenv("https_proxy");
  EXPECT_EQ(proxy("example.test", 443, true), "direct") << "a secure connection never takes http_proxy";
}

TEST_F(ProxySettingsTest, ProxyValues) {
  struct Case {
    const char* value;
    const char* parsed;  // null: refused
  };
  for (const Case& c : std::initializer_list<Case>{{"proxy.test", "proxy.test 1080"},
                                                   {"http://user:pw@proxy.test:81/path", "proxy.test 81"},
                                                   {"[::1]:8080", "::1 8080"},
                                                   {" 127.0.0.1:9 ", "127.0.0.1 9"},
                                                   {"proxy.test:0", nullptr},
                                                   {"proxy.test:65536", nullptr},
                                                   {"proxy.test:8x", nullptr},
                                                   {"http://:80", nullptr},
                                                   {"[::1", nullptr},
                                                   {"pro\rxy:80", nullptr}}) {
    std::string host;
    int32_t port = 0;
    const bool ok = ProxySettings::parseProxy(c.value, &host, &port);
    EXPECT_EQ(ok ? host + " " + std::to_string(port) : "refused", c.parsed ? c.parsed : "refused") << c.value;
  }
}

TEST_F(ProxySettingsTest, NoProxyList) {
  setenv("http_proxy", "proxy.test:3128", 1);
  setenv("no_proxy", "Example.TEST, .inner.test,other.test:8080,[::1]", 1);
  EXPECT_EQ(proxy("example.test", 1935, false), "direct") << "letter case does not matter";
  EXPECT_EQ(proxy("www.example.test", 1935, false), "direct") << "hosts below an entry";
  EXPECT_EQ(proxy("badexample.test", 1935, false), "proxy.test 3128") << "only whole labels";
  EXPECT_EQ(proxy("a.inner.test", 1935, false), "direct");
  EXPECT_EQ(proxy("other.test", 8080, false), "direct");
  EXPECT_EQ(proxy("other.test", 1935, false), "proxy.test 3128") << "an entry's port limits it";
  EXPECT_EQ(proxy("::1", 1935, false), "direct");
  EXPECT_EQ(proxy("127.0.0.1", 1935, false), "proxy.test 3128") << "only what the list names";
  setenv("no_proxy", "*", 1);
  EXPECT_EQ(proxy("anything.test", 1, false), "direct");
}

}  // namespace
}  // namespace host::net
