// The core player's side of imports: the auxiliary players (the layer list) found by URL and by layer, and
// the cross-domain check of an import. The check is a request of the player's asynchronous queue: it is
// answered when the player next delivers its messages, never inside the tag that asked. Movies of one
// security domain may share characters; across domains a cross-domain policy file would have to allow it,
// and without the network layer that fetches policies the import is refused and reported as a security
// error. A request the queue drops (its player closes) leaves the importer unmarked, so no movie stays
// flagged as checking. An exporter that is not loaded yet becomes a new auxiliary player that the load road
// fills (local files and application files only, until the network layer exists); once it has loaded
// completely it runs its definitions and the importer binds on its next tag.
#include <climits>
#include <optional>
#include <utility>

#include "player/core/player/async_messages.h"
#include "player/core/player/core_player.h"
#include "player/core/player/legacy_security_context.h"
#include "player/core/player/load_movie.h"
#include "player/core/player/local_file_load.h"
#include "player/core/player/movie_url_context.h"
#include "player/core/player/url_access.h"
#include "player/core/util/c_string.h"
#include "player/movie/timeline/asset_import.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

// The load flags of an exporter's load.
constexpr uint32_t kImportLoadFlags = 0x100;

class ImportCheckRequest final : public NetworkASync {
 public:
  ImportCheckRequest(CorePlayer* player, ImportCheck* check) : NetworkASync(player), check_(check) {}
  ~ImportCheckRequest() override { ImportCheck::cancel(std::exchange(check_, nullptr)); }
  void onCancel() override { ImportCheck::cancel(std::exchange(check_, nullptr)); }

  // Runs on the player thread, inside the player's entry.
  void decide(CorePlayer* player) {
    ImportCheck* check = std::exchange(check_, nullptr);
    if (!check) return;
    // Done: the registry may delete the request once the message has run.
    cancelAndRelease();
    ScriptPlayer* importer = check->importer->movie;
    ScriptPlayer* exporter = check->exporter->movie;
    const bool allowed =
        importer && exporter && player->sameMovieDomain(importer, exporter, check->exactDomains);
    if (!allowed && importer && exporter) player->reportSecurityError(importer->url, exporter->url);
    ImportCheck::complete(check, allowed);
  }

 private:
  ImportCheck* check_;
};

class ImportCheckMessage final : public NetworkASyncMessageImpl {
 public:
  explicit ImportCheckMessage(CorePlayer* player) : player_(player) {}
  void handle(NetworkASync* request) override { static_cast<ImportCheckRequest*>(request)->decide(player_); }

 private:
  CorePlayer* player_;
};

}  // namespace

ScriptPlayer* CorePlayer::findAuxiliaryPlayerByUrl(ScriptPlayer* contextOf, const std::string& url) {
  const UrlResolution resolved = resolveRequestUrl(url, contextOf ? contextOf->url : std::string());
  const std::string wanted = isUsableUrl(resolved) ? std::string(resolved.url.c_str()) : url;
  for (ScriptPlayer* movie = layerMovies; movie; movie = movie->nextLevel.get()) {
    if (equalsNoCase(movie->url.c_str(), wanted.c_str())) return movie;
  }
  return nullptr;
}

ScriptPlayer* CorePlayer::findAuxiliaryPlayerByLayer(int32_t layer) {
  for (ScriptPlayer* movie = layerMovies; movie; movie = movie->nextLevel.get()) {
    if (movie->levelNumber == layer) return movie;
  }
  return nullptr;
}

int32_t CorePlayer::loadImportMovie(const std::string& url, const std::string& baseUrl,
                                    ScriptPlayer* contextOf, ScriptPlayer* requester) {
  // The layers above the open levels are spent.
  if (nextAuxiliaryLayer == INT32_MAX) return -1;
  // The importing movie's own context, or the classification of another base URL.
  const bool ownBase = contextOf && (baseUrl.empty() || baseUrl == contextOf->url);
  const std::shared_ptr<UrlSecurityContext> context =
      ownBase ? movieUrlContext(contextOf) : movieUrlContext(nullptr, &baseUrl);
  const UrlResolution resolved = resolveRequestUrl(url, context->rootUrl());
  if (!isUsableUrl(resolved)) return -1;
  const int32_t layer = nextAuxiliaryLayer;
  LoadTarget target;  // "_level" and the layer
  target.level = layer;
  LocalLoadServices services(this);
  if (!loadFile(*this, services, url, target, std::nullopt, kImportLoadFlags, std::string(), nullptr,
                context.get()))
    return -1;
  // The load delivers later, on the player's queue: the movie it targets is in place by then.
  nextAuxiliaryLayer++;
  createAuxiliaryPlayer(layer, resolved.url.c_str(), kImportLoadFlags)->playToEndOnCompletion = true;
  return layer;
}

ScriptPlayer* CorePlayer::createAuxiliaryPlayer(int32_t layer, const std::string& url,
                                                uint32_t requestFlags) {
  ScriptPlayer* movie = ScriptPlayer::create(gc, this);
  movie->url = url.c_str();
  movie->levelNumber = layer;
  movie->auxiliaryPlayer = true;
  movie->requestFlags = requestFlags;
  movie->nextLevel = layerMovies;
  layerMovies = movie;
  return movie;
}

void CorePlayer::removeAuxiliaryPlayer(int32_t layer) {
  ScriptPlayer* previous = nullptr;
  for (ScriptPlayer* movie = layerMovies; movie; previous = movie, movie = movie->nextLevel.get()) {
    if (movie->levelNumber != layer) continue;
    if (previous)
      previous->nextLevel = movie->nextLevel.get();
    else
      layerMovies = movie->nextLevel.get();
    movie->nextLevel = nullptr;
    globals->parts().unloadMovie(movie);
    return;
  }
}

void CorePlayer::queueImportCheck(ImportCheck* check) {
  if (!check) return;
  auto* request = new ImportCheckRequest(this, check);
  request->postMessage(new ImportCheckMessage(this));
}

}  // namespace coreplayer
