// host::gamecenter::Service: the stand-in for the platform's game-center service. Its calls are those the
// game-center extension makes of the platform: the local player and its sign-in handler, player-record
// loads, leaderboard categories, score reports and loads, achievements and their images, modal views, the
// matchmaker and the match with its voice chats. Each call completes through its callback, on the service's
// schedule. Which service runs is chosen at start-up (`selectServiceFromSetting`); the default is the
// unavailable one, which answers as the platform does when the service cannot be reached.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/gamecenter/objects.h"

namespace host::gamecenter {

// The name of the authentication-change notification (host::ui::NotificationCenter).
inline constexpr const char* kAuthenticationDidChange = "GKPlayerAuthenticationDidChangeNotificationName";

enum PlayerScope : int32_t { kPlayerScopeGlobal = 0, kPlayerScopeFriends = 1 };
enum TimeScope : int32_t { kTimeScopeToday = 0, kTimeScopeWeek = 1, kTimeScopeAllTime = 2 };
enum PlayerState : int32_t {
  kPlayerStateUnknown = 0,
  kPlayerStateConnected = 1,
  kPlayerStateDisconnected = 2
};
inline constexpr int32_t kInviteeAccepted = 0;
inline constexpr int32_t kSendDataReliable = 0;

struct ScoreReport {
  int64_t value = 0;
  uint64_t context = 0;
  std::optional<std::string> category;
};

// A leaderboard query; unset fields keep the platform's defaults (global, all time, ranks 1-25).
struct LeaderboardRequest {
  std::optional<std::vector<std::string>> playerIDs;
  std::optional<std::pair<uint32_t, uint32_t>> range;  // start, length
  std::optional<int32_t> playerScope;
  std::optional<int32_t> timeScope;
  std::optional<std::string> category;
};

struct MatchRequest {
  uint32_t minPlayers = 2;
  uint32_t maxPlayers = 4;
  std::optional<std::vector<std::string>> playersToInvite;
  std::function<void(const std::string& player, int32_t response)> inviteeResponseHandler;
};

class Match;

// Callbacks of a match (set as its delegate).
class MatchDelegate {
 public:
  virtual ~MatchDelegate() = default;
  virtual void matchDidFail(Match* match, const Error& error) = 0;
  virtual void connectionWithPlayerFailed(Match* match, const std::string& player, const Error& error) = 0;
  virtual void playerDidChangeState(Match* match, const std::string& player, int32_t state) = 0;
  virtual void didReceiveData(Match* match, Data* data, const std::string& player) = 0;
};

class Match final : public Object {
 public:
  std::vector<std::string> playerIDs;
  uint32_t expectedPlayerCount = 0;
  MatchDelegate* delegate = nullptr;
  std::vector<Ref<VoiceChat>> voiceChats;
};

enum class ViewKind { kSignIn, kFriendRequest, kLeaderboard, kAchievements, kMatchmaker };

class ViewController;

// Callbacks of a presented view (the view controller's delegate).
class ViewDelegate {
 public:
  virtual ~ViewDelegate() = default;
  // The friend-request, leaderboard or achievements view was closed.
  virtual void viewDidFinish(ViewController* view) = 0;
  virtual void matchmakerWasCancelled(ViewController* view) = 0;
  virtual void matchmakerDidFail(ViewController* view, const Error& error) = 0;
  virtual void matchmakerDidFindMatch(ViewController* view, Match* match) = 0;
};

class ViewController final : public Object {
 public:
  explicit ViewController(ViewKind k) : kind(k) {}
  const ViewKind kind;
  std::optional<std::string> category;  // leaderboard view
  MatchRequest request;                 // matchmaker view with a request
  Ref<Invite> invite;                   // matchmaker view for an invitation
  ViewDelegate* delegate = nullptr;
};

using ErrorHandler = std::function<void(const Error* error)>;
using ArrayHandler = std::function<void(Array* result, const Error* error)>;

class Service {
 public:
  virtual ~Service() = default;

  // The local player (never null) and whether it is signed in.
  virtual Player* localPlayer() = 0;
  virtual bool localPlayerAuthenticated() = 0;
  // The sign-in handler (systems from 6.0): run with a sign-in view to present, an error, or neither.
  virtual void setAuthenticateHandler(
      std::function<void(ViewController* view, const Error* error)> handler) = 0;
  // The older sign-in call.
  virtual void authenticateWithCompletionHandler(ErrorHandler handler) = 0;

  // Array of Text (player ids).
  virtual void loadFriends(ArrayHandler handler) = 0;
  // Array of Player.
  virtual void loadPlayers(const std::vector<std::string>& ids, ArrayHandler handler) = 0;
  // Array of Text.
  virtual void loadCategories(ArrayHandler handler) = 0;
  virtual void reportScore(const ScoreReport& score, ErrorHandler handler) = 0;
  // Array of Score.
  virtual void loadScores(const LeaderboardRequest& request, ArrayHandler handler) = 0;
  // Array of Achievement.
  virtual void loadAchievements(ArrayHandler handler) = 0;
  virtual void reportAchievement(Achievement* achievement, ErrorHandler handler) = 0;
  virtual void resetAchievements(ErrorHandler handler) = 0;
  // Array of AchievementDescription.
  virtual void loadAchievementDescriptions(ArrayHandler handler) = 0;
  virtual void loadImage(AchievementDescription* description,
                         std::function<void(Image* image, const Error* error)> handler) = 0;

  // Modal views on the key window's root view controller.
  virtual void presentViewController(ViewController* view) = 0;
  virtual void dismissViewController() = 0;

  // The shared matchmaker.
  virtual void setInviteHandler(std::function<void(Invite* accepted, Array* playersToInvite)> handler) = 0;
  virtual void findMatch(const MatchRequest& request, std::function<void(Match*, const Error*)> handler) = 0;
  virtual void matchForInvite(Invite* invite, std::function<void(Match*, const Error*)> handler) = 0;
  virtual void finishMatchmaking(Match* match) = 0;

  // The match: data (an error answered, or none), disconnection and voice chats by name (null: none).
  virtual std::optional<Error> sendData(Match* match, Data* data, const std::vector<std::string>& players,
                                        int32_t mode) = 0;
  virtual std::optional<Error> sendDataToAllPlayers(Match* match, Data* data, int32_t mode) = 0;
  virtual void disconnect(Match* match) = 0;
  virtual VoiceChat* voiceChat(Match* match, const std::string& name) = 0;
  virtual void startVoiceChat(VoiceChat* chat) = 0;
  virtual void stopVoiceChat(VoiceChat* chat) = 0;
  virtual void setVoiceChatActive(VoiceChat* chat, bool active) = 0;
};

// The service in use (the unavailable one until another is installed).
Service& service();
// Installs a service (null: back to the unavailable one); the previous one is deleted.
void setService(std::unique_ptr<Service> service);
// Reads the host setting TARRO_GAMECENTER_SERVICE: "local" installs the local fake (scores in
// `storeDirectory`), anything else the unavailable service.
void selectServiceFromSetting(const std::string& storeDirectory);

// The system version compared with "6.0" numerically (the device profile's version): true when lower.
bool systemVersionBelow6();

}  // namespace host::gamecenter
