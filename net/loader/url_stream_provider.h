// The provider half of every URL load: the request as the player describes it (URL, body, header text,
// method, user agent, options), the security record of the requester, the last response's status, headers
// and final URL, and the rules that do not depend on the platform: the method rule of the request setup,
// the method rule of a redirect and the access re-check of a redirect to another domain. The platform
// stream (a subclass) drives the actual loading and posts its events to the player's queue; its client, the
// stream `Callback`, turns them into player work. Everything here runs on the player thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/loader/http_headers.h"
#include "net/url/url_resolution.h"
#include "player/core/player/async_messages.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {

class DomainEnv;
class ScriptPlayer;
class SecurityCheckRequest;
class SecurityContext;

using ScriptAtom = uintptr_t;

// The requester's security context and the check mode a redirect is judged by (1 data, 2 and 4 script
// loads, 3 legacy sounds, 6 navigation with custom headers). A load without one gets no checks and no
// automatic Referer.
class UrlStreamSecurity final : public QZgc::GCRoot {
 public:
  UrlStreamSecurity(QZgc::GC* gc, SecurityContext* context, int32_t checkMode);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  SecurityContext* context() const { return context_; }
  int32_t checkMode;

 private:
  QZgc::GCMember<SecurityContext> context_;
};

// Load kind bits that this layer reads.
enum LoadKind : uint32_t { kLoadRemoting = 0x200 };

class URLStreamProvider : public QZgc::GCRoot, public NetworkASync {
 public:
  // The stream callback interface: the client, which the provider tells of every event of its load.
  class Callback {
   public:
    virtual void destroy() = 0;
    virtual void start() {}
    virtual void resolveTarget(ScriptAtom target) {}
    // The load was refused (the legacy onData of the target).
    virtual void reportRefused(const char* text) {}
    virtual ScriptPlayer* getTarget() { return nullptr; }
    virtual bool isLevelZeroLoad(ScriptAtom target) { return false; }
    virtual bool prepareStart() { return true; }
    virtual void applyResponseHeaders() {}
    // -1: the response announces no length.
    virtual void responseStarted(int64_t length) {}
    // False: the load must stop.
    virtual bool finalUrl(const char* text) { return true; }
    virtual void dataReceived(const uint8_t* bytes, size_t length) {}
    virtual void completed() {}
    virtual void failed() {}
    virtual void detach() {}

   protected:
    virtual ~Callback() = default;
  };

  // The options of a request (flag bytes 0 to 7).
  struct Options {
    bool manageCookies = false;
    bool followRedirects = false;
    bool useCache = false;
    bool cacheResponse = false;
    bool authenticate = false;
    bool synchronous = false;
    bool httpAll = false;
    bool flagByte7 = false;
  };
  // What a starter hands to setRequest.
  struct Request {
    UrlResolution url;
    DomainEnv* domain = nullptr;
    const void* data = nullptr;
    // The length of a counted body; none: `data` is a C string (or null).
    std::optional<uint32_t> dataLength;
    const char* headers = nullptr;
    const char* method = nullptr;
    const char* userAgent = nullptr;
    Options options;
    double idleTimeoutMs = 0;
    ScriptAtom target = 0;
    // A script object target and whether the provider holds it strongly.
    QZgc::GCObject* targetObject = nullptr;
    bool keepTarget = false;
    uint32_t loadKind = 0;
    std::unique_ptr<UrlStreamSecurity> security;
    int32_t contentVersion = 0;
  };

  // `apiVersion` is the player's API version (6 and 7 keep the older method and time-out rules).
  URLStreamProvider(CorePlayer* player, QZgc::GC* gc, Callback* callback, int32_t apiVersion);
  // Closes, then destroys the client.
  ~URLStreamProvider() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // The platform's part.
  virtual bool isPlatformStream() const { return false; }
  // False on immediate failure.
  virtual bool start() = 0;
  virtual void continueAfterRedirect(bool allow) = 0;
  virtual void fail() {
    if (callback) callback->failed();
  }
  void setLength(int64_t length) {
    if (callback) callback->responseStarted(length);
  }

  void setRequest(Request request);
  // Releases the target, the final URL, method, user agent and security record, and detaches the client.
  void close();
  // A redirect with `status`: POST becomes a body-less GET except for 307; only GET and HEAD follow
  // otherwise. False: the redirect is not followed and nothing changes.
  bool redirectMethodRule(int32_t status);
  bool setFinalUrl(const char* text);
  void setResponseHeaders(const HttpHeaders& headers, int32_t status);
  // A redirect to `newUrl`: continues at once within the start URL's domain, waits for an access check
  // when the request sends custom headers (the answer: whether the provider still runs), else fails.
  bool recheckRedirect(const char* newUrl);

  bool hasBody() const { return postData.has_value(); }
  int32_t apiVersion() const { return apiVersion_; }

  UrlResolution url;
  UrlResolution startUrl;
  std::optional<std::vector<uint8_t>> postData;
  std::optional<std::string> requestHeaders;
  ScriptAtom target = 0;
  QZgc::GCMember<QZgc::GCObject> targetObject;
  bool targetHeld = false;
  uint32_t loadKind = 0;
  bool done = false;
  uint32_t status = 0;
  std::unique_ptr<HttpHeaders> responseHeaders;
  std::unique_ptr<UrlStreamSecurity> security;
  int32_t contentVersion = 0;
  DomainEnv* domain = nullptr;
  std::optional<std::string> finalUrlText;
  std::string method;
  std::optional<std::string> userAgent;
  Options options;
  double idleTimeoutMs = 0;
  bool idleTimeoutSet = false;
  std::string authUser;
  std::string authPassword;
  bool deliverErrorBodies = false;
  bool contentTypeGiven = false;
  bool startedInBackground = false;
  Callback* callback = nullptr;

 private:
  // The answer of a redirect's access check, for the provider registered under the check's id.
  static void redirectCheckAnswered(SecurityCheckRequest* check, bool allowed);

  int32_t apiVersion_;
};

// Starts a queued load on the player thread (its client's `start`), after the script that asked for it
// returned. A load closed before then is cancelled, and its message is dropped.
class StreamStartMessage final : public NetworkASyncMessageImpl {
 public:
  void handle(NetworkASync* request) override;
};

// The player's domain test of a redirect: the URL is an http, https, ftp or rtmp URL (leading white space
// skipped) or names a network server, and its exact domain equals that of the start URL.
bool isSameDomain(const char* url, const char* startUrl);

}  // namespace coreplayer
