// What the loader puts into the platform's request: headers in their order, the cache policy, the cookie
// switch and the time-out; and the multipart check of a posted body.
#include "net/loader/platform_request.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "net/loader/url_stream_provider.h"
#include "net/security/sandbox_policy.h"
#include "net/security/security_context.h"
#include "player/core/net/multipart_check.h"
#include "tarro_version.h"

namespace coreplayer {
namespace {

// Conditional and partial requests must reach the server: a cached answer would be wrong for them.
bool turnsCacheOff(const std::string& name) {
  for (const char* h :
       {"If-None-Match", "If-Modified-Since", "If-Match", "If-Range", "If-Unmodified-Since", "Range"})
    if (strcasecmp(name.c_str(), h) == 0) return true;
  return false;
}

}  // namespace

RuntimeVersion RuntimeVersion::current() {
  RuntimeVersion v;
  std::sscanf(TARRO_VERSION, "%d.%d.%d.%d", &v.major, &v.minor, &v.build, &v.revision);
  return v;
}

std::string versionHeaderValue(const RuntimeVersion& v) {
  return std::to_string(v.major) + "," + std::to_string(v.minor) + "," + std::to_string(v.build) + "," +
         std::to_string(v.revision);
}

std::string defaultUserAgent() {
  return defaultUserAgentFor("en");
}

std::string defaultUserAgentFor(const std::string& language) {
  const RuntimeVersion v = RuntimeVersion::current();
  return "Mozilla/5.0 (iOS; U; " + language + ") AppleWebKit/533.19.4 (KHTML, like Gecko) QuarnelTARRO/" +
         std::to_string(v.major) + "." + std::to_string(v.minor);
}

void buildPlatformRequest(const URLStreamProvider& provider, PlatformRequest* request) {
  bool useCache = provider.options.useCache;
  std::optional<std::string> scriptReferer;
  const std::string* text = provider.requestHeaders ? &*provider.requestHeaders : nullptr;
  if (text && !text->empty()) {
    size_t at = 0;
    bool first = true;
    while (at < text->size()) {
      const size_t end = std::min(text->find_first_of("\r\n", at), text->size());
      const std::string line = text->substr(at, end - at);
      at = std::min(text->find_first_not_of("\r\n", end), text->size());
      if (first) {
        first = false;
        if (provider.hasBody() || provider.contentTypeGiven) request->setHeader("Content-Type", line);
        continue;
      }
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      const std::string name = line.substr(0, colon);
      const size_t valueAt = line.find_first_not_of(' ', colon + 1);
      const std::string value = valueAt == std::string::npos ? std::string() : line.substr(valueAt);
      if (strcasecmp(name.c_str(), "Referer") == 0) {
        scriptReferer = value;
        continue;
      }
      request->addHeader(name, value);
      if (useCache && turnsCacheOff(name)) useCache = false;
    }
  } else if (provider.hasBody()) {
    request->setHeader("Content-Type", provider.loadKind & kLoadRemoting
                                           ? "application/x-amf"
                                           : "application/x-www-form-urlencoded");
  }

  request->setHeader("User-Agent", provider.userAgent ? *provider.userAgent : defaultUserAgent());

  if (SecurityContext* context = provider.security ? provider.security->context() : nullptr) {
    const SandboxPolicy* policy = context->getPolicy();
    if (scriptReferer && policy && policy->addsReferer()) {
      request->setHeader("Referer", *scriptReferer);
    } else if (*context->getUrlText() && mayForwardReferer(provider.url.url.c_str(), context->getUrlText())) {
      request->setHeader("Referer", context->getUrlText());
    }
  }

  request->setHeader(kVersionHeader, versionHeaderValue(RuntimeVersion::current()));
  request->setCachePolicy(useCache ? PlatformRequest::kProtocolDefault : PlatformRequest::kIgnoreLocalCache);
}

void configurePlatformRequest(const URLStreamProvider& provider, PlatformRequest* request) {
  request->setHandlesCookies(provider.options.manageCookies);
  const int32_t api = provider.apiVersion();
  if (api == 6 || api == 7) {
    request->setTimeoutSeconds(3600);
  } else if (api > 7 && provider.idleTimeoutSet && provider.idleTimeoutMs / 1000 != 0) {
    request->setTimeoutSeconds(provider.idleTimeoutMs / 1000);
  }
}

bool requiresMultipartCheck(const URLStreamProvider& provider) {
  if (!provider.hasBody()) return false;
  const HttpHeaders headers(provider.requestHeaders ? provider.requestHeaders->c_str() : nullptr, 1);
  std::string contentType;
  if (!headers.getValue("Content-Type", &contentType)) return false;
  const std::vector<uint8_t>& body = *provider.postData;
  return isRefusedMultipartBody(contentType.c_str(), reinterpret_cast<const char*>(body.data()), body.size());
}

}  // namespace coreplayer
