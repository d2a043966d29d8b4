// The system proxy settings of the environment's HTTP proxy: a plain connection takes it, a secure one never
// does, and a proxy on port 0 or without a host is not used. The environment is restored afterwards.
#include "platform/ios/runtime/proxy_settings_provider.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace ios {
namespace {

class ProxySettingsProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 2; i++)
      if (const char* v = getenv(kNames[i])) saved_[i] = v;
    unsetenv("HTTP_PROXY");
  }
  void TearDown() override {
    for (int i = 0; i < 2; i++) {
      if (saved_[i])
        setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
  }
  static constexpr const char* kNames[2] = {"http_proxy", "HTTP_PROXY"};
  std::optional<std::string> saved_[2];
};

TEST_F(ProxySettingsProviderTest, APlainConnectionTakesTheEnvironmentsProxyAndASecureOneNever) {
  struct Case {
    const char* value;
    bool used;
  };
  const Case cases[] = {
      {"http://127.0.0.1:3128", true},
      {"http://127.0.0.1:0", false},
      {"http://:3128", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value)
      setenv("http_proxy", c.value, 1);
    else
      unsetenv("http_proxy");
    std::unique_ptr<ProxySettingsProvider> provider = createProxySettingsProvider();
    std::string host = "untouched";
    int32_t port = -1;
    EXPECT_FALSE(provider->proxyForHost("a", true, &host, &port)) << "no proxy for secure connections";
    EXPECT_EQ(provider->proxyForHost("a", false, &host, &port), c.used);
    if (c.used) {
      EXPECT_EQ(host, "127.0.0.1");
      EXPECT_EQ(port, 3128);
    } else {
      EXPECT_EQ(host, "untouched");
      EXPECT_EQ(port, -1);
    }
  }
  // Read once: a later change of the environment is not seen until the settings are read again.
  setenv("http_proxy", "http://127.0.0.1:3128", 1);
  std::unique_ptr<ProxySettingsProvider> provider = createProxySettingsProvider();
  setenv("http_proxy", "http://127.0.0.1:0", 1);
  std::string host;
  int32_t port = 0;
  EXPECT_TRUE(provider->proxyForHost("a", false, &host, &port));
  provider->refresh();
  EXPECT_FALSE(provider->proxyForHost("a", false, &host, &port));
}

}  // namespace
}  // namespace ios
