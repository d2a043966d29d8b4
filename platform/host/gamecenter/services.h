// The two services the program can run: UnavailableService, which answers every call as the platform does
// when its game-center service cannot be reached, and LocalFakeService, a local player and a score store in
// a small file, for tests and the acceptance run. Both complete on later turns of the run loop of the
// thread that made them (the main loop), so runs on the virtual clock stay deterministic.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/gamecenter/service.h"

namespace host {
class RunLoop;
}

namespace host::gamecenter {

// Error codes of the stand-ins.
inline constexpr int32_t kErrorNotAuthenticated = 6;
inline constexpr int32_t kErrorUnavailable = 3;
inline constexpr int32_t kErrorCommunications = 3;
inline constexpr int32_t kErrorMatchRequestInvalid = 13;

// What both services share: the loop they complete on, a token that keeps their tasks from running once
// the service is gone, and no matches: matchmaking fails on a later turn, sending fails, there are no
// voice chats.
class ScheduledService : public Service {
 public:
  ScheduledService();
  ~ScheduledService() override;

  void dismissViewController() override {}
  void setInviteHandler(std::function<void(Invite*, Array*)>) override {}
  void findMatch(const MatchRequest& request, std::function<void(Match*, const Error*)> handler) override;
  void matchForInvite(Invite* invite, std::function<void(Match*, const Error*)> handler) override;
  void finishMatchmaking(Match*) override {}
  std::optional<Error> sendData(Match*, Data*, const std::vector<std::string>&, int32_t) override;
  std::optional<Error> sendDataToAllPlayers(Match*, Data*, int32_t) override;
  void disconnect(Match*) override {}
  VoiceChat* voiceChat(Match*, const std::string&) override { return nullptr; }
  void startVoiceChat(VoiceChat*) override {}
  void stopVoiceChat(VoiceChat*) override {}
  void setVoiceChatActive(VoiceChat*, bool) override {}

 protected:
  // Runs task on a later turn (delay 0) or after delayNanos of clock time, unless the service is gone.
  void later(std::function<void()> task, int64_t delayNanos = 0);
  // Presents a view that closes after delayNanos (a matchmaker view fails).
  void closeViewLater(ViewController* view, int64_t delayNanos);

 private:
  RunLoop* loop_;
  std::shared_ptr<bool> alive_;
};

class UnavailableService final : public ScheduledService {
 public:
  UnavailableService();
  Player* localPlayer() override { return player_.get(); }
  bool localPlayerAuthenticated() override { return false; }
  void setAuthenticateHandler(std::function<void(ViewController*, const Error*)> handler) override;
  void authenticateWithCompletionHandler(ErrorHandler handler) override;
  void loadFriends(ArrayHandler handler) override;
  void loadPlayers(const std::vector<std::string>& ids, ArrayHandler handler) override;
  void loadCategories(ArrayHandler handler) override;
  void reportScore(const ScoreReport& score, ErrorHandler handler) override;
  void loadScores(const LeaderboardRequest& request, ArrayHandler handler) override;
  void loadAchievements(ArrayHandler handler) override;
  void reportAchievement(Achievement* achievement, ErrorHandler handler) override;
  void resetAchievements(ErrorHandler handler) override;
  void loadAchievementDescriptions(ArrayHandler handler) override;
  void loadImage(AchievementDescription* description,
                 std::function<void(Image*, const Error*)> handler) override;
  void presentViewController(ViewController* view) override;

 private:
  Ref<Player> player_;
};

// One line of the local score store.
struct StoredScore {
  std::string category;
  std::string playerID;
  int64_t value = 0;
  uint64_t context = 0;
  int64_t dateMillis = 0;
};
// The store's text, one score a line: category, player id, value, context and date in milliseconds,
// separated by tabs. False (and nothing in out) when a line is damaged.
bool parseScoreStore(std::string_view text, std::vector<StoredScore>* out);
std::string formatScoreStore(const std::vector<StoredScore>& scores);

class LocalFakeService final : public ScheduledService {
 public:
  static constexpr const char* kPlayerID = "G:1000001";
  static constexpr const char* kAlias = "Local Player";
  static constexpr const char* kStoreFileName = "gamecenter_scores.txt";
  static constexpr int64_t kDefaultSignInDelayNanos = 500000000;
  static constexpr int64_t kViewCloseDelayNanos = 1000000000;

  // Scores are kept in storeDirectory/kStoreFileName; a damaged store reads as empty (one log line).
  explicit LocalFakeService(std::string storeDirectory, int64_t signInDelayNanos = kDefaultSignInDelayNanos);

  const std::string& storePath() const { return storePath_; }
  const std::vector<StoredScore>& scores() const { return scores_; }

  Player* localPlayer() override { return player_.get(); }
  bool localPlayerAuthenticated() override { return authenticated_; }
  void setAuthenticateHandler(std::function<void(ViewController*, const Error*)> handler) override;
  void authenticateWithCompletionHandler(ErrorHandler handler) override;
  void loadFriends(ArrayHandler handler) override;
  void loadPlayers(const std::vector<std::string>& ids, ArrayHandler handler) override;
  void loadCategories(ArrayHandler handler) override;
  void reportScore(const ScoreReport& score, ErrorHandler handler) override;
  void loadScores(const LeaderboardRequest& request, ArrayHandler handler) override;
  void loadAchievements(ArrayHandler handler) override;
  void reportAchievement(Achievement* achievement, ErrorHandler handler) override;
  void resetAchievements(ErrorHandler handler) override;
  void loadAchievementDescriptions(ArrayHandler handler) override;
  void loadImage(AchievementDescription* description,
                 std::function<void(Image*, const Error*)> handler) override;
  void presentViewController(ViewController* view) override;

 private:
  Ref<Player> playerFor(const std::string& id);
  bool writeStore() const;

  std::string storePath_;
  int64_t signInDelayNanos_;
  Ref<Player> player_;
  bool authenticated_ = false;
  std::vector<StoredScore> scores_;
  std::vector<std::pair<std::string, double>> achievements_;
};

}  // namespace host::gamecenter
