// A recording game-center service for tests: every call is logged as a line with its arguments, and every
// completion waits until the test runs it (from any thread), so a test decides what the platform answers
// and when. It can also deliver the match and invitation callbacks.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/gamecenter/service.h"

namespace gamecenter_testing {

namespace gc = host::gamecenter;

class RecordingService final : public gc::Service {
 public:
  RecordingService() : local(gc::make<gc::Player>("G:42", "Tester", true)) {}

  // The calls so far, and takes them.
  std::vector<std::string> takeCalls() {
    std::lock_guard<std::mutex> hold(lock);
    return std::exchange(calls, {});
  }
  void log(std::string line) {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back(std::move(line));
  }
  template <class H>
  static H takeFirst(std::deque<H>& handlers) {
    H h = std::move(handlers.front());
    handlers.pop_front();
    return h;
  }

  gc::Player* localPlayer() override { return local.get(); }
  bool localPlayerAuthenticated() override { return authenticated; }
  void setAuthenticateHandler(std::function<void(gc::ViewController*, const gc::Error*)> handler) override {
    log("setAuthenticateHandler");
    authenticateHandler = std::move(handler);
  }
  void authenticateWithCompletionHandler(gc::ErrorHandler handler) override {
    log("authenticateWithCompletionHandler");
    legacyAuthentication.push_back(std::move(handler));
  }
  void loadFriends(gc::ArrayHandler handler) override {
    log("loadFriends");
    friendLoads.push_back(std::move(handler));
  }
  void loadPlayers(const std::vector<std::string>& ids, gc::ArrayHandler handler) override {
    std::string line = "loadPlayers";
    for (const std::string& id : ids) line += " " + id;
    log(line);
    playerLoads.push_back(std::move(handler));
  }
  void loadCategories(gc::ArrayHandler handler) override {
    log("loadCategories");
    categoryLoads.push_back(std::move(handler));
  }
  void reportScore(const gc::ScoreReport& score, gc::ErrorHandler handler) override {
    log("reportScore value=" + std::to_string(score.value) +
        " category=" + score.category.value_or("<none>") +
        " context=" + std::to_string(static_cast<int64_t>(score.context)));
    errorCompletions.push_back(std::move(handler));
  }
  void loadScores(const gc::LeaderboardRequest& request, gc::ArrayHandler handler) override {
    std::string line = "loadScores";
    line += request.playerIDs ? " players=" + std::to_string(request.playerIDs->size()) : " players=<none>";
    line += request.range ? " range=" + std::to_string(request.range->first) + "-" +
                                std::to_string(request.range->first + request.range->second - 1)
                          : " range=<default>";
    line += " playerScope=" + (request.playerScope ? std::to_string(*request.playerScope) : "<default>");
    line += " timeScope=" + (request.timeScope ? std::to_string(*request.timeScope) : "<default>");
    line += " category=" + request.category.value_or("<none>");
    log(line);
    scoreLoads.push_back(std::move(handler));
  }
  void loadAchievements(gc::ArrayHandler handler) override {
    log("loadAchievements");
    achievementLoads.push_back(std::move(handler));
  }
  void reportAchievement(gc::Achievement* achievement, gc::ErrorHandler handler) override {
    reportedPercent = achievement->percentComplete;
    reported = gc::Ref<gc::Achievement>(achievement);
    log("reportAchievement " + achievement->identifier);
    errorCompletions.push_back(std::move(handler));
  }
  void resetAchievements(gc::ErrorHandler handler) override {
    log("resetAchievements");
    errorCompletions.push_back(std::move(handler));
  }
  void loadAchievementDescriptions(gc::ArrayHandler handler) override {
    log("loadAchievementDescriptions");
    descriptionLoads.push_back(std::move(handler));
  }
  void loadImage(gc::AchievementDescription* description,
                 std::function<void(gc::Image*, const gc::Error*)> handler) override {
    log("loadImage " + description->identifier);
    imageLoads.push_back(std::move(handler));
  }
  void presentViewController(gc::ViewController* view) override {
    static const char* const kinds[] = {"signIn", "friendRequest", "leaderboard", "achievements",
                                        "matchmaker"};
    std::string line = std::string("present ") + kinds[static_cast<int>(view->kind)];
    if (view->kind == gc::ViewKind::kLeaderboard) line += " category=" + view->category.value_or("<none>");
    if (view->kind == gc::ViewKind::kMatchmaker) {
      line +=
          view->invite
              ? " invite"
              : " min=" + std::to_string(view->request.minPlayers) +
                    " max=" + std::to_string(view->request.maxPlayers) + " invitees=" +
                    std::to_string(view->request.playersToInvite ? view->request.playersToInvite->size() : 0);
    }
    log(line);
    presented.push_back(gc::Ref<gc::ViewController>(view));
  }
  void dismissViewController() override { log("dismiss"); }
  void setInviteHandler(std::function<void(gc::Invite*, gc::Array*)> handler) override {
    log("setInviteHandler");
    inviteHandler = std::move(handler);
  }
  void findMatch(const gc::MatchRequest& request,
                 std::function<void(gc::Match*, const gc::Error*)> handler) override {
    log("findMatch min=" + std::to_string(request.minPlayers) + " max=" + std::to_string(request.maxPlayers) +
        " invitees=" + std::to_string(request.playersToInvite ? request.playersToInvite->size() : 0));
    inviteeResponse = request.inviteeResponseHandler;
    matchCompletions.push_back(std::move(handler));
  }
  void matchForInvite(gc::Invite*, std::function<void(gc::Match*, const gc::Error*)> handler) override {
    log("matchForInvite");
    matchCompletions.push_back(std::move(handler));
  }
  void finishMatchmaking(gc::Match*) override { log("finishMatchmaking"); }
  std::optional<gc::Error> sendData(gc::Match*, gc::Data* data, const std::vector<std::string>& players,
                                    int32_t mode) override {
    log("sendData bytes=" + std::to_string(data->bytes.size()) +
        " players=" + std::to_string(players.size()) + " mode=" + std::to_string(mode));
    return sendError;
  }
  std::optional<gc::Error> sendDataToAllPlayers(gc::Match*, gc::Data* data, int32_t mode) override {
    log("sendDataToAllPlayers bytes=" + std::to_string(data->bytes.size()) + " mode=" + std::to_string(mode));
    return sendError;
  }
  void disconnect(gc::Match*) override { log("disconnect"); }
  gc::VoiceChat* voiceChat(gc::Match* match, const std::string& name) override {
    log("voiceChat " + name);
    match->voiceChats.push_back(gc::make<gc::VoiceChat>(name));
    return match->voiceChats.back().get();
  }
  void startVoiceChat(gc::VoiceChat* chat) override { log("start " + chat->name); }
  void stopVoiceChat(gc::VoiceChat* chat) override { log("stop " + chat->name); }
  void setVoiceChatActive(gc::VoiceChat* chat, bool active) override {
    log(std::string(active ? "enable " : "disable ") + chat->name);
  }

  std::mutex lock;
  std::vector<std::string> calls;
  gc::Ref<gc::Player> local;
  bool authenticated = false;
  double reportedPercent = 0;
  gc::Ref<gc::Achievement> reported;
  std::optional<gc::Error> sendError;
  std::function<void(gc::ViewController*, const gc::Error*)> authenticateHandler;
  std::deque<gc::ErrorHandler> legacyAuthentication;
  std::deque<gc::ArrayHandler> friendLoads, playerLoads, categoryLoads, scoreLoads, achievementLoads,
      descriptionLoads;
  std::deque<gc::ErrorHandler> errorCompletions;
  std::deque<std::function<void(gc::Image*, const gc::Error*)>> imageLoads;
  std::deque<std::function<void(gc::Match*, const gc::Error*)>> matchCompletions;
  std::vector<gc::Ref<gc::ViewController>> presented;
  std::function<void(gc::Invite*, gc::Array*)> inviteHandler;
  std::function<void(const std::string&, int32_t)> inviteeResponse;
};

// Platform arrays and players for completions.
inline gc::Ref<gc::Array> arrayOf(std::initializer_list<gc::Object*> items) {
  gc::Ref<gc::Array> a = gc::make<gc::Array>();
  for (gc::Object* o : items) {
    a->add(o);
    o->release();
  }
  return a;
}
inline gc::Player* platformPlayer(const char* id, const char* alias, bool isFriend = false) {
  return new gc::Player(id, alias, isFriend);
}

}  // namespace gamecenter_testing
