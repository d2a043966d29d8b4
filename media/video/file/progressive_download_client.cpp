#include "media/video/file/progressive_download_client.h"

#include "media/video/file/progressive_media_reader.h"
#include "net/platform/cocoa_url_stream_provider.h"
#include "net/security/security_check_request.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

ProgressiveDownloadClient* ProgressiveDownloadClient::start(CorePlayer* player,
                                                            ProgressiveMediaReader* reader,
                                                            const std::string& url,
                                                            ProgressiveDownloadClient** handle,
                                                            SecurityContext* policyContext) {
  auto* client = new ProgressiveDownloadClient(reader);
  client->handle_ = handle;
  if (handle) *handle = client;
  client->provider_ = CocoaURLStreamProvider::create(player, player->gc, client, 10);
  URLStreamProvider::Request request;
  request.url.set(url.c_str(), nullptr, false);
  request.options.followRedirects = true;
  request.contentVersion = player->contentVersion();
  client->provider_->setRequest(std::move(request));
  if (policyContext) {
    // The answer comes on the player thread, at once or later; the client is found again by its provider's
    // id (a download cancelled meanwhile is gone from the registry).
    const int64_t id = client->provider_->id;
    submitDataCheck(policyContext, url, id, nullptr, [id](SecurityCheckRequest*, bool) {
      auto* provider = dynamic_cast<URLStreamProvider*>(asyncRegistry().findById(id));
      auto* waiting = provider ? dynamic_cast<ProgressiveDownloadClient*>(provider->callback) : nullptr;
      if (waiting && waiting->reader_) waiting->begin();
    });
    return asyncRegistry().findById(id) ? client : nullptr;
  }
  return client->begin() ? client : nullptr;
}

bool ProgressiveDownloadClient::begin() {
  if (provider_ && provider_->start()) return true;
  // An immediate failure has already ended the download through failed().
  cancel();
  return false;
}

void ProgressiveDownloadClient::cancel() {
  reader_ = nullptr;
  if (handle_ && *handle_ == this) *handle_ = nullptr;
  handle_ = nullptr;
  // The registry deletes the provider (and this client) once nothing runs for it.
  if (CocoaURLStreamProvider* provider = provider_) {
    provider_ = nullptr;
    provider->cancelAndRelease();
  }
}

void ProgressiveDownloadClient::destroy() {
  if (handle_ && *handle_ == this) *handle_ = nullptr;
  delete this;
}

void ProgressiveDownloadClient::responseStarted(int64_t length) {
  if (length > 0) total_ = length;
}

void ProgressiveDownloadClient::dataReceived(const uint8_t* bytes, size_t length) {
  if (reader_ && bytes && length) reader_->receiveData(bytes, length, total_);
}

void ProgressiveDownloadClient::finish() {
  ProgressiveMediaReader* reader = reader_;
  cancel();
  if (reader) reader->receiveData(nullptr, 0, 0);
}

void ProgressiveDownloadClient::completed() {
  finish();
}

void ProgressiveDownloadClient::failed() {
  finish();
}

}  // namespace coreplayer
