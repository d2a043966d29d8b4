// URLStreamObject's load and what its loader reports: the access checks of the start and of a redirect to
// another domain, the data input and its hold, and the events in their order ("open", "progress",
// "httpStatus", then "complete", "ioError" or "securityError").
#include "natives/net/url_stream_object.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "natives/events/event_dispatch.h"
#include "natives/instance_glue.h"
#include "natives/net/context_url_view.h"
#include "natives/net/url_request_object.h"
#include "net/loader/http_headers.h"
#include "net/loader/url_stream_client.h"
#include "net/platform/cocoa_url_stream_provider.h"
#include "net/security/security_check_request.h"
#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "net/security/security_context_url_view.h"
#include "net/security/security_host.h"
#include "platform/host/files/file_manager.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/sampler_frame.h"
#include "player/core/player/url_access.h"
#include "storage/cache/signed_library_asset_cache.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/gc/rc_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kStreamError = 2032;
constexpr int32_t kCannotLoadData = 2048;
constexpr int32_t kCannotSendHeaders = 2170;
constexpr int32_t kNoSecurityContext = 2000;
// The provider's API version: the current method and time-out rules.
constexpr int32_t kProviderApiVersion = 10;

korvex::String* intern(korvex::AvmCore* core, const char* text) {
  return core->internStringLatin1(text);
}

// What the loader's hooks dispatch is sampled as network work: its own pseudo-frame.
class IoFrame {
 public:
  explicit IoFrame(URLStreamObject* object) : frame_(static_cast<PlayerAvmCore*>(object->core()), "[io]") {}

 private:
  SamplerFrameScope frame_;
};

}  // namespace

// ---- the data input

uint32_t URLStreamDataInput::available() const {
  if (held) return 0;
  const int64_t n = queue_.available();
  return n > int64_t{UINT32_MAX} ? UINT32_MAX : uint32_t(n);
}

void URLStreamDataInput::read(void* buffer, uint32_t count) {
  if (count == 0) return;
  if (held || queue_.available() < int64_t{count}) throwEOFError();
  queue_.read(buffer, count, false);
}

// ---- the loader

URLStreamLoader::URLStreamLoader(QZgc::GC* gc, URLStreamObject* object, SecurityContext* context)
    : QZgc::GCRoot(gc, true), object_(object) {
  QZgc::incrementRC(reinterpret_cast<uintptr_t>(object));
  context_ = context;
}

URLStreamLoader::~URLStreamLoader() {
  detachFromObject();
}

bool URLStreamLoader::gcTrace(QZgc::GC* gc, size_t) {
  if (object_) gc->markItem(object_);
  context_.trace(gc);
  return false;
}

bool URLStreamLoader::cancelled() const {
  return !provider_ || released_ || provider_->cancelled.load();
}

void URLStreamLoader::releaseProvider() {
  if (!provider_ || released_) return;
  released_ = true;
  provider_->cancelAndRelease();
}

void URLStreamLoader::detach() {
  if (URLStreamObject* o = object_) {
    object_ = nullptr;
    if (o->loader == this) o->loader = nullptr;
    QZgc::decrementRC(reinterpret_cast<uintptr_t>(o));
  }
}

void URLStreamLoader::detachFromObject() {
  detach();
  if (!insideCompletion_) releaseProvider();
}

void URLStreamLoader::destroy() {
  delete this;
}

void URLStreamLoader::start() {
  if (!object_ || cancelled()) return;
  if (!cachedPath_.empty()) {
    CorePlayer* player = provider_->player.load();
    host::CTFileManager* files = player ? player->fileManager() : nullptr;
    std::unique_ptr<host::IVexilFileReadOnly> file = files ? files->openForReading(cachedPath_) : nullptr;
    std::vector<uint8_t> block(CocoaURLStreamProvider::kBlockSize);
    bool read = file != nullptr;
    for (size_t n = 1; read && n != 0;) read = file->read(block.data(), block.size(), &n);
    if (read) {
      completed();
    } else {
      cachedPath_.clear();
      failed();
    }
    return;
  }
  submitCheck(provider_->url.url.c_str(), false);
}

void URLStreamLoader::submitCheck(const std::string& url, bool redirect) {
  const char* headerText = provider_->requestHeaders ? provider_->requestHeaders->c_str() : nullptr;
  const bool headers = HttpHeaders(headerText, 2).hasHeaders();
  const int64_t id = provider_->id;
  // A redirect's bytes keep arriving and counting, but nothing is readable until the check passed.
  if (redirect && object_->dataInput && context_.get() && context_.get()->table())
    object_->dataInput->held = true;
  submitDataCheck(context_.get(), url, id, headerText, [id, headers](SecurityCheckRequest*, bool allowed) {
    auto* provider = dynamic_cast<URLStreamProvider*>(asyncRegistry().findById(id));
    if (auto* loader = provider ? dynamic_cast<URLStreamLoader*>(provider->callback) : nullptr)
      loader->securityChecked(allowed, headers);
  });
}

void URLStreamLoader::securityChecked(bool allowed, bool headersChecked) {
  URLStreamObject* o = object_;
  if (!o || cancelled()) return;
  if (!allowed) {
    o->onSecurityRefused(headersChecked, provider_->url.url.c_str());
    // A refused load sends and delivers nothing more.
    detachFromObject();
    return;
  }
  if (o->dataInput && o->dataInput->held) {
    o->releaseHeldData();
    return;
  }
  if (!provider_->start()) failed();
}

void URLStreamLoader::reportRefused(const char* text) {
  URLStreamObject* o = object_;
  if (!o || cancelled()) return;
  o->onSecurityRefused(true, text);
  detachFromObject();
}

bool URLStreamLoader::prepareStart() {
  if (object_ && !cancelled()) object_->dispatchOpen();
  return true;
}

void URLStreamLoader::applyResponseHeaders() {
  if (!object_ || cancelled() || !reportsResponseStatus_) return;
  korvex::AvmCore* core = object_->core();
  const char* headers = provider_->responseHeaders ? provider_->responseHeaders->text() : nullptr;
  object_->deliverHttpStatus(provider_->status, core->newStringUTF8Cstr(finalUrl_.c_str()),
                             core->newStringUTF8Cstr(provider_->responseUrl().c_str()),
                             headers ? core->newStringUTF8Cstr(headers) : nullptr);
}

void URLStreamLoader::responseStarted(int64_t length) {
  if (object_ && !cancelled()) object_->onLength(length);
}

bool URLStreamLoader::finalUrl(const char* text) {
  if (!object_ || cancelled() || !text) return true;
  // A redirect that climbs above its root ends the load.
  if (hasParentDirectorySegment(reportedRedirectUrl(text, finalUrl_))) {
    failed();
    return false;
  }
  if (!provider_->security || isSameDomain(text, provider_->startUrl.url.c_str())) return true;
  if (strcmp(text, provider_->startUrl.url.c_str()) == 0) return true;
  submitCheck(text, true);
  return !cancelled();
}

void URLStreamLoader::dataReceived(const uint8_t* bytes, size_t length) {
  if (!object_ || cancelled() || length == 0) return;
  object_->onData(bytes, length);
}

void URLStreamLoader::completed() {
  URLStreamObject* o = object_;
  if (!o || cancelled() || insideCompletion_) return;
  o->completePending = true;
  // Held data completes once its check passed (releaseHeldData).
  if (o->dataInput && o->dataInput->held) return;
  insideCompletion_ = true;
  // A request with a digest that no cached library served leaves nothing to read.
  auto* request = static_cast<URLRequestObject*>(o->request.get());
  if (request && request->hasDigest && cachedPath_.empty() && o->dataInput) o->dataInput->discard();
  cachedPath_.clear();
  o->onComplete();
  insideCompletion_ = false;
  releaseProvider();
}

void URLStreamLoader::failed() {
  URLStreamObject* o = object_;
  if (!o || cancelled() || insideCompletion_) return;
  insideCompletion_ = true;
  CorePlayer* player = provider_->player.load();
  if (!player || !player->isClosing()) o->onError();
  insideCompletion_ = false;
  releaseProvider();
}

// ---- the object

korvex::ScriptObject* createURLStreamObjectInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<URLStreamObject>(classObject);
}

URLStreamObject::~URLStreamObject() {
  if (loader) loader->objectDestroyed();
}

bool URLStreamObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  request.trace(gc);
  return false;
}

void URLStreamObject::closeStream() {
  if (URLStreamLoader* l = loader) {
    loader = nullptr;
    l->detachFromObject();
  }
  dataInput.reset();
  request = nullptr;
}

URLStreamDataInput* URLStreamObject::openInput() {
  if (!dataInput) toplevel()->throwIOError(URLStreamObject::kNotOpenError);
  return dataInput.get();
}

void URLStreamObject::load(URLRequestObject* req) {
  closeStream();
  auto* top = static_cast<PlayerToplevel*>(toplevel());
  if (!req) top->throwNullArgumentError("request");
  auto* context = dynamic_cast<SecurityContext*>(top->currentSecurityContextOrThrow());
  if (!context || !context->table()) top->throwError(korvex::kSecurityErrorClass, kNoSecurityContext);
  auto* playerCore = static_cast<PlayerAvmCore*>(core());
  CorePlayer* player = playerCore->player();

  const UrlResolution target = req->resolveForLoad(context);
  const std::string url = target.url.c_str();
  UrlAccessHost host;
  host.networkingMode = player->allowNetworkingMode();
  const std::shared_ptr<UrlSecurityContext> view = SecurityContextUrlView::create(player->gc, context);
  int32_t result = coreplayer::checkNavigateUrlScheme(host, url.c_str(), view.get(), kDataRequest, false);
  // A multipart body that the multipart rule refuses goes only from privileged content.
  if (result == kUrlAllowed && req->hasMultipartBody(false) &&
      context->getSandboxType() < kSandboxLocalTrusted)
    result = kUrlNotPrivileged;
  if (result == kUrlNoContext) top->throwError(korvex::kSecurityErrorClass, kNoSecurityContext);
  if (result != kUrlAllowed) {
    top->throwSecurityViolation(result, "URLStream.load", context->getUrlText(), url.c_str());
    // A custom checker's refusal without an error of its own.
    top->throwSecurityViolation(kUrlSchemeRefused, "URLStream.load", context->getUrlText(), url.c_str());
  }

  korvex::ExceptionFrame frame(playerCore, korvex::ExceptionFrame::kRethrow);
  try {
    bytesLoaded = 0;
    bytesTotal = 0;
    completePending = false;
    auto* l = new URLStreamLoader(player->gc, this, context);
    loader = l;
    CocoaURLStreamProvider* provider =
        CocoaURLStreamProvider::create(player, player->gc, l, kProviderApiVersion);
    l->setProvider(provider);
    req->configureLoader(provider, context, target);
    l->setFinalUrlText(url);
    if (req->hasDigest)
      if (auto* cache = dynamic_cast<SignedLibraryAssetCache*>(player->assetCache.get()))
        if (auto path = cache->cache.lookup(req->digest.data(), target.getHost().c_str()))
          l->setCachedPath(*path);
    if (!loader) top->throwIOError(URLStreamObject::kNotOpenError);
    request = req;
    contextUrl = context->getUrlText();
    targetUrl = url;
    frame.endTry();
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
    closeStream();
    throw;
  }
  loader->provider()->deliverErrorBodies = false;
  loader->setReportsResponseStatus(willTriggerFor(this, intern(core(), "httpResponseStatus"), false));
  dataInput = std::make_unique<URLStreamDataInput>(toplevel()->streams());
  dataInput->setObjectEncoding(objectEncoding);
  dataInput->setEndian(endian);
  loader->provider()->postMessage(new StreamStartMessage);
}

void URLStreamObject::dispatchOpen() {
  IoFrame frame(this);
  dispatchSimpleEvent(this, intern(core(), "open"), false, false);
}

void URLStreamObject::dispatchProgress() {
  dispatchProgressEvent(intern(core(), "progress"), false, false, bytesLoaded, bytesTotal);
}

void URLStreamObject::dispatchHttpStatus() {
  if (!loader) return;
  CocoaURLStreamProvider* provider = loader->provider();
  const std::string responseUrl = provider ? provider->responseUrl() : std::string();
  if (auto* req = static_cast<URLRequestObject*>(request.get())) req->responseURL = responseUrl;
  dispatchHTTPStatusEvent(intern(core(), "httpStatus"), false, false,
                          provider ? int32_t(provider->status) : 0, loader->finalUrlText().c_str(),
                          responseUrl.empty() ? loader->finalUrlText().c_str() : responseUrl.c_str());
}

void URLStreamObject::onLength(int64_t length) {
  if (length < 0) length = 0;
  if (dataInput) dataInput->setExpectedLength(length);
  bytesTotal = length > int64_t{UINT32_MAX} ? UINT32_MAX : uint32_t(length);
  if (dataInput && !dataInput->held && bytesLoaded > 0) dispatchProgress();
}

void URLStreamObject::onData(const uint8_t* bytes, size_t length) {
  if (!dataInput) return;
  IoFrame frame(this);
  if (length > UINT32_MAX || !dataInput->append(bytes, uint32_t(length))) {
    dispatchIOErrorEvent(intern(core(), "ioError"), false, false, kStreamError, nullptr);
    return;
  }
  if (!dataInput) return;
  bytesLoaded += uint32_t(length);
  if (!dataInput->held) dispatchProgress();
}

void URLStreamObject::onComplete() {
  if (!dataInput) return;
  IoFrame frame(this);
  dispatchHttpStatus();
  dispatchSimpleEvent(this, intern(core(), "complete"), false, false);
}

void URLStreamObject::onError() {
  IoFrame frame(this);
  dispatchHttpStatus();
  korvex::String* url = core()->newStringUTF8Cstr(targetUrl.c_str());
  dispatchIOErrorEvent(intern(core(), "ioError"), false, false, kStreamError, url);
}

void URLStreamObject::onSecurityRefused(bool headersChecked, const char* target) {
  dispatchHttpStatus();
  korvex::AvmCore* c = core();
  dispatchSecurityErrorEvent(headersChecked ? kCannotSendHeaders : kCannotLoadData,
                             c->newStringUTF8Cstr(contextUrl.c_str()),
                             c->newStringUTF8Cstr(target ? target : ""), nullptr);
}

void URLStreamObject::releaseHeldData() {
  if (!dataInput) return;
  dataInput->held = false;
  if (dataInput && dataInput->available() > 0) dispatchProgress();
  if (completePending && loader) loader->completed();
}

}  // namespace coreplayer
