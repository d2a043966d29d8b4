// The join of a Loader and the movie loader: the movie a load makes, the feed of a byte load, and the
// movie loader's reports turned into the Loader's callbacks.
#include "natives/display/loader_movie.h"

#include <algorithm>

#include "natives/display/display_bridge.h"
#include "natives/display/display_handover.h"
#include "natives/display/loader_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "player/movie/node/sobject.h"
#include "player/movie/stream/load_state.h"
#include "player/movie/timeline/array_list.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

// No start-up variables: the movie of a Loader runs its first frame as soon as it can, like an import.
constexpr uint32_t kLoaderMovieFlags = 0x08;
constexpr int32_t kCodeImportRefused = 3226;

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

int32_t LoaderLoadHost::seekFrame(ScriptPlayer* movie, int32_t frame) {
  if (firstFrameRun_) return 0;
  const int32_t result = LoadHost::seekFrame(movie, frame);
  if (result == 0) firstFrameRun_ = true;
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
  CorePlayer* player = playerOfLoader(this);
  MovieLoad& load = running->load;
  load.responseStarted();
  load.setContentLength(int32_t(std::min<uint32_t>(length, INT32_MAX)));
  if (running->host.codeImportRefused) return false;
  load.receiveData(bytes, int32_t(std::min<uint32_t>(length, INT32_MAX)));
  if (running->host.codeImportRefused) return false;
  load.endOfContent();
  // Every byte arrived: bytes of no known type end as such (2124); a movie whose header announces more
  // than it got never completed.
  const bool movieWhole = movie->contentKind != kContentMovie ||
                          (movie->totalLength >= 0 && movie->bytesLoaded >= movie->totalLength);
  const bool whole =
      !load.loadFailed() && (movie->contentKind == 0 || (movie->streamState == kStreamHealthy && movieWhole));
  load.streamDone(whole, uint32_t(player->contentVersion()));
  return !running->host.codeImportRefused;
}

void LoaderObject::abandonMovie() {
  if (load_) load_->host.detach();
  load_ = nullptr;
  movie_ = nullptr;
}

void LoaderObject::movieContentReady(ScriptPlayer* movie, DisplayObject* root) {
  if (!movie || movie != movie_.get()) return;
  onContentReady(root);
  if (LoaderInfoObject* info = contentLoaderInfo()) {
    // The attach unloaded what was shown before; the LoaderInfo describes the new movie again.
    info->setMovieHandle(movie->getHandle());
    info->content = root;
  }
  onInit();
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
