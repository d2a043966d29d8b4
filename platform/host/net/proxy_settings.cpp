// The proxy rule of the environment variables.
#include "platform/host/net/proxy_settings.h"

#include <strings.h>

#include <cstdlib>

namespace host::net {

namespace {

const char* proxyVariable(const char* lower, const char* upper) {
  const char* v = std::getenv(lower);
  if (!v || !*v) v = std::getenv(upper);
  return v && *v ? v : nullptr;
}

std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

bool parsePort(const std::string& text, int32_t* port) {
  if (text.empty() || text.size() > 5) return false;
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  *port = value;
  return true;
}

// Whether the entry of the no-proxy list (no port) names the host: the same name, or a name below it.
bool namesHost(std::string entry, const std::string& host) {
  if (!entry.empty() && entry[0] == '.') entry.erase(0, 1);
  if (entry.size() >= 2 && entry.front() == '[' && entry.back() == ']')
    entry = entry.substr(1, entry.size() - 2);
  if (entry.empty() || entry.size() > host.size()) return false;
  const size_t at = host.size() - entry.size();
  if (strcasecmp(host.c_str() + at, entry.c_str()) != 0) return false;
  return at == 0 || host[at - 1] == '.';
}

}  // namespace

bool ProxySettings::parseProxy(const std::string& value, std::string* proxyHost, int32_t* proxyPort) {
  std::string rest = trimmed(value);
  if (const size_t scheme = rest.find("://"); scheme != std::string::npos) rest.erase(0, scheme + 3);
  if (const size_t path = rest.find('/'); path != std::string::npos) rest.erase(path);
  if (const size_t user = rest.rfind('@'); user != std::string::npos) rest.erase(0, user + 1);
  std::string host;
  std::string port;
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) return false;
    host = rest.substr(1, close - 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') return false;
      port = rest.substr(close + 2);
    }
  } else {
    const size_t colon = rest.find(':');
    host = rest.substr(0, colon);
    if (colon != std::string::npos) port = rest.substr(colon + 1);
  }
  if (host.empty()) return false;
  for (char c : host) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  }
  int32_t number = kDefaultProxyPort;
  if (!port.empty() && !parsePort(port, &number)) return false;
  *proxyHost = host;
  *proxyPort = number;
  return true;
}

bool ProxySettings::bypassed(const std::string& host, int32_t port) {
  const char* list = proxyVariable("no_proxy", "NO_PROXY");
  if (!list) return false;
  const std::string text = list;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string entry = trimmed(text.substr(start, end - start));
    start = end + 1;
    if (entry == "*") return true;
    // "host:port" (not an IPv6 literal, which has more than one ':' or brackets).
    const size_t colon = entry.rfind(':');
    if (colon != std::string::npos && entry.find(':') == colon) {
      int32_t entryPort = 0;
      if (!parsePort(entry.substr(colon + 1), &entryPort)) continue;
      if (entryPort != port) continue;
      entry.erase(colon);
    } else if (colon != std::string::npos && entry[0] == '[' && entry[colon - 1] == ']') {
      int32_t entryPort = 0;
      if (!parsePort(entry.substr(colon + 1), &entryPort) || entryPort != port) continue;
      entry.erase(colon);
    }
    if (namesHost(entry, host)) return true;
  }
  return false;
}

bool ProxySettings::proxyFor(const std::string& host, int32_t port, bool secure, std::string* proxyHost,
                             int32_t* proxyPort) {
  const char* value =
      secure ? proxyVariable("https_proxy", "HTTPS_PROXY") : proxyVariable("http_proxy", "HTTP_PROXY");
  if (!value || bypassed(host, port)) return false;
  return parseProxy(value, proxyHost, proxyPort);
}

}  // namespace host::net
