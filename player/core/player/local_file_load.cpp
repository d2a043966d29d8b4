#include "player/core/player/local_file_load.h"

#include <memory>
#include <vector>

#include "platform/host/files/file_manager.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/core_player.h"
#include "player/movie/stream/load_state.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

constexpr size_t kReadChunk = 64 * 1024;

class LocalFileLoader final : public StreamLoader, public NetworkASync {
 public:
  LocalFileLoader(CorePlayer* player, std::string url, std::string path, int32_t level)
      : NetworkASync(player), player_(player), url_(std::move(url)), path_(std::move(path)), level_(level) {}

  bool start() override;
  void cancel() override { cancelAndRelease(); }

  // Runs on the player thread, inside the player's entry.
  void deliver() {
    if (cancelled.load()) return;
    // Done: the registry may delete the request once the message has run.
    cancelAndRelease();
    ScriptPlayer* movie = player_->levelLoadTarget(level_);
    if (!movie || !player_->loadHost()) return;
    // The movie's security context is made from its URL when its header is read.
    movie->url = url_;
    MovieLoad load(movie, player_->loadHost());
    load.responseStarted();
    const bool read = feed(movie, load);
    // A file that ends before the movie its header announces never completes it.
    const bool complete = read && movie->streamState == kStreamHealthy && movie->totalLength >= 0 &&
                          movie->bytesLoaded >= movie->totalLength;
    load.streamDone(complete, static_cast<uint32_t>(player_->contentVersion()));
  }

 private:
  bool feed(ScriptPlayer* movie, MovieLoad& load) {
    host::CTFileManager* files = player_->fileManager();
    std::unique_ptr<host::IVexilFileReadOnly> file = files ? files->openForReading(path_) : nullptr;
    if (!file) return false;
    int64_t size = 0;
    if (!file->getSize(&size) || size > player_->limits().maxMovieBytes) return false;
    load.setContentLength(static_cast<int32_t>(size));
    std::vector<uint8_t> chunk(kReadChunk);
    int64_t total = 0;
    bool ok = true;
    while (ok) {
      size_t n = 0;
      if (!file->read(chunk.data(), chunk.size(), &n)) {
        ok = false;
        break;
      }
      if (n == 0) break;
      total += static_cast<int64_t>(n);
      // The file grew while it was read: it is not the file that was measured.
      if (total > size) {
        ok = false;
        break;
      }
      load.receiveData(chunk.data(), static_cast<int32_t>(n));
      ok = !load.loadFailed() && movie->streamState == kStreamHealthy && !player_->isAborting();
    }
    return ok && total == size;
  }

  CorePlayer* player_;
  std::string url_;
  std::string path_;
  int32_t level_;
};

class DeliverMessage final : public NetworkASyncMessageImpl {
 public:
  void handle(NetworkASync* request) override { static_cast<LocalFileLoader*>(request)->deliver(); }
};

bool LocalFileLoader::start() {
  postMessage(new DeliverMessage);
  return true;
}

}  // namespace

bool localFileOfUrl(const UrlResolution& url, const std::string& applicationRoot, std::string* path) {
  if (isFileUrl(url)) return fileUrlToPath(url.url.c_str(), path);
  if (url.kind == UrlResolution::kApp) return appUrlToFile(applicationRoot, url.url.c_str(), path);
  return false;
}

StreamLoader* LocalLoadServices::createLoader(const StreamLoadRequest& request) {
  std::string path;
  if (!request.target.isLevel() || !localFileOfUrl(request.url, player_->applicationRootPath, &path))
    return nullptr;
  return new LocalFileLoader(player_, request.url.url.c_str(), std::move(path), request.target.level);
}

int32_t LocalLoadServices::contentVersion() {
  return player_->contentVersion();
}

}  // namespace coreplayer
