#include "platform/ios/app/app_file_loader.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/loader/url_stream_client.h"
#include "platform/host/log.h"
#include "platform/host/runloop/run_loop.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/core_player.h"
#include "player/core/player/legacy_loads.h"
#include "player/core/player/url_access.h"
#include "player/movie/stream/load_state.h"
#include "player/movie/timeline/script_player.h"

namespace ios {

namespace {

std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool isInside(const std::string& root, const std::string& path) {
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          (root.back() == '/' || path[root.size()] == '/'));
}

class AppFileStream;

// A request of the player for as long as its load runs: when the player closes first, its teardown cancels
// the request while the player's collector still runs, and the load lets go of what it holds there.
class AppLoadHold final : public coreplayer::NetworkASync {
 public:
  AppLoadHold(coreplayer::CorePlayer* player, AppFileStream* stream)
      : coreplayer::NetworkASync(player), stream(stream) {}
  void onCancel() override;
  AppFileStream* stream;
};

// One load: the file is opened at start, then each turn delivers one chunk; the last turn ends the stream
// and frees the loader. A load for a data object feeds a movie of its own, and its end hands the text (or,
// when the file could not be read, nothing) to the object's onData; a file that cannot be read still ends
// that load on the first turn, so the object hears of it. A movie-clip loader's record hears the load's
// events as over the URL stream (the status is 0) and is the loader's until the load ends. A player that
// closes during the load takes back the data movie and the record; the next turn only frees the loader.
class AppFileStream final : public coreplayer::StreamLoader {
 public:
  AppFileStream(coreplayer::CorePlayer* player, const coreplayer::StreamLoadRequest& request,
                std::string file, host::RunLoop* loop, AppFileLoadServices::Completion completion)
      : player_(player),
        url_(request.url.url.c_str()),
        file_(std::move(file)),
        level_(request.target.level),
        path_(request.target.path),
        loop_(loop),
        completion_(std::move(completion)) {
    if (request.target.object)
      dataMovie_ = std::make_unique<coreplayer::DataLoadMovie>(player, request.target.object, url_);
    if (request.listener) {
      record_ = dynamic_cast<coreplayer::LoadListenerRecord*>(request.listener);
      if (!record_) request.listener->release();
    }
  }
  ~AppFileStream() override {
    if (hold_) {
      hold_->stream = nullptr;
      hold_->cancelAndRelease();
    }
    playerClosing();
  }

  // What the load holds in the player's collector goes (the request registry deletes the hold).
  void playerClosing() {
    hold_ = nullptr;
    if (record_) record_->release();
    record_ = nullptr;
    dataMovie_.reset();
    load_.reset();
    coreplayer::ScriptPlayerHandle::release(clipMovie_);
    clipMovie_ = nullptr;
  }

  bool start() override {
    if (!file_.empty()) stream_.reset(std::fopen(file_.c_str(), "rb"));
    struct stat st {};
    const bool readable = stream_ && ::fstat(::fileno(stream_.get()), &st) == 0 && S_ISREG(st.st_mode) &&
                          st.st_size <= player_->limits().maxMovieBytes && st.st_size <= INT32_MAX;
    if (!readable) {
      stream_.reset();
      if (!dataMovie_) return false;
    }
    size_ = readable ? st.st_size : 0;
    started_ = true;
    schedule();
    return true;
  }
  // Before start (the only time the load road cancels a loader it made) the loader is freed at once;
  // afterwards the next turn ends the load.
  void cancel() override {
    if (!started_) {
      delete this;
      return;
    }
    cancelled_ = true;
  }

 private:
  void schedule() {
    loop_->post([this] { turn(); });
  }

  void turn() {
    if (cancelled_ || !coreplayer::PlatformGlobals::isLivePlayer(player_)) {
      delete this;
      return;
    }
    bool done = true;
    bool complete = false;
    player_->enter([&] { done = step(&complete); });
    if (!done && coreplayer::PlatformGlobals::isLivePlayer(player_)) {
      schedule();
      return;
    }
    // An entry that did not run (an abort) ends the load unfinished; a player that the entry closed hears
    // nothing more.
    if (done && load_ && completion_ && level_ == 0 && coreplayer::PlatformGlobals::isLivePlayer(player_))
      completion_(complete);
    delete this;
  }

  // One turn inside the player's entry; true when the load has ended (*complete tells how).
  // The movie the load feeds: the data movie, the one that took a clip path's place, or the level's.
  coreplayer::ScriptPlayer* target() {
    if (dataMovie_) return dataMovie_->movie();
    if (path_) {
      // Made when the load begins, never again during it.
      if (!clipMovie_ && !load_)
        if (coreplayer::ScriptPlayer* movie = player_->movieLoadTarget(level_, path_))
          clipMovie_ = movie->getHandle()->retain();
      coreplayer::ScriptPlayer* movie = clipMovie_ ? clipMovie_->movie : nullptr;
      return player_->movieLoadTargetInPlace(movie, level_, path_) ? movie : nullptr;
    }
    coreplayer::ScriptPlayer* movie = player_->findAuxiliaryPlayerByLayer(level_);
    if (!movie) movie = player_->findLayer(level_);
    // A level without a movie gets one when its load begins, never again during it.
    if (!movie && !load_) movie = player_->levelLoadTarget(level_);
    return movie;
  }

  bool step(bool* complete) {
    coreplayer::ScriptPlayer* movie = target();
    if (!movie || !player_->loadHost()) return finish(movie, false, complete);
    if (!load_) {
      // The movie's security context is made from its URL when its header is read: an app:/ movie is
      // application content.
      movie->url = url_;
      load_ = std::make_unique<coreplayer::MovieLoad>(
          movie, player_->loadHost(),
          dataMovie_ ? coreplayer::LegacyTarget::kObject : coreplayer::LegacyTarget::kNone);
      if (dataMovie_) dataMovie_->begin();
      load_->responseStarted();
      load_->setContentLength(static_cast<int32_t>(size_));
      if (!stream_) return finish(movie, false, complete);
      fireRecord(movie, coreplayer::LoaderEvent::kStart);
    }
    std::vector<uint8_t> chunk(kAppFileChunkBytes);
    const size_t n = std::fread(chunk.data(), 1, chunk.size(), stream_.get());
    if (std::ferror(stream_.get())) return finish(movie, false, complete);
    read_ += static_cast<int64_t>(n);
    // The file grew while it was read: it is not the file that was measured.
    if (read_ > size_) return finish(movie, false, complete);
    if (n > 0) load_->receiveData(chunk.data(), static_cast<int32_t>(n));
    if (load_->loadFailed() || movie->streamState != coreplayer::kStreamHealthy || player_->isAborting())
      return finish(movie, false, complete);
    if (n > 0) fireRecord(movie, coreplayer::LoaderEvent::kProgress);
    if (n == chunk.size() && read_ < size_) return false;
    load_->endOfContent();
    // The whole file was read, and it was the whole content.
    const bool whole = read_ == size_ && load_->arrivedWhole();
    return finish(movie, whole, complete);
  }

  bool finish(coreplayer::ScriptPlayer* movie, bool whole, bool* complete) {
    if (load_) load_->streamDone(whole, static_cast<uint32_t>(player_->contentVersion()));
    coreplayer::LoadListenerRecord* record = record_;
    record_ = nullptr;
    coreplayer::endLoadListenerRecord(player_, record, movie, whole, 0);
    *complete = whole;
    return true;
  }

  void fireRecord(coreplayer::ScriptPlayer* movie, coreplayer::LoaderEvent event) {
    if (record_) coreplayer::fireLoaderEvent(player_, record_, movie, event, 0);
  }

  coreplayer::CorePlayer* player_;
  std::string url_;  // the request URL, the movie's own
  std::string file_;
  int32_t level_;
  std::optional<std::string> path_;
  // The movie that took the clip path's place, held while the load runs.
  coreplayer::ScriptPlayerHandle* clipMovie_ = nullptr;
  host::RunLoop* loop_;
  AppFileLoadServices::Completion completion_;
  std::unique_ptr<FILE, int (*)(FILE*)> stream_{nullptr, std::fclose};
  std::unique_ptr<coreplayer::MovieLoad> load_;
  std::unique_ptr<coreplayer::DataLoadMovie> dataMovie_;
  // The movie-clip loader's record of the load, owned until the load ends.
  coreplayer::LoadListenerRecord* record_ = nullptr;
  int64_t size_ = 0;
  int64_t read_ = 0;
  bool started_ = false;
  bool cancelled_ = false;
  AppLoadHold* hold_ = new AppLoadHold(player_, this);
};

void AppLoadHold::onCancel() {
  if (stream) stream->playerClosing();
  stream = nullptr;
}

}  // namespace

bool appFileOfUrl(const std::string& bundleRoot, const std::string& url, std::string* file) {
  std::string lexical;
  if (!coreplayer::appUrlToFile(bundleRoot, url.c_str(), &lexical)) return false;
  const std::string root = realPath(bundleRoot);
  const std::string real = realPath(lexical);
  if (root.empty() || real.empty() || !isInside(root, real)) return false;
  *file = real;
  return true;
}

bool staysInsideRoot(const std::string& root, const std::string& lexical) {
  const std::string realRoot = realPath(root);
  if (realRoot.empty()) return true;
  std::string existing = lexical;
  std::string real = realPath(existing);
  while (real.empty()) {
    // An entry that is there but does not resolve is a dangling link: whatever it names is outside.
    struct stat entry;
    if (::lstat(existing.c_str(), &entry) == 0) return false;
    const size_t slash = existing.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return false;
    existing.resize(slash);
    real = realPath(existing);
  }
  return isInside(realRoot, real);
}

AppFileLoadServices::AppFileLoadServices(coreplayer::CorePlayer* player, std::string bundleRoot,
                                         host::RunLoop* loop, Completion completion)
    : player_(player), bundleRoot_(std::move(bundleRoot)), loop_(loop), completion_(std::move(completion)) {}

coreplayer::StreamLoader* AppFileLoadServices::createLoader(const coreplayer::StreamLoadRequest& request) {
  // http and https loads go over the platform's URL stream.
  if (request.url.kind == coreplayer::UrlResolution::kHttp)
    return coreplayer::createUrlStreamLoader(player_, request, completion_);
  const bool data = request.target.object != nullptr;
  if (request.url.kind != coreplayer::UrlResolution::kApp ||
      (!request.target.isLevel() && !request.target.path && !data))
    return nullptr;
  std::string file;
  if (!appFileOfUrl(bundleRoot_, request.url.url.c_str(), &file)) {
    host::logf(1, "app: load refused (not a file of the bundle): %s\n", request.url.url.c_str());
    // A data object hears of the refusal through its onData; no file is read.
    if (!data) return nullptr;
    file.clear();
  }
  return new AppFileStream(player_, request, std::move(file), loop_, completion_);
}

int32_t AppFileLoadServices::contentVersion() {
  return player_->contentVersion();
}

}  // namespace ios
