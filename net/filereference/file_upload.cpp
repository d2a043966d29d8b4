// A file reference's upload: the access check, the streamed request of the multipart body and the report
// of its end to the owner (legacy listener methods, or the script events in their order).
#include "net/filereference/file_upload.h"

#include <algorithm>
#include <utility>

#include "net/filereference/multipart_form_builder.h"
#include "net/platform/http_connection.h"
#include "net/security/security_check_request.h"
#include "net/security/security_context.h"
#include "net/url/url_resolution.h"
#include "platform/host/files/file_manager.h"
#include "player/core/file/file_reference_manager.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

namespace {

// The script's ioError of a failed upload.
constexpr int32_t kUploadIOErrorId = 2038;
constexpr uint64_t kLargestFile = 0xFFFFFFFFu;

int64_t nextUploadCheckId() {
  static int64_t counter = 0;
  return ++counter;
}

}  // namespace

FileUploadTransfer::FileUploadTransfer(FileReferenceCore& core, UploadRequest request,
                                       host::CTFileManager* files, int32_t clockMs)
    : core_(core), request_(std::move(request)), files_(files), clockMs_(clockMs) {}

FileUploadTransfer::~FileUploadTransfer() {
  if (connection_) connection_->close();
}

void FileUploadTransfer::start() {
  openPending_ = true;
  const char* path = core_.path();
  int64_t size = 0;
  builder_ = std::make_unique<MultipartFormBuilder>(files_);
  if (!path || !files_ || !files_->getSizeOrZero(path, &size) || size < 0 || uint64_t(size) > kLargestFile ||
      !builder_->openSourceFile(path)) {
    failed_ = true;
    return;
  }
  fileSize_ = uint64_t(size);
  core_.totalBytes = uint32_t(fileSize_);
  core_.bytesTransferred = 0;
  builder_->allocateBuffer(fileSize_);
  if (request_.unencoded) {
    builder_->setContentType(request_.headerText);
  } else {
    builder_->makeBoundary(clockMs_);
    builder_->setMultipartContentType();
    builder_->appendHeaderLines(request_.headerText);
    builder_->buildHead(core_.name() ? core_.name() : "", request_.postVariables, request_.fieldName,
                        request_.version, request_.useCodepage);
    builder_->buildTail();
  }
  failed_ = !send();
}

bool FileUploadTransfer::send() {
  const UrlResolution url(request_.url.c_str(), nullptr, false);
  if (url.kind != UrlResolution::kHttp) return false;
  const bool secure = request_.url.compare(0, 5, "https") == 0;
  connection_ = std::make_unique<HttpConnection>();
  connection_->setHandleCookies(request_.handleCookies);
  const int32_t port = url.serverPort > 0 ? url.serverPort : url.port;
  if (!connection_->setTarget(url.serverHost.c_str(), port, secure)) return false;
  if (!request_.userAgent.empty()) connection_->setUserAgent(request_.userAgent);
  const std::string& head = builder_->head();
  const std::string& tail = builder_->tail();
  const std::string path = url.path.c_str();
  if (!connection_->prepareStreamedRequest(path.empty() ? "/" : path, builder_->contentType(),
                                           head.size() + fileSize_ + tail.size(), request_.method))
    return false;
  if (!connection_->appendBody(reinterpret_cast<const uint8_t*>(head.data()), head.size())) return false;
  for (uint64_t remaining = fileSize_; remaining > 0;) {
    // A file that shrank since its size was read cannot fill the declared length.
    const uint64_t n = builder_->readChunk(remaining);
    if (n == 0 || !connection_->appendBody(builder_->chunk(), size_t(n))) return false;
    builder_->sent(n);
    remaining -= n;
  }
  if (!connection_->appendBody(reinterpret_cast<const uint8_t*>(tail.data()), tail.size())) return false;
  attempts_ = 1;
  return connection_->startStreamedRequest() == 0;
}

void FileUploadTransfer::pump() {
  if (finished_) return;
  if (openPending_) {
    openPending_ = false;
    core_.dispatchEvent(FileReferenceCore::kUploadOpened, 0);
    if (finished_) return;
  }
  if (failed_ || !connection_) {
    finish();
    return;
  }
  const uint32_t written = uint32_t(std::min<uint64_t>(connection_->bytesWritten(), core_.totalBytes));
  if (written != core_.bytesTransferred) {
    core_.bytesTransferred = written;
    core_.dispatchProgress();
    if (finished_) return;
  }
  // The end waits for the whole reply: its status comes before its body, which the owner hears too.
  if (!connection_->finished()) return;
  if (connection_->retryable() && attempts_ < kMaxAttempts) {
    attempts_++;
    if (connection_->startStreamedRequest() == 0) return;
    failed_ = true;
  }
  finish();
}

void FileUploadTransfer::cancel() {
  cancelled_ = true;
  finished_ = true;
  if (connection_) connection_->close();
}

void FileUploadTransfer::finish() {
  finished_ = true;
  const int32_t status = connection_ ? connection_->getStatus() : 0;
  const bool success = !failed_ && status >= 200 && status <= 299;
  const std::string body = connection_ ? connection_->responseBody() : std::string();
  const std::string headers = connection_ ? connection_->responseHeaders() : std::string();
  const std::string location = connection_ ? connection_->location() : std::string();
  FileReferenceOwner* owner = core_.ownerAlive() ? core_.owner() : nullptr;
  if (owner && owner->isLegacy()) {
    if (success) {
      owner->broadcast("onComplete", nullptr);
      if (!body.empty()) owner->broadcast("onUploadCompleteData", body.c_str());
    } else if (!cancelled_) {
      if (status > 0)
        owner->broadcastStatus("onHTTPError", status);
      else
        owner->broadcast("onIOError", nullptr);
    }
  } else if (owner) {
    if (success) {
      owner->dispatchHttpStatus("httpResponseStatus", status, request_.url, headers, location);
      core_.endOperation();
      owner->dispatchEvent("complete");
      if (!body.empty()) owner->dispatchData("uploadCompleteData", body);
    } else if (!cancelled_) {
      // A failing answer: its status, then the response status for whoever listens for it, then the
      // I/O error. The reply's body is not handed on.
      if (status > 0) {
        owner->dispatchHttpStatus("httpStatus", status, request_.url, headers, location);
        if (owner->hasListener("httpResponseStatus"))
          owner->dispatchHttpStatus("httpResponseStatus", status, request_.url, headers, location);
      }
      core_.endOperation();
      owner->dispatchIOError(kUploadIOErrorId, request_.url);
    }
  }
  if (core_.ownerAlive()) core_.owner()->releaseTransferRefs();
  if (connection_) connection_->close();
}

void startUploadCheck(FileReferenceCore* core, SecurityContext* owner, UploadRequest request) {
  if (!core) return;
  FileReferenceManager* manager = core->manager;
  CorePlayer* player = core->player();
  core->targetUrl = request.url;
  core->requestId = nextUploadCheckId();
  const std::string url = request.url;
  const std::string headers = request.headerText;
  auto answer = [manager, player, request = std::move(request)](SecurityCheckRequest* check,
                                                                bool allowed) mutable {
    FileReferenceCore* waiting = manager ? manager->coreWaitingFor(check->requestId) : nullptr;
    if (!waiting) return;
    waiting->requestId = 0;
    if (!allowed) {
      if (waiting->ownerAlive()) waiting->owner()->releaseTransferRefs();
      waiting->endOperation();
      waiting->dispatchEvent(FileReferenceCore::kUploadFailed, FileReferenceCore::kSecurityRefusal);
      return;
    }
    auto transfer = std::make_unique<FileUploadTransfer>(*waiting, std::move(request), player->fileManager(),
                                                         int32_t(player->tickTime));
    FileUploadTransfer* started = transfer.get();
    waiting->transfer = std::move(transfer);
    started->start();
    manager->activate(waiting);
  };
  submitDataCheck(owner, url, core->requestId, headers.empty() ? nullptr : headers.c_str(),
                  std::move(answer));
}

}  // namespace coreplayer
