// The download of a file reference: the provider's events become writes into the destination's file and
// events of the file reference core (3 open, 4 failed with -7 or -6, 5 complete, progress through its
// fields); a redirected URL is checked again, the body held in memory meanwhile.
#include "net/loader/file_download_client.h"

#include <algorithm>
#include <utility>

#include "diag/telemetry.h"
#include "net/loader/url_stream_client.h"
#include "net/security/security_check_request.h"
#include "net/security/security_context.h"
#include "player/core/file/file_reference_core.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

namespace {

// A body held during a redirect's check beyond this fails the download: the held bytes are the server's,
// and its check may take long.
constexpr uint64_t kMaxHeldBody = uint64_t(64) << 20;

}  // namespace

FileDownloadClient::FileDownloadClient(CorePlayer* player, FileReferenceCore* owner, std::string localPath,
                                       std::unique_ptr<FileDownloadDestination> destination)
    : player_(player),
      owner_(owner),
      localPath_(std::move(localPath)),
      destination_(std::move(destination)) {}

FileDownloadClient::~FileDownloadClient() {
  if (writer_) writer_->close();
  writer_.reset();
  // A file that is not whole (a failure, a refusal, a cancel) does not stay behind.
  if (destination_ && !destination_->complete()) destination_->remove();
}

void FileDownloadClient::destroy() {
  delete this;
}

void FileDownloadClient::start() {
  if (provider_) provider_->start();
}

bool FileDownloadClient::prepareStart() {
  if (owner_) owner_->dispatchEvent(FileReferenceCore::kDownloadOpened, 0);
  return true;
}

void FileDownloadClient::responseStarted(int64_t length) {
  if (expectedKnown_ || length < 0) return;
  expectedLength_ = uint32_t(std::min<int64_t>(length, 0xFFFFFFFF));
  expectedKnown_ = true;
}

void FileDownloadClient::hold(const uint8_t* bytes, size_t length) {
  const uint64_t needed = uint64_t(held_.size()) + length;
  if (needed > kMaxHeldBody) {
    held_ = {};
    buffering_ = false;
    failed();
    return;
  }
  if (needed > held_.capacity()) {
    uint64_t capacity = held_.capacity() == 0 ? kFirstHoldCapacity : held_.capacity();
    while (capacity < needed) capacity = capacity * 5 / 4;
    held_.reserve(size_t(capacity));
  }
  held_.insert(held_.end(), bytes, bytes + length);
}

void FileDownloadClient::dataReceived(const uint8_t* bytes, size_t length) {
  if (buffering_) {
    hold(bytes, length);
    return;
  }
  const std::string sequence = provider_ ? std::to_string(provider_->id) : std::string();
  TelemetrySpanScope span(".network.loader.download", player_ ? player_->telemetryObject() : nullptr, false,
                          sequence.c_str());
  if (!writer_ && destination_)
    writer_ = destination_->makeWriter(player_ ? player_->fileManager() : nullptr);
  if (!writer_) return;
  if (writer_->write(bytes, length))
    totalWritten_ += length;
  else if (owner_)
    owner_->dispatchEvent(FileReferenceCore::kDownloadFailed, FileReferenceCore::kIOFailure);
  if (!owner_) return;
  const bool ok = statusKnown_ ? (status_ == 0 || status_ == 200) : totalWritten_ > kProgressThreshold;
  if (!ok) return;
  owner_->bytesTransferred = uint32_t(std::min<uint64_t>(totalWritten_, 0xFFFFFFFF));
  owner_->totalBytes = expectedLength_;
  owner_->progressPending = true;
}

void FileDownloadClient::completed() {
  ended_ = true;
  if ((provider_ && provider_->cancelled.load()) || buffering_) return;
  finish();
}

void FileDownloadClient::finish() {
  if (provider_) provider_->done = true;
  bool committed = false;
  if (owner_ && (status_ == 0 || status_ == 200) && writer_ && totalWritten_ > 0 && destination_) {
    writer_->close();
    SecurityContext* requester = provider_ && provider_->security ? provider_->security->context() : nullptr;
    committed = destination_->commit(player_ ? player_->fileManager() : nullptr, finalUrl_,
                                     requester ? requester->getUrlText() : "");
  }
  if (owner_) {
    if (committed) {
      if (owner_->progressPending.exchange(false)) owner_->dispatchProgress();
      owner_->dispatchEvent(FileReferenceCore::kDownloadComplete, 0);
    } else {
      owner_->dispatchEvent(FileReferenceCore::kDownloadFailed, FileReferenceCore::kIOFailure);
    }
  }
  if (provider_) provider_->cancelAndRelease();
}

void FileDownloadClient::failed() {
  if (provider_ && !provider_->done && owner_)
    owner_->dispatchEvent(FileReferenceCore::kDownloadFailed, FileReferenceCore::kIOFailure);
  if (!provider_) return;
  provider_->done = true;
  provider_->cancelAndRelease();
}

bool FileDownloadClient::finalUrl(const char* text) {
  if (!text || !provider_ || provider_->cancelled.load()) return true;
  finalUrl_ = reportedRedirectUrl(text, provider_->startUrl.url.c_str());
  SecurityContext* requester = provider_->security ? provider_->security->context() : nullptr;
  if (!owner_ || !requester) return true;
  buffering_ = true;
  submitDataCheck(requester, finalUrl_, provider_->id, nullptr, &FileDownloadClient::checkAnswered);
  return !provider_->cancelled.load();
}

void FileDownloadClient::checkAnswered(SecurityCheckRequest* check, bool allowed) {
  ASyncManager& registry = asyncRegistry();
  NetworkASync* request = registry.findById(check->requestId);
  if (!request) request = registry.findCancelledById(check->requestId);
  auto* provider = dynamic_cast<URLStreamProvider*>(request);
  auto* client = provider ? dynamic_cast<FileDownloadClient*>(provider->callback) : nullptr;
  if (!client) return;
  if (!allowed) {
    if (FileReferenceCore* owner = client->owner_) {
      owner->endOperation();
      owner->dispatchEvent(FileReferenceCore::kDownloadFailed, FileReferenceCore::kSecurityRefusal);
    }
    client->owner_ = nullptr;
    client->held_ = {};
    client->failed();
    return;
  }
  if (!client->buffering_) {
    client->start();
    return;
  }
  // The body that arrived during the check goes first, in one block; later blocks are written directly.
  client->buffering_ = false;
  std::vector<uint8_t> held = std::move(client->held_);
  client->held_ = {};
  if (!held.empty()) client->dataReceived(held.data(), held.size());
  if (client->ended_ && !(client->provider_ && client->provider_->cancelled.load())) client->finish();
}

}  // namespace coreplayer
