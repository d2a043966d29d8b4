// The core player's side of movie admission (player/movie/stream/admission.h): what it knows of a movie
// loaded into a level, the script-VM switch of the movie, and the movie's security context, found or made
// in the security layer's table through the player's SecurityServices. A movie whose context is marked as
// script-VM content runs its script blocks. A movie a Loader made (the display natives') is admitted as the
// Loader's child, with the Loader's context and domain mode; bytes run in the Loader's own context.
#include "net/url/url_resolution.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_parts.h"
#include "player/movie/stream/admission.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

class CoreAdmissionHost final : public AdmissionHost {
 public:
  CoreAdmissionHost(CorePlayer& player, SecurityServices* security) : player_(player), security_(security) {}

  AdmissionFacts facts(ScriptPlayer* movie) override {
    AdmissionFacts f;
    f.level = movie->levelNumber;
    f.mainMovie = movie == player_.rootMovie();
    UrlResolution url;
    url.set(movie->url.c_str(), nullptr, false);
    f.localFile = url.kind == UrlResolution::kLocalFile;
    f.treeRootActionScript3 = movie->actionScript3;
    f.topLevelPlayer = true;
    f.requestFlag08 = (movie->requestFlags & 0x08) != 0;
    f.legacyLoadingPolicy = player_.globals->host().admin().avm1Loading;
    f.disableLegacyLoading = player_.disableLegacyLoading;
    if (movie->loadedByLoader) {
      f.hasLoader = true;
      f.loadedAsChild = true;
      f.hasApplicationDomain = true;
      f.securityDomainMode = movie->loaderDomainMode;
      f.loaderRepeatedLoad = movie->loaderReloadedSwf;
      f.loaderContext = security_ ? security_->contextOf(movie->loaderContext.get()) : nullptr;
    }
    return f;
  }
  SecurityContext* createDynamicContext(SecurityContext* base, ScriptPlayer*) override { return base; }
  // A Loader's movie refused: the Loader reports the error and closes its stream; nothing more of the
  // movie is read.
  void dispatchIOError(ScriptPlayer* movie, int32_t error) override {
    if (movie->loadedByLoader) movie->loaderRefusal = error;
  }
  // Legacy content refused (2111): the Loader reports it as it reports a refused reload.
  void loaderError(ScriptPlayer* movie, int32_t error, const std::string&, const std::string&) override {
    if (movie->loadedByLoader) movie->loaderRefusal = error;
  }
  void closeLoader(ScriptPlayer* movie) override {
    if (movie->loadedByLoader) movie->streamState = kStreamRefused;
  }
  void setTreeActionScript3(ScriptPlayer* movie) override { movie->actionScript3 = true; }

  SecurityContext* findOrCreateContext(ScriptPlayer* movie, int32_t localChoice, bool) override {
    return security_ ? security_->findOrCreateMovieContext(movie, localChoice, movie->actionScript3)
                     : nullptr;
  }
  int32_t contextVersion(SecurityContext* context) override {
    return security_ ? security_->contextVersion(context) : 0;
  }
  bool sameDomain(SecurityContext* a, SecurityContext* b, int kind) override {
    return security_ ? security_->sameDomain(a, b, kind) : a == b;
  }
  int32_t sandboxType(SecurityContext* context) override {
    return security_ ? security_->sandboxType(context) : 0;
  }
  bool isApplicationOrTrusted(SecurityContext* context) override {
    const int32_t type = sandboxType(context);
    return type == 3 || type == 5;
  }
  void storeContext(ScriptPlayer* movie, SecurityContext* context) override {
    if (!security_) return;
    movie->securityContext = security_->objectOf(context);
    movie->securityContextAS3 = security_->isScriptVmContext(context);
  }

 private:
  CorePlayer& player_;
  SecurityServices* security_;
};

}  // namespace

bool CorePlayer::admitMovie(ScriptPlayer* movie) {
  if (!movie) return true;
  CoreAdmissionHost host(*this, security_.get());
  return coreplayer::admitMovie(movie, host).proceed;
}

}  // namespace coreplayer
