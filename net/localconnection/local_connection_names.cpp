// Local-connection names: the listener and target names and the refused methods.
#include "net/localconnection/local_connection_names.h"

#include "net/url/url_resolution.h"
#include "player/core/util/c_string.h"

namespace coreplayer {

bool listenerName(const std::string& name, const std::string& domain, std::string* out) {
  if (name.empty() || name.find(':') != std::string::npos) return false;
  *out = name[0] == '_' ? name : domain + ":" + name;
  return true;
}

std::string targetName(const std::string& name, const std::string& domain) {
  if (name.find(':') != std::string::npos || (!name.empty() && name[0] == '_')) return name;
  return domain + ":" + name;
}

bool sendAllowed(const std::string& connectionName, const std::string& method, const std::string& domain) {
  if (connectionName.empty() || method.empty() || domain.empty()) return false;
  static const char* const kOwnMethods[] = {
      "connect", "send", "close", "domain", "allowDomain", "allowInsecureDomain", "onStatus"};
  for (const char* own : kOwnMethods)
    if (equalsNoCase(method.c_str(), own)) return false;
  return true;
}

std::string connectionDomain(const std::string& url, const std::string& policyDomain, bool exact) {
  if (!policyDomain.empty()) return policyDomain;
  if (compareNoCaseN(url.c_str(), "file:", 5) == 0) return "localhost";
  return domainOfUrl(url.c_str(), exact).c_str();
}

}  // namespace coreplayer
