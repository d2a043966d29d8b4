#include "diag/debugger/debug_info_load.h"

#include "diag/debugger/player_debugger.h"
#include "net/platform/cocoa_url_stream_provider.h"
#include "player/core/player/core_player.h"
#include "player/movie/timeline/array_list.h"
#include "player/movie/timeline/script_player.h"

namespace diag {

void DebugInfoLoad::start(coreplayer::CorePlayer* player, PlayerDebugger* debugger, std::weak_ptr<void> alive,
                          coreplayer::ScriptPlayer* movie, const std::string& url) {
  debugger->awaitDebugInfo(movie);
  auto* load = new DebugInfoLoad(debugger, std::move(alive), movie->getHandle()->retain());
  load->provider_ = coreplayer::CocoaURLStreamProvider::create(player, player->gc, load, 10);
  coreplayer::URLStreamProvider::Request r;
  r.url.set(url.c_str(), nullptr, false);
  r.contentVersion = player->contentVersion();
  load->provider_->setRequest(std::move(r));
  if (load->provider_->start()) return;
  // The registry deletes the provider, and this load with it; the movie waits no longer.
  load->finish(false);
}

DebugInfoLoad::~DebugInfoLoad() {
  coreplayer::ScriptPlayerHandle::release(movie_);
}

void DebugInfoLoad::dataReceived(const uint8_t* bytes, size_t length) {
  if (ended_) return;
  if (bytes_.size() + length > kMaxBytes) return finish(false);
  bytes_.insert(bytes_.end(), bytes, bytes + length);
}

void DebugInfoLoad::completed() {
  finish(true);
}

void DebugInfoLoad::failed() {
  finish(false);
}

void DebugInfoLoad::finish(bool success) {
  if (ended_) return;
  ended_ = true;
  std::vector<uint8_t> bytes = std::move(bytes_);
  std::shared_ptr<void> alive = alive_.lock();
  coreplayer::ScriptPlayer* movie = movie_ ? movie_->movie : nullptr;
  PlayerDebugger* debugger = debugger_;
  // Cancelling may delete this load: nothing of it is used afterwards.
  provider_->cancelAndRelease();
  if (!alive || !movie) return;
  if (success && !bytes.empty()) debugger->registerDebugInfo(bytes, movie);
  debugger->debugInfoDone(movie);
}

}  // namespace diag
