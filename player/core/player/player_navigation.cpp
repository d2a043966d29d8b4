#include "player/core/player/player_navigation.h"

#include "player/core/player/core_player.h"
#include "player/core/player/legacy_loads.h"
#include "player/core/player/load_movie.h"
#include "player/core/player/url_request.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

UrlAccessHost PlayerNavigation::accessHost() {
  UrlAccessHost host;
  host.networkingMode = player_->allowNetworkingMode();
  host.userInput = player_->userGesture;
  return host;
}

int32_t PlayerNavigation::contentVersion() {
  return player_->contentVersion();
}

bool PlayerNavigation::isNavigationAllowed(const std::string& url, const UrlSecurityContext* context,
                                           bool userStarted) {
  return player_->isNavigationAllowed(url, context, userStarted);
}

bool PlayerNavigation::userInputFlag() {
  return player_->userGesture;
}

// The request's own getURL flags: a load into a clip target names the clip, any other target a window.
void PlayerNavigation::performUrlRequest(URLRequest* request, bool, const UrlSecurityContext*) {
  getURL(*player_, *this, *request, request->requestFlags & (kGetUrlTargetIsString | kGetUrlNoWindow));
}

StreamLoader* PlayerNavigation::createLoader(const StreamLoadRequest& request) {
  // A target that loads for itself (a remoting batch's receiver) makes its own loader; the rest go through
  // the shell's load services.
  if (request.target.object) {
    if (StreamLoader* own = request.target.object->createLoader(*player_, request)) return own;
  }
  return player_->streamLoadServices ? player_->streamLoadServices->createLoader(request) : nullptr;
}

void PlayerNavigation::callOnData(UrlTargetObject* object) {
  if (!object) return;
  if (auto* target = dynamic_cast<LegacyLoadTarget*>(object))
    callLegacyMethod(player_, target->object(), "onData", kUndefinedValue);
  else
    object->refused();
}

bool PlayerNavigation::findTarget(const std::string& path, const UrlSecurityContext*,
                                  std::shared_ptr<UrlSecurityContext>* clipContext) {
  ScriptThread* clip = player_->clipOfTargetPath(path);
  if (!clip) return false;
  if (clipContext && clip->rootMovie) *clipContext = player_->movieUrlContext(clip->rootMovie);
  return true;
}

void PlayerNavigation::unloadClip(const std::string& path) {
  ScriptThread* clip = player_->clipOfTargetPath(path);
  if (!clip) return;
  ScriptPlayer* movie = clip->rootMovie;
  if (movie == clip && movie == player_->findLayer(movie->levelNumber)) {
    unloadLevel(movie->levelNumber);
    return;
  }
  SObject* parentNode = clip->displayNode ? clip->displayNode->parent() : nullptr;
  if (ScriptThread* parent = parentNode ? parentNode->timeline() : nullptr)
    ScriptThread::unloadChild(parent, clip, true, false);
}

bool PlayerNavigation::clipIsBeingLoaded(const std::string& path) {
  ScriptThread* clip = player_->clipOfTargetPath(path);
  ScriptPlayer* movie = clip ? clip->rootMovie.get() : nullptr;
  return movie == clip && clip->displayNode && (clip->displayNode->flags & SObject::kHostsLoadedMovie) &&
         !movie->loadedCompletely && !movie->loadFailed;
}

void PlayerNavigation::navigate(const std::string& url, const std::string& target, const URLRequest&) {
  player_->navigateToURL(url, std::string());
}

// While the player shuts down the queue is emptied without running.
void PlayerNetwork::processUrlRequests() {
  coreplayer::processUrlRequests(*player_, navigation_, player_->shuttingDown);
}

bool PlayerNetwork::queueUrlRequest(URLRequest* request) {
  if (player_->shuttingDown) return NetworkServices::queueUrlRequest(request);
  return coreplayer::queueUrlRequest(*player_, navigation_, request) == 1;
}

void PlayerNetwork::xmlSocketsIdle() {
  if (player_->xmlSocketConnects && !player_->xmlSocketConnects->empty()) player_->xmlSocketConnects->sweep();
}

void PlayerNetwork::pollTransport() {
  if (player_->netConnections) player_->netConnections->pollTransport();
}

bool PlayerNetwork::hasNetConnections() {
  return player_->netConnections && !player_->netConnections->empty();
}

void PlayerNetwork::serviceNetConnections() {
  if (player_->netConnections) player_->netConnections->service();
}

void PlayerNetwork::closeNetConnections() {
  if (player_->netConnections) player_->netConnections->closeAll();
}

void PlayerNetwork::processRemotingResponses() {
  if (player_->netConnections) player_->netConnections->flushRemoting();
}

bool NetworkServices::queueUrlRequest(URLRequest* request) {
  if (request) request->releaseListener();
  delete request;
  return false;
}

std::unique_ptr<NetworkServices> PlayerParts::network(CorePlayer* p) {
  return std::make_unique<PlayerNetwork>(p);
}

}  // namespace coreplayer
