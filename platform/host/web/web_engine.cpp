// The installed web engine: none on this host; a test may put one in place for its run.
#include "platform/host/web/web_engine.h"

#include <atomic>

namespace host::web {

namespace {
std::atomic<WebEngine*> engine{nullptr};
}  // namespace

WebEngine* WebEngine::installed() {
  return engine.load();
}

void WebEngine::install(WebEngine* e) {
  engine.store(e);
}

}  // namespace host::web
