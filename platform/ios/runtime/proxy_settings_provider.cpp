#include "platform/ios/runtime/proxy_settings_provider.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>

#include "platform/host/net/proxy_settings.h"

namespace ios {

ProxySettingsProvider::ProxySettingsProvider() {
  refresh();
  registerForChanges();
}

void ProxySettingsProvider::refresh() {
  const char* value = std::getenv("http_proxy");
  if (!value || !*value) value = std::getenv("HTTP_PROXY");
  Proxy http;
  if (value && *value)
    http.enabled = host::net::ProxySettings::parseProxy(value, &http.host, &http.port) && http.port != 0;
  host::CriticalSectionLock locked(lock_);
  http_ = std::move(http);
}

bool ProxySettingsProvider::proxyForHost(const char* host, bool secure, std::string* proxyHost,
                                         int32_t* proxyPort) {
  host::CriticalSectionLock locked(lock_);
  const Proxy& proxy = secure ? https_ : http_;
  if (!proxy.enabled) return false;
  if (host && std::any_of(exceptions_.begin(), exceptions_.end(),
                          [host](const std::string& e) { return strcasecmp(e.c_str(), host) == 0; }))
    return false;
  if (proxy.host.empty() || proxy.port == 0) return false;
  *proxyHost = proxy.host;
  *proxyPort = proxy.port;
  return true;
}

std::unique_ptr<ProxySettingsProvider> createProxySettingsProvider() {
  return std::make_unique<ProxySettingsProvider>();
}

}  // namespace ios
