// The join of a Loader and the movie loader: the movie a load makes, the feed of a byte load or of a URL
// load's stream, and the movie loader's reports turned into the Loader's callbacks.
#include "natives/display/loader_movie.h"

#include <algorithm>

#include "natives/display/application_domain_object.h"
#include "natives/display/avm1_movie_object.h"
#include "natives/display/bitmap_objects.h"
#include "natives/display/display_bridge.h"
#include "natives/display/display_handover.h"
#include "natives/display/loader_object.h"
#include "net/loader/http_headers.h"
#include "net/loader/url_stream_client.h"
#include "net/platform/cocoa_url_stream_provider.h"
#include "net/security/security_check_request.h"
#include "net/security/security_context.h"
#include "net/security/security_domain.h"
#include "player/core/avm/held_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/image_decode_job.h"
#include "player/core/player/player_parts.h"
#include "player/movie/node/sobject.h"
#include "player/movie/stream/load_state.h"
#include "player/movie/timeline/array_list.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/bitmap_core.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/domain.h"

namespace coreplayer {

namespace {

// No start-up variables: the movie of a Loader runs its first frame as soon as it can, like an import.
constexpr uint32_t kLoaderMovieFlags = 0x08;
constexpr int32_t kCodeImportRefused = 3226;
constexpr int32_t kUnknownContent = 2124;

CorePlayer* playerOfLoader(LoaderObject* loader) {
  return static_cast<PlayerAvmCore*>(loader->core())->player();
}

}  // namespace

// ---- the host

LoaderLoadHost::LoaderLoadHost(LoaderObject* loader, CorePlayer* player, ScriptPlayer* movie, bool fromBytes)
    : loader_(loader), player_(player), movie_(movie), fromBytes_(fromBytes) {}

bool LoaderLoadHost::live(ScriptPlayer* movie) const {
  return loader_ && movie == movie_ && loader_->movie() == movie_;
}

uint32_t LoaderLoadHost::contentVersion() const {
  return player_->loadHost() ? player_->loadHost()->contentVersion() : 0;
}

bool LoaderLoadHost::isShuttingDown() const {
  return player_->loadHost() && player_->loadHost()->isShuttingDown();
}

double LoaderLoadHost::currentTimeMillis() {
  return player_->loadHost() ? player_->loadHost()->currentTimeMillis() : 0;
}

double LoaderLoadHost::loaderDeblocking(ScriptPlayer* movie) {
  return live(movie) ? loader_->deblockingFilter : 0;
}

void LoaderLoadHost::loaderBytesTotal(ScriptPlayer* movie, int32_t total) {
  if (live(movie)) loader_->onBytesTotal(std::max(total, 0));
}

void LoaderLoadHost::loaderOpen(ScriptPlayer* movie) {
  if (live(movie)) loader_->onOpen();
}

void LoaderLoadHost::reportProgress(ScriptPlayer* movie, int32_t loaded, int32_t) {
  if (live(movie) && loaded > loader_->bytesLoaded())
    loader_->onBytesArrived(loaded - loader_->bytesLoaded());
}

void LoaderLoadHost::loaderError(ScriptPlayer* movie, int32_t error, const std::string& text) {
  if (!live(movie)) return;
  LoaderObject* loader = loader_;
  if (error == kErrorAttachment) {
    auto* core = static_cast<PlayerAvmCore*>(loader->core());
    loader->onSecurityError(error, core->newStringUTF8Cstr(text.c_str()), nullptr);
    return;
  }
  loader->onLoadFailed(error);
}

void LoaderLoadHost::loaderForgetContent(ScriptPlayer* movie) {
  if (live(movie)) loader_->abandonMovie();
}

void LoaderLoadHost::loaderComplete(ScriptPlayer* movie) {
  if (live(movie)) loader_->onComplete();
}

bool LoaderLoadHost::refuseCodeImport(ScriptPlayer* movie) {
  if (!live(movie) || loader_->allowCodeImport) return false;
  LoaderObject* loader = loader_;
  loader->abandonMovie();
  // A byte load's caller throws; a URL load ends with the security event.
  if (fromBytes_)
    codeImportRefused = true;
  else
    loader->onSecurityError(kCodeImportRefused, nullptr, nullptr);
  return true;
}

namespace {

// An image of another exact domain than its Loader's gets an application domain of its own: a child of
// the Loader's domain (or of the base environment), owned by the image's context and recorded there with
// the toplevel; the LoaderInfo names it.
void giveImageItsOwnDomain(LoaderObject* loader, SecurityContext* image) {
  LoaderInfoObject* info = loader->contentLoaderInfo();
  auto* top = static_cast<PlayerToplevel*>(loader->toplevel());
  auto* domains = static_cast<ApplicationDomainClass*>(
      top->platformClass(scripts_platform_ids::kClass_ApplicationDomain));
  if (!info || !domains) return;
  ApplicationDomainObject* given = info->applicationDomain.get();
  korvex::DomainEnv* parent = given && given->domainEnv.get() ? given->domainEnv.get() : baseDomainEnv(top);
  korvex::AvmCore* core = top->core();
  korvex::DomainEnv* env =
      korvex::DomainEnv::create(core, korvex::Domain::create(core, parent->domain()), parent);
  env->setToplevel(top);
  info->applicationDomain = domains->wrap(image, env);
  if (SecurityDomain* domain = image->getSecurityDomain(2)) {
    domain->setDomainEnvironment(env);
    domain->setToplevel(top);
  }
}

}  // namespace

void LoaderLoadHost::assignImageSecurityContext(ScriptPlayer* movie) {
  SecurityServices* security = player_->securityServices();
  if (!live(movie) || movie->securityContext.get() || !security) return;
  // An image by URL is a resource of its URL: its readers are judged by the player's resource check.
  SecurityContext* loaderContext = security->contextOf(movie->loaderContext.get());
  SecurityContext* context = fromBytes_ ? loaderContext : nullptr;
  bool resource = false;
  if (!context) {
    context = security->resourceContextForUrl(movie->url, security->contextVersion(loaderContext));
    resource = context != nullptr;
  }
  if (!context) context = security->findOrCreateMovieContext(movie, 1, true);
  if (!context) return;
  movie->securityContext = security->objectOf(context);
  // The image is the Loader's script content, whatever engine its resource context names.
  movie->securityContextAS3 = resource || security->isScriptVmContext(context);
  if (resource && loaderContext && loader_ &&
      loaderContext->getSecurityDomain(2) != context->getSecurityDomain(2))
    giveImageItsOwnDomain(loader_, context);
}

int32_t LoaderLoadHost::seekFrame(ScriptPlayer* movie, int32_t frame) {
  if (firstFrameRun_) return 0;
  const int32_t result = LoadHost::seekFrame(movie, frame);
  if (result != 0) return result;
  firstFrameRun_ = true;
  // A movie without script VM code is shown through a stand-in of its own, made once its root node exists;
  // the next pass of the core tells the Loader, as for a script VM movie's root.
  if (live(movie) && movie->contentKind == kContentMovie && !movie->actionScript3)
    if (AVM1MovieObject* stand = AVM1MovieObject::createFor(loader_, movie))
      static_cast<PlayerAvmCore*>(loader_->core())->queueReadyRoot(stand->node());
  return result;
}

// ---- the Loader's side

ScriptPlayer* LoaderObject::startMovie(const std::string& url, ApplicationDomainObject* domain,
                                       bool fromBytes) {
  abandonMovie();
  CorePlayer* player = playerOfLoader(this);
  ScriptPlayer* movie = ScriptPlayer::create(QZgc::gcOf(this), player);
  movie->url = url;
  movie->requestFlags = kLoaderMovieFlags;
  movie->loaderNode = node();
  movie->loadedByLoader = true;
  movie->loaderContext = securityContext();
  movie->loaderDomainMode = fromBytes ? 2 : 0;
  movie->attachToDisplayList(node() ? node()->getWindow() : nullptr);
  movie_ = movie;
  load_ = std::make_shared<LoaderMovieLoad>(this, player, movie, fromBytes);
  if (LoaderInfoObject* info = contentLoaderInfo()) {
    info->setMovieHandle(movie->getHandle());
    info->applicationDomain = domain;
  }
  return movie;
}

bool LoaderObject::feedBytes(const uint8_t* bytes, uint32_t length) {
  // The feed's own reference: a handler that starts another load leaves this one to finish its calls.
  std::shared_ptr<LoaderMovieLoad> running = load_;
  ScriptPlayer* movie = movie_.get();
  if (!running || !movie) return true;
  MovieLoad& load = running->load;
  load.responseStarted();
  load.setContentLength(int32_t(std::min<uint32_t>(length, INT32_MAX)));
  if (!feedChunkOf(running, bytes, length)) return false;
  return endFeedOf(running, movie);
}

void LoaderObject::openFeed() {
  if (std::shared_ptr<LoaderMovieLoad> running = load_; running && movie_.get())
    running->load.responseStarted();
}

bool LoaderObject::feedChunk(const uint8_t* bytes, uint32_t length) {
  std::shared_ptr<LoaderMovieLoad> running = load_;
  return !running || !movie_.get() || feedChunkOf(running, bytes, length);
}

bool LoaderObject::endFeed() {
  std::shared_ptr<LoaderMovieLoad> running = load_;
  ScriptPlayer* movie = movie_.get();
  if (!running || !movie) return true;
  running->load.setContentLength(int32_t(std::min<int64_t>(running->load.totalReceived(), INT32_MAX)));
  return endFeedOf(running, movie);
}

bool LoaderObject::feedChunkOf(const std::shared_ptr<LoaderMovieLoad>& running, const uint8_t* bytes,
                               uint32_t length) {
  if (running->host.codeImportRefused) return false;
  running->load.receiveData(bytes, int32_t(std::min<uint32_t>(length, INT32_MAX)));
  return !running->host.codeImportRefused;
}

bool LoaderObject::endFeedOf(const std::shared_ptr<LoaderMovieLoad>& running, ScriptPlayer* movie) {
  if (running->host.codeImportRefused) return false;
  if (endRefusedLoad(movie)) return true;
  MovieLoad& load = running->load;
  // The movie loader leaves a byte load's image without a context.
  if (isImageContent(movie->contentKind)) running->host.assignImageSecurityContext(movie);
  load.endOfContent();
  // Every byte arrived: bytes of no known type end as such (2124); a movie whose header announces more
  // than it got never completed.
  const bool movieWhole = movie->contentKind != kContentMovie ||
                          (movie->totalLength >= 0 && movie->bytesLoaded >= movie->totalLength);
  const bool whole =
      !load.loadFailed() && (movie->contentKind == 0 || (movie->streamState == kStreamHealthy && movieWhole));
  load.streamDone(whole, uint32_t(playerOfLoader(this)->contentVersion()));
  return !running->host.codeImportRefused;
}

bool LoaderObject::endRefusedLoad(ScriptPlayer* movie) {
  if (!movie || movie->loaderRefusal == 0) return false;
  const int32_t error = movie->loaderRefusal;
  onLoadFailed(error);
  abandonMovie();
  return true;
}

void LoaderObject::abandonMovie() {
  closeStream();
  if (load_) load_->host.detach();
  load_ = nullptr;
  movie_ = nullptr;
}

namespace {

constexpr int32_t kDecodeOnLoad = 1;

// The Bitmap an image movie's first frame placed on its root; null when there is none or its image's header
// did not read.
BitmapObject* imageOfRoot(DisplayObject* root) {
  SObject* n = root ? root->node() : nullptr;
  for (SObject* child = n ? n->firstChild() : nullptr; child; child = child->nextSibling()) {
    auto* bitmap = dynamic_cast<BitmapObject*>(static_cast<korvex::ScriptObject*>(child->getScriptObject()));
    if (!bitmap) continue;
    // The Bitmap took a BitmapData sharing the image when it was made.
    BitmapDataObject* data = bitmap->bitmapData();
    if (!data || !data->bitmapCore() || !data->bitmapCore()->isValid()) return nullptr;
    return bitmap;
  }
  return nullptr;
}

// Whether the image's pixels decode (here, unless a decode already gave them).
bool imageDecodes(BitmapObject* image) {
  BitmapDataObject* data = image ? image->bitmapData() : nullptr;
  SBitmapCore* core = data ? data->bitmapCore() : nullptr;
  if (!core) return false;
  if (SharedBitmapImage* shared = core->sharedImage()) shared->ensureDecoded();
  return core->isValid();
}

// What the decode job tells the Loader; it holds the Loader and the image until the job is done with them.
class LoaderDecodeListener final : public ImageDecodeListener {
 public:
  LoaderDecodeListener(LoaderObject* loader, BitmapObject* image)
      : loader_(loader), image_(image), heldLoader_(loader), heldImage_(image) {}
  void imageDecodeDone() override { loader_->decodeFinished(image_); }

 private:
  LoaderObject* loader_;
  BitmapObject* image_;
  HeldObject heldLoader_;
  HeldObject heldImage_;
};

}  // namespace

void LoaderObject::movieContentReady(ScriptPlayer* movie, DisplayObject* root) {
  if (!movie || movie != movie_.get()) return;
  dropPendingDecode();
  DisplayObject* content = root;
  if (isImageContent(movie->contentKind)) {
    // An image's content is its Bitmap, shown in the image movie's root. With the "onLoad" policy its pixels
    // decode on the background worker first, the Loader decoding until then; else here. Pixels that do not
    // decode end the load as bytes of no known type.
    BitmapObject* image = imageOfRoot(root);
    if (image && imageDecodingPolicy == kDecodeOnLoad && startImageDecode(movie, image)) {
      loadState_ = LoadState::kDecoding;
      return;
    }
    if (!imageDecodes(image)) {
      refuseImage(root);
      return;
    }
    content = image;
  }
  attachContent(content);
  onInit();
}

void LoaderObject::attachContent(DisplayObject* content) {
  LoaderInfoObject* info = contentLoaderInfo();
  onContentReady(content);
  ScriptPlayer* movie = movie_.get();
  if (info && movie) {
    // The attach unloaded what was shown before (keeping the domain and parameters its load gave it); the
    // LoaderInfo describes the new movie again.
    info->setMovieHandle(movie->getHandle());
    info->content = content;
  }
}

void LoaderObject::refuseImage(DisplayObject* root) {
  if (root && root->node() && node() && root->node()->parent() == node())
    scripts_platform::natives::DisplayObjectContainer_removeChild(this, root);
  abandonMovie();
  onLoadFailed(kUnknownContent);
}

bool LoaderObject::startImageDecode(ScriptPlayer* movie, BitmapObject* image) {
  BitmapBits* bits = movieImageBits(image);
  if (!bits) return false;
  CorePlayer* player = playerOfLoader(this);
  ImageDecodeJob* job = ImageDecodeJob::start(player, bits, player, movie->jpegTables.get(),
                                              std::make_unique<LoaderDecodeListener>(this, image));
  if (!job) return false;
  pendingDecode_ = job->id;
  return true;
}

void LoaderObject::decodeFinished(DisplayObject* content) {
  pendingDecode_ = 0;
  auto* image = dynamic_cast<BitmapObject*>(content);
  if (!imageDecodes(image)) {
    SObject* parent = content && content->node() ? content->node()->parent() : nullptr;
    refuseImage(
        parent ? dynamic_cast<DisplayObject*>(static_cast<korvex::ScriptObject*>(parent->getScriptObject()))
               : nullptr);
    return;
  }
  pendingContent_ = content;
  run(LoadCallback::kDecodeFinished);
}

void LoaderObject::dropPendingDecode() {
  const int64_t id = pendingDecode_;
  pendingDecode_ = 0;
  if (ImageDecodeJob* job = ImageDecodeJob::find(id)) job->cancel();
  if (loadState_ == LoadState::kDecoding) loadState_ = LoadState::kIdle;
}

void LoaderObject::closeStream() {
  if (LoaderStreamClient* client = streamClient) client->close();
  streamClient = nullptr;
}

// ---- the stream client of a URL load

namespace {

constexpr uint32_t kLoadIntoSecurityDomain = 4;
constexpr int32_t kCannotLoadData = 2048;
constexpr int32_t kCannotSendData = 2049;
constexpr int32_t kCannotSendHeaders = 2170;

LoaderStreamClient* clientOfProvider(int64_t id) {
  auto* provider = dynamic_cast<URLStreamProvider*>(asyncRegistry().findById(id));
  return provider ? dynamic_cast<LoaderStreamClient*>(provider->callback) : nullptr;
}

}  // namespace

LoaderStreamClient::LoaderStreamClient(QZgc::GC* gc, LoaderObject* loader,
                                       std::shared_ptr<LoaderMovieLoad> load, SecurityContext* caller)
    : QZgc::GCRoot(gc, true), loader_(loader), load_(std::move(load)) {
  QZgc::incrementRC(reinterpret_cast<uintptr_t>(loader));
  caller_ = caller;
}

LoaderStreamClient::~LoaderStreamClient() {
  releaseLoader();
}

bool LoaderStreamClient::gcTrace(QZgc::GC* gc, size_t) {
  if (loader_) gc->markItem(loader_);
  caller_.trace(gc);
  return false;
}

bool LoaderStreamClient::cancelled() const {
  return !provider_ || released_ || !loader_ || provider_->cancelled.load();
}

void LoaderStreamClient::releaseLoader() {
  if (LoaderObject* l = loader_) {
    loader_ = nullptr;
    if (l->streamClient == this) l->streamClient = nullptr;
    QZgc::decrementRC(reinterpret_cast<uintptr_t>(l));
  }
}

void LoaderStreamClient::capture() {
  if (!loader_ || !provider_) return;
  const char* headers = provider_->responseHeaders ? provider_->responseHeaders->text() : nullptr;
  // A stream that never had a response (a local file, a refused connection) has no status to report.
  const int32_t status = provider_->status ? int32_t(provider_->status) : -1;
  loader_->captureStream(status, provider_->responseUrl(), headers ? headers : "");
}

void LoaderStreamClient::close() {
  capture();
  release();
}

void LoaderStreamClient::release() {
  releaseLoader();
  if (provider_ && !released_) {
    released_ = true;
    provider_->cancelAndRelease();
  }
}

void LoaderStreamClient::queueStart() {
  if (provider_) provider_->postMessage(new StreamStartMessage);
}

void LoaderStreamClient::destroy() {
  delete this;
}

void LoaderStreamClient::detach() {
  releaseLoader();
}

void LoaderStreamClient::checkPolicyThenStart() {
  if (cancelled()) return;
  const int64_t id = provider_->id;
  submitDataCheck(caller_.get(), provider_->url.url.c_str(), id, nullptr,
                  [id](SecurityCheckRequest*, bool allowed) {
                    LoaderStreamClient* client = clientOfProvider(id);
                    if (!client || client->cancelled()) return;
                    client->loader_->policyAllowed = allowed;
                    client->queueStart();
                  });
}

void LoaderStreamClient::start() {
  if (cancelled()) return;
  // A multipart body, custom headers, or a load into the caller's security domain wait for an access
  // check of the URL; the refusal names what was asked.
  const char* headerText = provider_->requestHeaders ? provider_->requestHeaders->c_str() : nullptr;
  const bool headers = HttpHeaders(headerText, 2).hasHeaders();
  const bool intoDomain = provider_->loadKind == kLoadIntoSecurityDomain;
  if (!headers && !intoDomain && !postsMultipart) {
    if (!provider_->start()) failed();
    return;
  }
  const int32_t refusal = postsMultipart ? kCannotSendData
                          : intoDomain   ? kCannotLoadData
                                         : kCannotSendHeaders;
  const int64_t id = provider_->id;
  submitDataCheck(caller_.get(), provider_->url.url.c_str(), id, headerText,
                  [id, refusal](SecurityCheckRequest*, bool allowed) {
                    if (LoaderStreamClient* client = clientOfProvider(id))
                      client->accessChecked(allowed, refusal);
                  });
}

void LoaderStreamClient::accessChecked(bool allowed, int32_t refusal) {
  if (cancelled()) return;
  if (allowed) {
    if (!provider_->start()) failed();
    return;
  }
  // Refused: nothing was sent; the Loader hears the refusal naming the requester and the URL.
  LoaderObject* loader = loader_;
  korvex::AvmCore* core = loader->core();
  SecurityContext* caller = caller_.get();
  korvex::String* requester = core->newStringUTF8Cstr(caller ? caller->getUrlText() : "");
  korvex::String* target = core->newStringUTF8Cstr(provider_->url.url.c_str());
  capture();
  loader->abandonMovie();
  loader->onSecurityError(refusal, requester, target);
}

void LoaderStreamClient::opened() {
  if (streamState_ != 0) return;
  streamState_ = 1;
  load_->load.responseStarted();
}

bool LoaderStreamClient::prepareStart() {
  // A local file is open once it could be read; a network stream once its response arrives.
  const int kind = provider_ ? provider_->url.kind : 0;
  if (!cancelled() && (kind == UrlResolution::kLocalFile || kind == UrlResolution::kApp)) opened();
  return true;
}

void LoaderStreamClient::responseStarted(int64_t length) {
  if (cancelled()) return;
  opened();
  if (cancelled()) return;
  CorePlayer* player = provider_->player.load();
  const int64_t limit = player ? player->limits().maxMovieBytes : int64_t{INT32_MAX};
  if (length > limit || length > int64_t{INT32_MAX}) {
    failed();
    return;
  }
  load_->load.setContentLength(int32_t(std::max<int64_t>(length, 0)));
}

bool LoaderStreamClient::finalUrl(const char* text) {
  if (cancelled() || !text) return true;
  // A movie load that a redirect sends to a script-like URL or above its root ends.
  ScriptPlayer* movie = loader_->movie();
  const std::string reported = reportedRedirectUrl(text, movie ? movie->url : std::string());
  if (isScriptLikeUrl(text) || hasParentDirectorySegment(reported) ||
      isSettingsManagerRedirectFor(text, caller_.get())) {
    failed();
    return false;
  }
  return true;
}

void LoaderStreamClient::dataReceived(const uint8_t* bytes, size_t length) {
  if (cancelled() || length == 0) return;
  // The feed's own reference: a handler may start another load or unload this one.
  std::shared_ptr<LoaderMovieLoad> running = load_;
  ScriptPlayer* movie = loader_->movie();
  CorePlayer* player = provider_->player.load();
  const int64_t limit = player ? player->limits().maxMovieBytes : int64_t{INT32_MAX};
  if (!movie || length > size_t{INT32_MAX} || running->load.totalReceived() + int64_t(length) > limit) {
    failed();
    return;
  }
  running->load.receiveData(bytes, int32_t(length));
  if (cancelled()) return;
  if (movie->loaderRefusal != 0) {
    capture();
    loader_->endRefusedLoad(movie);
    return;
  }
  if (running->load.loadFailed() || movie->streamState != kStreamHealthy) failed();
}

void LoaderStreamClient::completed() {
  if (cancelled()) return;
  ScriptPlayer* movie = loader_->movie();
  bool whole = false;
  if (movie) {
    load_->load.endOfContent();
    // Bytes of no known type end as such (2124); a movie cut short of its header's length never completed.
    const bool movieWhole = movie->contentKind != kContentMovie ||
                            (movie->totalLength >= 0 && movie->bytesLoaded >= movie->totalLength);
    whole = !load_->load.loadFailed() &&
            (movie->contentKind == 0 || (movie->streamState == kStreamHealthy && movieWhole));
  }
  end(whole);
}

void LoaderStreamClient::failed() {
  if (cancelled()) return;
  end(false);
}

void LoaderStreamClient::end(bool whole) {
  if (ending_) return;
  ending_ = true;
  streamState_ = 2;
  std::shared_ptr<LoaderMovieLoad> running = load_;
  CorePlayer* player = provider_->player.load();
  capture();
  if (loader_ && loader_->streamClient == this) loader_->streamClient = nullptr;
  if (player && !player->isClosing()) running->load.streamDone(whole, uint32_t(player->contentVersion()));
  release();
}

namespace {

// The Loader whose current load made the movie.
LoaderObject* loaderOfMovie(ScriptPlayer* movie) {
  SObject* holder = movie ? movie->loaderNode.get() : nullptr;
  auto* loader = holder ? dynamic_cast<LoaderObject*>(
                              asDisplayObject(static_cast<korvex::ScriptObject*>(holder->getScriptObject())))
                        : nullptr;
  return loader && loader->movie() == movie ? loader : nullptr;
}

}  // namespace

void DisplayHooks::movieContentReady(ScriptPlayer* movie, korvex::ScriptObject* root) {
  if (LoaderObject* loader = loaderOfMovie(movie)) loader->movieContentReady(movie, asDisplayObject(root));
}

korvex::ScriptObject* DisplayHandover::loaderInfoOfLoadedMovie(ScriptPlayer* movie) {
  LoaderObject* loader = loaderOfMovie(movie);
  return loader ? loader->contentLoaderInfo() : nullptr;
}

}  // namespace coreplayer
