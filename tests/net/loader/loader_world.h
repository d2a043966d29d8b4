// A recording stream provider and client over the security world: the provider records what the loader
// asks of the platform (continue after a redirect), the client every event it is told, and the host the
// security checks that are submitted, so a test answers them when it likes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/loader/url_stream_provider.h"
#include "net/security/security_check_request.h"
#include "tests/net/security/security_world.h"

namespace coreplayer::testing {

class RecordingClient : public URLStreamProvider::Callback {
 public:
  void destroy() override { events.push_back("destroy"); }
  void resolveTarget(ScriptAtom) override { events.push_back("resolveTarget"); }
  void reportRefused(const char* text) override { events.push_back(std::string("reportRefused ") + text); }
  bool finalUrl(const char* text) override {
    events.push_back(std::string("finalUrl ") + text);
    return true;
  }
  void applyResponseHeaders() override { events.push_back("applyResponseHeaders"); }
  void failed() override { events.push_back("failed"); }
  void detach() override { events.push_back("detach"); }
  std::vector<std::string> events;
};

class RecordingProvider : public URLStreamProvider {
 public:
  RecordingProvider(QZgc::GC* gc, Callback* client, int32_t apiVersion)
      : URLStreamProvider(nullptr, gc, client, apiVersion) {}
  bool start() override { return true; }
  void continueAfterRedirect(bool allow) override { continued.push_back(allow); }
  std::vector<bool> continued;
};

// Holds submitted checks unanswered.
class HoldingHost : public SecurityHost {
 public:
  void submitSecurityCheck(SecurityCheckRequest* request) override { held.push_back(request); }
  std::vector<SecurityCheckRequest*> held;
};

class LoaderWorld : public SecurityWorld {
 protected:
  void SetUp() override {
    SecurityWorld::SetUp();
    table->setHost(&host);
  }
  void TearDown() override {
    for (SecurityCheckRequest* r : host.held) delete r;
    host.held.clear();
    drop();
    table->setHost(nullptr);
    SecurityWorld::TearDown();
  }
  // Providers belong to the request registry, which deletes them once cancelled (and not running).
  RecordingProvider& makeProvider(int32_t apiVersion = 9) {
    drop();
    provider = new RecordingProvider(gc.get(), &client, apiVersion);
    return *provider;
  }
  void drop() {
    if (!provider) return;
    provider->cancelAndRelease();
    asyncRegistry().purge(nullptr);
    provider = nullptr;
  }
  // A request for `urlText` with the given method, body and header text, from `requester` (none: no
  // security record).
  URLStreamProvider::Request request(const char* urlText, const char* method = nullptr,
                                     const char* body = nullptr, std::optional<uint32_t> length = {},
                                     const char* headers = nullptr, SecurityContext* requester = nullptr) {
    URLStreamProvider::Request r;
    r.url = url(urlText);
    r.method = method;
    r.data = body;
    r.dataLength = length;
    r.headers = headers;
    if (requester) r.security = std::make_unique<UrlStreamSecurity>(gc.get(), requester, 1);
    return r;
  }

  HoldingHost host;
  RecordingClient client;
  RecordingProvider* provider = nullptr;
};

}  // namespace coreplayer::testing
