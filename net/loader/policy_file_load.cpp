// A policy file's load over the platform stream, ending in the manager's onPolicyFileLoaded.
#include "net/loader/policy_file_load.h"

#include "net/platform/cocoa_url_stream_provider.h"
#include "net/security/policy_file_manager.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

bool PolicyFileLoad::start(CorePlayer* player, std::weak_ptr<PolicyFileManager> manager,
                           const std::string& url) {
  auto* load = new PolicyFileLoad(std::move(manager), url);
  load->provider_ = CocoaURLStreamProvider::create(player, player->gc, load, 10);
  URLStreamProvider::Request r;
  r.url.set(url.c_str(), nullptr, false);
  r.options.followRedirects = true;
  r.contentVersion = player->contentVersion();
  load->provider_->setRequest(std::move(r));
  if (load->provider_->start()) return true;
  // The registry deletes the provider, and this client with it.
  load->ended_ = true;
  load->provider_->cancelAndRelease();
  return false;
}

bool PolicyFileLoad::finalUrl(const char* text) {
  if (text) finalUrl_ = text;
  return true;
}

void PolicyFileLoad::dataReceived(const uint8_t* bytes, size_t length) {
  if (ended_) return;
  if (body_.size() + length > kMaxBytes) {
    if (auto manager = manager_.lock()) manager->log(3, 83, url_.c_str());
    finish(false);
    return;
  }
  body_.append(reinterpret_cast<const char*>(bytes), length);
}

void PolicyFileLoad::completed() {
  finish(true);
}

void PolicyFileLoad::failed() {
  finish(false);
}

void PolicyFileLoad::finish(bool success) {
  if (ended_) return;
  ended_ = true;
  // The provider may go while the manager runs the checks that waited: keep what it reports.
  std::unique_ptr<HttpHeaders> headers;
  if (provider_->responseHeaders) headers = std::make_unique<HttpHeaders>(*provider_->responseHeaders);
  provider_->cancelAndRelease();
  if (auto manager = manager_.lock())
    manager->onPolicyFileLoaded(url_, finalUrl_.empty() ? url_ : finalUrl_, success, body_.c_str(),
                                headers.get());
}

}  // namespace coreplayer
