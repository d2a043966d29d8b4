// The request that the platform stream finally sends, as the loader fills it: method, header values (set
// or added), cache policy, body, time-out and cookie switch. The platform's URL loading implements it; the
// loader's rules for what goes in (header order, the content-type defaults, the Referer, the runtime
// version header, the cache and time-out rules) are `buildPlatformRequest` and `configurePlatformRequest`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace coreplayer {

class URLStreamProvider;

class PlatformRequest {
 public:
  enum CachePolicy : int32_t { kProtocolDefault = 0, kIgnoreLocalCache = 1 };

  virtual ~PlatformRequest() = default;
  virtual void setMethod(const std::string& method) = 0;
  // Replaces any value of the header.
  virtual void setHeader(const std::string& name, const std::string& value) = 0;
  // Adds a value; repeated names are the platform's to join or repeat.
  virtual void addHeader(const std::string& name, const std::string& value) = 0;
  virtual void setCachePolicy(CachePolicy policy) = 0;
  virtual void setBody(const uint8_t* bytes, size_t length) = 0;
  virtual void setTimeoutSeconds(double seconds) = 0;
  virtual void setHandlesCookies(bool on) = 0;
  // A property of the platform's network component by its id (the network context's header step sets
  // 46, 42 and 27); a platform without such properties ignores it.
  virtual void setProperty(int32_t id, const std::string& value) {}
};

// The runtime's version: four numbers.
struct RuntimeVersion {
  int32_t major = 0, minor = 0, build = 0, revision = 0;
  static RuntimeVersion current();
};
// "x-vexil-version" and its value, the four numbers joined by ",".
inline constexpr const char* kVersionHeader = "x-vexil-version";
std::string versionHeaderValue(const RuntimeVersion& version);
// The user agent of the player's own loads and of file downloads.
std::string defaultUserAgent();
// The user agent with the given language tag between "U; " and the closing parenthesis.
std::string defaultUserAgentFor(const std::string& language);

// The headers and the cache policy of the provider's request, in this order: Content-Type, the custom
// lines, User-Agent, Referer, the runtime version header; then the cache policy.
void buildPlatformRequest(const URLStreamProvider& provider, PlatformRequest* request);
// What is set once when the platform request is made: the cookie switch and the time-out.
void configurePlatformRequest(const URLStreamProvider& provider, PlatformRequest* request);
// Whether the provider's body, declared multipart by its content type, must be refused by the player's
// multipart rule. No body or no content type: false.
bool requiresMultipartCheck(const URLStreamProvider& provider);

}  // namespace coreplayer
