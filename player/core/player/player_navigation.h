// The player's own URL request queue: requests queued during a frame (a text field's link, a legacy load)
// run after the frame's scripts through the URL checks and getURL's navigation, which opens a window through
// the player only when the movie may navigate there. Loads get their loader from the shell's load services.
#pragma once

#include <string>

#include "player/core/player/navigation.h"
#include "player/core/player/player_parts.h"

namespace coreplayer {

class CorePlayer;

class PlayerNavigation : public NavigationServices {
 public:
  explicit PlayerNavigation(CorePlayer* player) : player_(player) {}
  UrlAccessHost accessHost() override;
  int32_t contentVersion() override;
  bool isNavigationAllowed(const std::string& url, const UrlSecurityContext* context,
                           bool userStarted) override;
  bool userInputFlag() override;
  void performUrlRequest(URLRequest* request, bool fixedTarget, const UrlSecurityContext* context) override;
  void navigate(const std::string& url, const std::string& target, const URLRequest& request) override;
  // A load into an object target that loads for itself (a remoting receiver) is made by the target; the rest
  // by the shell's load services (`CorePlayer::streamLoadServices`), none without them.
  StreamLoader* createLoader(const StreamLoadRequest& request) override;
  // A refused request: a LoadVars or XML object's onData hears undefined, another target is told it was
  // refused.
  void callOnData(UrlTargetObject* object) override;
  // Loads into a clip path: the clip the path names from the root movie (with its movie's context), its
  // reset before a load (a level's root clip is the level's to unload), and whether a movie load already runs
  // into it.
  bool findTarget(const std::string& path, const UrlSecurityContext* context,
                  std::shared_ptr<UrlSecurityContext>* clipContext) override;
  void unloadClip(const std::string& path) override;
  bool clipIsBeingLoaded(const std::string& path) override;

 private:
  CorePlayer* player_;
};

// The network part of a player without a network layer of its own: its URL request queue.
class PlayerNetwork : public NetworkServices {
 public:
  explicit PlayerNetwork(CorePlayer* player) : player_(player), navigation_(player) {}
  void processUrlRequests() override;
  bool queueUrlRequest(URLRequest* request) override;
  // The legacy XML sockets' connects past their deadlines.
  void xmlSocketsIdle() override;
  // The NetConnection work, forwarded to the player's connection layer when there is one.
  void pollTransport() override;
  bool hasNetConnections() override;
  void serviceNetConnections() override;
  void closeNetConnections() override;
  // The remoting connections post the frame's calls.
  void processRemotingResponses() override;

 private:
  CorePlayer* player_;
  PlayerNavigation navigation_;
};

}  // namespace coreplayer
