// The platform controller of one controller context: it turns each request of the native functions into
// calls on the game-center service (platform/host/gamecenter) and reports every outcome as a status event
// with level "OK", parking result data first (event_data.h). Its delegate receives the service's view and
// match callbacks. The controller is reference counted: a completion keeps it alive until it has run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/gamecenter/service.h"
#include "platform/services/extensions/vre.h"

namespace host {
class AudioSession;
}

namespace gamecenter {

namespace gc = host::gamecenter;

inline constexpr const char* kLevel = "OK";

class gameCenterControllerDelegate final : public gc::ViewDelegate, public gc::MatchDelegate {
 public:
  explicit gameCenterControllerDelegate(VREContext context) : ctx(context) {}

  void dispatchStatusEventWithCode(const char* code, const char* level);
  void dispatchStatusEventWithCode(const char* code, const char* level, void* payload);

  // Views.
  void viewDidFinish(gc::ViewController* view) override;
  void matchmakerWasCancelled(gc::ViewController* view) override;
  void matchmakerDidFail(gc::ViewController* view, const gc::Error& error) override;
  void matchmakerDidFindMatch(gc::ViewController* view, gc::Match* match) override;
  // The match.
  void matchDidFail(gc::Match* match, const gc::Error& error) override;
  void connectionWithPlayerFailed(gc::Match* match, const std::string& player,
                                  const gc::Error& error) override;
  void playerDidChangeState(gc::Match* match, const std::string& player, int32_t state) override;
  void didReceiveData(gc::Match* match, gc::Data* data, const std::string& player) override;

  gc::Ref<gc::Match> currentMatch() const;
  // Makes the match current and sets this delegate as its delegate (null clears it).
  void setCurrentMatch(gc::Match* match);

  const VREContext ctx;

 private:
  mutable std::mutex lock_;
  gc::Ref<gc::Match> currentMatch_;
};

class gameCenterController final : public gc::Object {
 public:
  // initWithContext:
  static gameCenterController* initWithContext(VREContext context);

  void dispatchStatusEventWithCode(const char* code, const char* level);
  void dispatchStatusEventWithCode(const char* code, const char* level, void* payload);

  bool isSupported() const { return true; }
  void authenticate();
  void playerAuthenticationChanged();
  gc::Player* getLocalPlayer();
  void showFriendRequestView();
  void requestFriendList();
  void showLeaderboardViewForCategory(const std::optional<std::string>& category);
  void requestLeaderboardCategories();
  void submitScore(int32_t score, const std::optional<std::string>& category, int32_t context);
  void requestScores(uint32_t count, const std::optional<std::string>& category,
                     const std::string& playerScope, const std::string& timeScope,
                     const std::optional<std::vector<std::string>>& players);
  void showAchievementsView();
  void requestAchievements();
  void submitAchievement(const std::string& identifier, float percentComplete);
  void resetAchievements();

  // Matches, invitations and voice channels.
  void setupMatchInviteHandler();
  void showMatchmakerViewWithPlayers(const std::vector<std::string>& players, uint32_t minPlayers,
                                     uint32_t maxPlayers);
  void startMatchWithPlayers(const std::vector<std::string>& players, uint32_t minPlayers,
                             uint32_t maxPlayers);
  void acceptMatch(const std::string& timestamp, bool showMatchMakerView);
  bool getMatchExists() const;
  void requestMatchPlayers();
  void sendMatchData(gc::Data* data, const std::vector<std::string>& players);
  void endMatch();
  void startMatchVoiceChannel(const std::string& name);
  void stopMatchVoiceChannel(const std::string& name);
  void enableMicOnMatchVoiceChannel(const std::string& name);
  void disableMicOnMatchVoiceChannel(const std::string& name);

  // The invitations by timestamp text (getEventData stores them, acceptMatch reads them).
  void storeMatchInvite(const std::string& timestamp, gc::Invite* invite);
  gc::Ref<gc::Invite> matchInvite(const std::string& timestamp) const;
  size_t voiceChannelCount() const;
  gameCenterControllerDelegate* delegate() const { return gcControllerDelegate.get(); }

  const VREContext ctx;

 private:
  explicit gameCenterController(VREContext context);
  ~gameCenterController() override;
  void setVoiceChannelActive(const std::string& name, bool active);

  mutable std::mutex lock_;
  std::map<std::string, gc::Ref<gc::Invite>> matchInvites;
  std::map<std::string, gc::Ref<gc::VoiceChat>> voiceChannels;
  std::unique_ptr<gameCenterControllerDelegate> gcControllerDelegate;
  host::AudioSession* appAudioSession = nullptr;
};

// A retained result handed to the registry as a payload.
template <class T>
void* payloadOf(T* object) {
  object->retain();
  return static_cast<gc::Object*>(object);
}

}  // namespace gamecenter
