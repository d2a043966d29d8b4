// Fuzzes what a server's response reaches in the platform stream: the first byte sets the load (content
// version 9 or 10, following redirects, error bodies, POST), the text up to a NUL is a header block read
// line by line as the connection reads it, and the rest is a Location. The response goes through the
// provider's response, data, finish and failure handling, and the Location through the adapter's redirect
// decision, over a connection that is never started (nothing is sent). No fault, and a followed redirect
// never keeps a body the method rule dropped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/platform/cocoa_url_stream_provider.h"
#include "net/platform/player_url_adapter.h"
#include "platform/host/net/url_connection.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/page_heap.h"

using namespace coreplayer;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

class CountingClient : public URLStreamProvider::Callback {
 public:
  void destroy() override {}
  void responseStarted(int64_t) override { ++events; }
  void dataReceived(const uint8_t*, size_t) override { ++events; }
  void completed() override { ++events; }
  void failed() override { ++events; }
  int events = 0;
};

struct World {
  World() {
    QZgc::initEntryLock();
    QZgc::HeapConfig config;
    config.initialSize = 256;
    QZgc::GCHeap::create(config);
    gc = new QZgc::GC(QZgc::GCHeap::instance(), QZgc::CollectorConfig{});
    guard = new QZgc::GCEnterGuard(gc);
    host::net::setLoopbackOnly(true);
  }
  QZgc::GC* gc;
  QZgc::GCEnterGuard* guard;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t nul = rest.find('\0');
  const std::string block = rest.substr(0, nul);
  const std::string location = nul == std::string::npos ? std::string() : rest.substr(nul + 1);

  host::net::URLResponse response;
  for (size_t at = 0; at < block.size();) {
    size_t end = block.find('\n', at);
    end = end == std::string::npos ? block.size() : end + 1;
    if (host::net::readHeaderLine(block.data() + at, end - at, &response)) break;
    at = end;
  }
  response.url = "http://a.example/dir/page?x=1";
  response.expectedLength = flags & 0x80 ? -1 : static_cast<int64_t>(block.size());

  CountingClient client;
  CocoaURLStreamProvider* provider = CocoaURLStreamProvider::create(nullptr, world.gc, &client, 10);
  {
    URLStreamProvider::Request r;
    r.url.set("http://a.example/dir/page?x=1", nullptr, false);
    const bool post = flags & 0x08;
    r.method = post ? "POST" : "GET";
    r.data = post ? "a=1" : nullptr;
    r.options.followRedirects = flags & 0x02;
    r.contentVersion = flags & 0x01 ? 10 : 9;
    provider->setRequest(std::move(r));
    provider->deliverErrorBodies = flags & 0x04;
  }
  provider->onResponse(response);
  provider->onData(reinterpret_cast<const uint8_t*>(block.data()), block.size());

  if (!location.empty() || response.header("Location")) {
    const std::string& asked = location.empty() ? *response.header("Location") : location;
    const std::string next = host::net::resolveLocation(response.url, asked);
    TARRO_PlayerURLAdapter adapter(provider, false, false);
    host::net::URLRequest first;
    first.url = response.url;
    host::net::URLConnection connection(first, &adapter, false);
    host::net::URLRequest proposed = first;
    proposed.url = next;
    if (auto answer = adapter.willSendRequest(connection, proposed, response)) {
      // Only GET and HEAD follow a redirect of any status, a POST only as a GET (but for 307), and
      // a followed redirect sends the provider's own method and body.
      if (provider->options.followRedirects && !next.empty()) {
        check(answer->method == provider->method);
        check(answer->body.has_value() == provider->hasBody());
      }
    }
    adapter.clearAdapter();
  }
  provider->onFinish();
  provider->onFailure(flags & 0x10 ? -1012 : -1005);
  provider->cancelAndRelease();
  asyncRegistry().purge(nullptr);
  return 0;
}
