// The provider's start (local or network), its message deliveries and its cancellation. The file reader
// thread never touches the provider: it holds the file and the request's id, posts through the registry
// by that id, and marks the request finished under the registry's lock when it ends. Until then the
// registry keeps the provider, whose destructor then joins a reader that has already returned.
#include "net/platform/cocoa_url_stream_provider.h"

#include <strings.h>

#include <atomic>
#include <cstring>

#include "net/loader/platform_request.h"
#include "net/platform/player_url_adapter.h"
#include "net/platform/stream_messages.h"
#include "platform/host/files/file_manager.h"
#include "platform/host/runloop/run_loop.h"
#include "player/core/player/core_player.h"
#include "player/core/player/url_access.h"

namespace coreplayer {

// ---- messages

namespace {

CocoaURLStreamProvider* providerOf(NetworkASync* request) {
  return dynamic_cast<CocoaURLStreamProvider*>(request);
}

class ResponseMessage final : public NetworkASyncMessageImpl {
 public:
  explicit ResponseMessage(host::net::URLResponse response) : response_(std::move(response)) {}
  void handle(NetworkASync* request) override {
    if (CocoaURLStreamProvider* p = providerOf(request)) p->onResponse(response_);
  }

 private:
  host::net::URLResponse response_;
};

class DataMessage final : public NetworkASyncMessageImpl {
 public:
  explicit DataMessage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  void handle(NetworkASync* request) override {
    if (CocoaURLStreamProvider* p = providerOf(request)) p->onData(bytes_.data(), bytes_.size());
  }

 private:
  std::vector<uint8_t> bytes_;
};

class FinishMessage final : public NetworkASyncMessageImpl {
 public:
  void handle(NetworkASync* request) override {
    CocoaURLStreamProvider* p = providerOf(request);
    if (!p) return;
    p->onFinish();
    if (p->adapter()) p->adapter()->clearAdapter();
  }
};

class FailureMessage final : public NetworkASyncMessageImpl {
 public:
  explicit FailureMessage(int32_t code) : code_(code) {}
  void handle(NetworkASync* request) override {
    CocoaURLStreamProvider* p = providerOf(request);
    if (!p) return;
    p->onFailure(code_);
    if (p->adapter()) p->adapter()->clearAdapter();
  }

 private:
  int32_t code_;
};

}  // namespace

NetworkASyncMessageImpl* makeResponseMessage(host::net::URLResponse response) {
  return new ResponseMessage(std::move(response));
}
NetworkASyncMessageImpl* makeDataMessage(std::vector<uint8_t> bytes) {
  return new DataMessage(std::move(bytes));
}
NetworkASyncMessageImpl* makeFinishMessage() {
  return new FinishMessage;
}
NetworkASyncMessageImpl* makeFailureMessage(int32_t code) {
  return new FailureMessage(code);
}

// ---- the local file reader

// What the reader thread owns: the open file, the request's id and player, and its stop request.
struct LocalFileReaderJob {
  std::unique_ptr<host::IVexilFileReadOnly> file;
  CorePlayer* player = nullptr;
  int64_t requestId = 0;
  std::atomic<bool> stop{false};
};

namespace {

void markFinished(int64_t requestId) {
  ASyncManager& registry = asyncRegistry();
  CriticalSectionLock hold(registry.lock);
  NetworkASync* request = registry.findById(requestId);
  if (!request) request = registry.findCancelledById(requestId);
  if (request) request->threadDone.store(true);
}

void readFile(void* argument) {
  // The thread owns one reference of the job; the provider may let go of its own at any time.
  std::shared_ptr<LocalFileReaderJob> job =
      std::move(*static_cast<std::shared_ptr<LocalFileReaderJob>*>(argument));
  delete static_cast<std::shared_ptr<LocalFileReaderJob>*>(argument);
  bool failed = false;
  while (!job->stop.load()) {
    std::vector<uint8_t> block(CocoaURLStreamProvider::kBlockSize);
    size_t n = 0;
    if (!job->file->read(block.data(), block.size(), &n)) {
      failed = true;
      break;
    }
    if (n == 0) break;
    block.resize(n);
    NetworkASync::postMessageIfAlive(makeDataMessage(std::move(block)), job->player, job->requestId);
  }
  if (!job->stop.load()) {
    NetworkASync::postMessageIfAlive(
        failed ? makeFailureMessage(CocoaURLStreamProvider::kReadError) : makeFinishMessage(), job->player,
        job->requestId);
  }
  job->file.reset();
  markFinished(job->requestId);
}

}  // namespace

// ---- the provider

CocoaURLStreamProvider::CocoaURLStreamProvider(CorePlayer* player, QZgc::GC* gc, Callback* callback,
                                               int32_t apiVersion)
    : URLStreamProvider(player, gc, callback, apiVersion) {}

CocoaURLStreamProvider* CocoaURLStreamProvider::create(CorePlayer* player, QZgc::GC* gc, Callback* callback,
                                                       int32_t apiVersion) {
  return new CocoaURLStreamProvider(player, gc, callback, apiVersion);
}

CocoaURLStreamProvider::~CocoaURLStreamProvider() {
  cancel();
  if (adapter_) adapter_->clearAdapter();
  connection_.reset();
  cancelledConnections_.clear();
  // The reader, if it still runs, has been told to stop and holds everything it uses itself.
  fileReader_.stop(host::TSafeThread::kDestructorStopMs);
}

void CocoaURLStreamProvider::abort() {
  cancel();
}

void CocoaURLStreamProvider::cancel() {
  if (connection_ && !options.synchronous) {
    dropConnection();
    threadDone.store(true);
  }
  // A running reader is only told to stop: it marks the request finished itself when it ends, so the
  // registry cannot delete the provider (and wait for the reader under its own lock) before that.
  if (fileThreadActive_ && readerJob_) readerJob_->stop.store(true);
  connection_.reset();
  fileThreadActive_ = false;
}

void CocoaURLStreamProvider::dropConnection() {
  if (!connection_) return;
  connection_->cancel();
  cancelledConnections_.push_back(std::move(connection_));
}

bool CocoaURLStreamProvider::start() {
  if (url.kind == UrlResolution::kLocalFile || url.kind == UrlResolution::kApp ||
      url.kind == UrlResolution::kAppStorage) {
    return startLocal();
  }
  if (callback) callback->prepareStart();
  // Connections cancelled inside their own calls are done with by now.
  if (!connection_) cancelledConnections_.clear();
  return startConnection();
}

bool CocoaURLStreamProvider::localPath(std::string* path) const {
  const char* text = url.url.c_str();
  const std::string root = player.load() ? player.load()->applicationRootPath : std::string();
  switch (url.kind) {
    case UrlResolution::kApp:
      // Canonicalised under the application's root; a path that leaves it is refused.
      return !root.empty() && appUrlToFile(root, text, path);
    case UrlResolution::kAppStorage:
      // There is no application storage root on this platform yet: such loads are refused.
      return false;
    default:
      if (strncasecmp(text, "file:", 5) == 0) return fileUrlToPath(url.url.c_str(), path);
      *path = text;
      return !path->empty();
  }
}

bool CocoaURLStreamProvider::startLocal() {
  if (!setFinalUrl(url.url.c_str())) return false;
  std::string path;
  if (!localPath(&path)) return false;
  CorePlayer* owner = player.load();
  host::CTFileManager* files = owner ? owner->fileManager() : nullptr;
  std::unique_ptr<host::IVexilFileReadOnly> file = files ? files->openForReading(path) : nullptr;
  if (!file) {
    if (callback) callback->failed();
    return false;
  }
  if (callback && !callback->prepareStart()) {
    callback->failed();
    return false;
  }
  int64_t size = 0;
  if (!file->getSize(&size)) size = 0;
  if (size != 0 && callback) callback->responseStarted(size);
  if (size > static_cast<int64_t>(kBlockSize) && !options.synchronous) {
    auto job = std::make_shared<LocalFileReaderJob>();
    job->file = std::move(file);
    job->player = owner;
    job->requestId = id;
    readerJob_ = job;
    threadDone.store(false);
    fileThreadActive_ = true;
    auto* handOver = new std::shared_ptr<LocalFileReaderJob>(job);
    if (!fileReader_.start(&readFile, handOver, 0, "local-file-reader")) {
      delete handOver;
      fileThreadActive_ = false;
      threadDone.store(true);
      if (callback) callback->failed();
      return false;
    }
    return true;
  }
  std::vector<uint8_t> block(kBlockSize);
  for (;;) {
    size_t n = 0;
    if (!file->read(block.data(), block.size(), &n)) {
      if (callback) callback->failed();
      return false;
    }
    if (callback) callback->dataReceived(block.data(), n);
    if (n == 0) break;
  }
  if (callback) callback->completed();
  return true;
}

namespace {

// The loader's request rules written into the platform request.
class ConnectionRequest final : public PlatformRequest {
 public:
  explicit ConnectionRequest(host::net::URLRequest* request) : r_(request) {}
  void setMethod(const std::string& method) override { r_->method = method; }
  void setHeader(const std::string& name, const std::string& value) override { r_->setHeader(name, value); }
  void addHeader(const std::string& name, const std::string& value) override { r_->addHeader(name, value); }
  // Nothing is cached on this platform: every policy loads from the origin.
  void setCachePolicy(CachePolicy) override {}
  void setBody(const uint8_t* bytes, size_t length) override { r_->body.emplace(bytes, bytes + length); }
  void setTimeoutSeconds(double seconds) override { r_->timeoutSeconds = seconds; }
  void setHandlesCookies(bool on) override { r_->handlesCookies = on; }

 private:
  host::net::URLRequest* r_;
};

}  // namespace

bool CocoaURLStreamProvider::startConnection() {
  if (!url.url.c_str() || !*url.url.c_str()) return false;  // no platform URL
  if (adapter_) adapter_->clearAdapter();
  adapter_ = std::make_unique<TARRO_PlayerURLAdapter>(this, options.synchronous, startedInBackground);
  request_ = host::net::URLRequest{};
  request_.url = url.url.c_str();
  ConnectionRequest platform(&request_);
  configurePlatformRequest(*this, &platform);
  if (!authUser.empty()) adapter_->setCredentials(authUser, authPassword);
  platform.setMethod(method.empty() ? "GET" : method);
  buildPlatformRequest(*this, &platform);
  if (postData) platform.setBody(postData->data(), postData->size());
  threadDone.store(false);
  adapter_->setIsRunning(true);
  connection_ = std::make_unique<host::net::URLConnection>(request_, adapter_.get());
  if (options.synchronous) {
    // Nothing starts synchronously today; the mode runs this thread's loop until the transfer ends.
    while (adapter_ && adapter_->isRunning()) host::RunLoop::current().runFor(100'000'000);
  }
  return true;
}

void CocoaURLStreamProvider::continueAfterRedirect(bool allow) {
  if (!allow) {
    threadDone.store(true);
    return;
  }
  const bool follows = redirectMethodRule(static_cast<int32_t>(status));
  status = 0;
  if (!follows) {
    threadDone.store(true);
    if (callback) callback->failed();
    return;
  }
  dropConnection();
  if (!startConnection()) {
    threadDone.store(true);
    if (callback) callback->failed();
  }
}

// ---- deliveries

void CocoaURLStreamProvider::onResponse(const host::net::URLResponse& response) {
  responseUrl_ = response.url;
  expectedLength_ = response.expectedLength;
  // `status` still holds the previous response's value while responseStarted runs.
  if ((response.status < 400 || deliverErrorBodies || contentVersion > 9) && callback) {
    callback->responseStarted(expectedLength_);
  }
  if (!response.headerFields.empty()) {
    std::string text;
    for (const auto& [name, value] : response.headerFields) text += name + ": " + value + "\r\n";
    setResponseHeaders(HttpHeaders(text.c_str(), 0), response.status);
  }
  status = static_cast<uint32_t>(response.status);
  setFinalUrl(response.url.c_str());
}

void CocoaURLStreamProvider::onData(const uint8_t* bytes, size_t length) {
  const bool success = status == 0 || (status >= 200 && status <= 299);
  if ((success || deliverErrorBodies || contentVersion > 9) && callback)
    callback->dataReceived(bytes, length);
}

void CocoaURLStreamProvider::onFinish() {
  const bool running =
      options.synchronous ? (adapter_ && adapter_->isRunning()) : (connection_ || fileThreadActive_);
  if (running && callback) {
    const bool success = status == 0 || (status >= 200 && status <= 299);
    if (success || deliverErrorBodies) {
      callback->completed();
    } else {
      callback->failed();
    }
  }
  dropConnection();
  fileThreadActive_ = false;
}

void CocoaURLStreamProvider::onFailure(int32_t code) {
  if (code == host::net::kURLErrorUserCancelledAuthentication ||
      code == host::net::kURLErrorUserAuthenticationRequired) {
    status = 401;
    onFinish();
    return;
  }
  dropConnection();
  fileThreadActive_ = false;
  if (callback) callback->failed();
}

}  // namespace coreplayer
