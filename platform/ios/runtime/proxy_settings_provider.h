// The system proxy settings as the player's networking asks for them: read once at creation from the
// environment's HTTP proxy ("http_proxy", else "HTTP_PROXY": the host and port of its URL; enabled when it
// names a host and a port other than 0). Secure connections have no system proxy here, and the list of
// hosts that go direct stays empty. Any thread may ask; the values are kept under their lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/threads/critical_section.h"

namespace ios {

class ProxySettingsProvider {
 public:
  // Changes of the settings are never registered: the settings are read once.
  static constexpr int32_t kNotRegistered = 1001;

  ProxySettingsProvider();
  // Reads the settings again.
  void refresh();
  // The proxy for a connection to `host` (secure: the HTTPS proxy); false when that kind is not enabled,
  // the host is an exception, or the proxy has no host or port.
  bool proxyForHost(const char* host, bool secure, std::string* proxyHost, int32_t* proxyPort);
  int32_t registerForChanges() const { return kNotRegistered; }

 private:
  struct Proxy {
    bool enabled = false;
    std::string host;
    int32_t port = 0;
  };
  host::TMutex lock_;
  Proxy http_;
  Proxy https_;
  std::vector<std::string> exceptions_;
};

// Makes the provider, which reads the settings once.
std::unique_ptr<ProxySettingsProvider> createProxySettingsProvider();

}  // namespace ios
