#include "extensions/gamecenter/native/controller.h"

#include <cstring>

#include "extensions/gamecenter/native/event_data.h"
#include "platform/host/audio/audio_session.h"

namespace gamecenter {

namespace {

const uint8_t* u8(const char* s) {
  return reinterpret_cast<const uint8_t*>(s);
}

void dispatch(VREContext ctx, const char* code, const char* level) {
  VREDispatchStatusEventAsync(ctx, u8(code), u8(level));
}

void dispatch(VREContext ctx, const char* code, const char* level, void* payload) {
  VREDispatchStatusEventAsyncWithData(ctx, u8(code), u8(level), payload);
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

gc::Service& service() {
  return gc::service();
}

// Loads one player's record; on success the array is parked with the code.
void loadPlayerRecord(gameCenterControllerDelegate* delegate, const std::string& player, const char* code) {
  VREContext ctx = delegate->ctx;
  service().loadPlayers({player}, [ctx, code](gc::Array* players, const gc::Error* error) {
    if (error || !players) return;
    dispatch(ctx, code, kLevel, payloadOf(players));
  });
}

gc::MatchRequest matchRequest(const std::vector<std::string>& players, uint32_t minPlayers,
                              uint32_t maxPlayers) {
  gc::MatchRequest request;
  request.minPlayers = minPlayers;
  request.maxPlayers = maxPlayers;
  if (!players.empty()) request.playersToInvite = players;
  return request;
}

}  // namespace

// ---- the delegate

void gameCenterControllerDelegate::dispatchStatusEventWithCode(const char* code, const char* level) {
  dispatch(ctx, code, level);
}

void gameCenterControllerDelegate::dispatchStatusEventWithCode(const char* code, const char* level,
                                                               void* payload) {
  dispatch(ctx, code, level, payload);
}

void gameCenterControllerDelegate::viewDidFinish(gc::ViewController* view) {
  service().dismissViewController();
  switch (view->kind) {
    case gc::ViewKind::kFriendRequest:
      return dispatchStatusEventWithCode("friendRequestViewFinished", kLevel);
    case gc::ViewKind::kLeaderboard:
      return dispatchStatusEventWithCode("leaderboardViewFinished", kLevel);
    case gc::ViewKind::kAchievements:
      return dispatchStatusEventWithCode("achievementsViewFinished", kLevel);
    default:
      return;
  }
}

void gameCenterControllerDelegate::matchmakerWasCancelled(gc::ViewController*) {
  service().dismissViewController();
  dispatchStatusEventWithCode("matchCancelled", kLevel);
}

void gameCenterControllerDelegate::matchmakerDidFail(gc::ViewController*, const gc::Error&) {
  service().dismissViewController();
  dispatchStatusEventWithCode("matchFailed", kLevel);
}

void gameCenterControllerDelegate::matchmakerDidFindMatch(gc::ViewController*, gc::Match* match) {
  setCurrentMatch(match);
  if (match->expectedPlayerCount == 0) {
    service().dismissViewController();
    dispatchStatusEventWithCode("matchStarted", kLevel);
  }
}

void gameCenterControllerDelegate::matchDidFail(gc::Match*, const gc::Error&) {
  service().dismissViewController();
  dispatchStatusEventWithCode("matchFailed", kLevel);
}

void gameCenterControllerDelegate::connectionWithPlayerFailed(gc::Match*, const std::string&,
                                                              const gc::Error&) {
  service().dismissViewController();
  dispatchStatusEventWithCode("matchPlayerDisconnected", kLevel);
}

void gameCenterControllerDelegate::playerDidChangeState(gc::Match* match, const std::string& player,
                                                        int32_t state) {
  if (state == gc::kPlayerStateConnected) {
    if (match->expectedPlayerCount == 0) {
      service().dismissViewController();
      dispatchStatusEventWithCode("matchStarted", kLevel);
    }
    loadPlayerRecord(this, player, "matchPlayerConnected");
  } else if (state == gc::kPlayerStateDisconnected) {
    loadPlayerRecord(this, player, "matchPlayerDisconnected");
  }
}

void gameCenterControllerDelegate::didReceiveData(gc::Match*, gc::Data* data, const std::string&) {
  dispatchStatusEventWithCode("matchDataReceived", kLevel, payloadOf(data));
}

gc::Ref<gc::Match> gameCenterControllerDelegate::currentMatch() const {
  std::lock_guard<std::mutex> hold(lock_);
  return currentMatch_;
}

void gameCenterControllerDelegate::setCurrentMatch(gc::Match* match) {
  gc::Ref<gc::Match> previous;
  {
    std::lock_guard<std::mutex> hold(lock_);
    previous = currentMatch_;
    currentMatch_ = gc::Ref<gc::Match>(match);
  }
  if (previous && previous.get() != match && previous->delegate == this) previous->delegate = nullptr;
  if (match) match->delegate = this;
}

// ---- the controller

gameCenterController* gameCenterController::initWithContext(VREContext context) {
  return new gameCenterController(context);
}

gameCenterController::gameCenterController(VREContext context)
    : ctx(context), gcControllerDelegate(std::make_unique<gameCenterControllerDelegate>(context)) {}

gameCenterController::~gameCenterController() {
  // The current match must not call a delegate that is gone.
  gcControllerDelegate->setCurrentMatch(nullptr);
}

void gameCenterController::dispatchStatusEventWithCode(const char* code, const char* level) {
  dispatch(ctx, code, level);
}

void gameCenterController::dispatchStatusEventWithCode(const char* code, const char* level, void* payload) {
  dispatch(ctx, code, level, payload);
}

void gameCenterController::authenticate() {
  gc::Ref<gameCenterController> self(this);
  if (gc::systemVersionBelow6()) {
    service().authenticateWithCompletionHandler([self](const gc::Error* error) {
      if (error || !service().localPlayerAuthenticated()) {
        self->dispatchStatusEventWithCode("playerNotAuthenticated", kLevel);
        return;
      }
      self->dispatchStatusEventWithCode("playerAuthenticated", kLevel);
      self->setupMatchInviteHandler();
    });
    return;
  }
  service().setAuthenticateHandler([self](gc::ViewController* view, const gc::Error* error) {
    if (error) {
      self->dispatchStatusEventWithCode("playerNotAuthenticated", kLevel);
    } else if (view) {
      service().presentViewController(view);
    } else if (!service().localPlayerAuthenticated()) {
      self->dispatchStatusEventWithCode("playerNotAuthenticated", kLevel);
    } else {
      self->dispatchStatusEventWithCode("playerAuthenticated", kLevel);
      self->setupMatchInviteHandler();
    }
  });
}

void gameCenterController::playerAuthenticationChanged() {
  dispatchStatusEventWithCode("playerAuthenticationChanged", kLevel);
}

gc::Player* gameCenterController::getLocalPlayer() {
  return service().localPlayer();
}

void gameCenterController::showFriendRequestView() {
  gc::Ref<gc::ViewController> view = gc::make<gc::ViewController>(gc::ViewKind::kFriendRequest);
  view->delegate = gcControllerDelegate.get();
  service().presentViewController(view.get());
}

void gameCenterController::requestFriendList() {
  gc::Ref<gameCenterController> self(this);
  service().loadFriends([self](gc::Array* ids, const gc::Error* error) {
    if (error || !ids) return;
    std::vector<std::string> friendIDs;
    for (size_t i = 0; i < ids->count(); ++i) {
      if (auto* id = dynamic_cast<gc::Text*>(ids->at(i))) friendIDs.push_back(id->value);
    }
    service().loadPlayers(friendIDs, [self](gc::Array* players, const gc::Error* error) {
      if (error || !players) return self->dispatchStatusEventWithCode("friendListFailed", kLevel);
      self->dispatchStatusEventWithCode("friendListLoaded", kLevel, payloadOf(players));
    });
  });
}

void gameCenterController::showLeaderboardViewForCategory(const std::optional<std::string>& category) {
  gc::Ref<gc::ViewController> view = gc::make<gc::ViewController>(gc::ViewKind::kLeaderboard);
  if (category) view->category = category;
  view->delegate = gcControllerDelegate.get();
  service().presentViewController(view.get());
}

void gameCenterController::requestLeaderboardCategories() {
  gc::Ref<gameCenterController> self(this);
  service().loadCategories([self](gc::Array* categories, const gc::Error* error) {
    if (error || !categories) return self->dispatchStatusEventWithCode("leaderboardCategoriesFailed", kLevel);
    self->dispatchStatusEventWithCode("leaderboardCategoriesLoaded", kLevel, payloadOf(categories));
  });
}

void gameCenterController::submitScore(int32_t score, const std::optional<std::string>& category,
                                       int32_t context) {
  gc::ScoreReport report;
  report.value = static_cast<int64_t>(score);
  report.context = static_cast<uint64_t>(static_cast<int64_t>(context));
  if (category) report.category = category;
  gc::Ref<gameCenterController> self(this);
  service().reportScore(report, [self](const gc::Error* error) {
    self->dispatchStatusEventWithCode(error ? "submitScoreFailed" : "submitScoreSucceeded", kLevel);
  });
}

void gameCenterController::requestScores(uint32_t count, const std::optional<std::string>& category,
                                         const std::string& playerScope, const std::string& timeScope,
                                         const std::optional<std::vector<std::string>>& players) {
  gc::LeaderboardRequest request;
  if (players) request.playerIDs = players;
  if (count != 0) request.range = std::make_pair(1u, count);
  if (startsWith(playerScope, "global")) {
    request.playerScope = gc::kPlayerScopeGlobal;
  } else if (startsWith(playerScope, "friends")) {
    request.playerScope = gc::kPlayerScopeFriends;
  }
  if (startsWith(timeScope, "allTime")) {
    request.timeScope = gc::kTimeScopeAllTime;
  } else if (startsWith(timeScope, "week")) {
    request.timeScope = gc::kTimeScopeWeek;
  } else if (startsWith(timeScope, "today")) {
    request.timeScope = gc::kTimeScopeToday;
  }
  // Without a category text the category stays unset.
  if (category) request.category = category;
  gc::Ref<gameCenterController> self(this);
  service().loadScores(request, [self](gc::Array* scores, const gc::Error* error) {
    if (error || !scores) return self->dispatchStatusEventWithCode("scoresFailed", kLevel);
    std::vector<std::string> ids;
    for (size_t i = 0; i < scores->count(); ++i) {
      auto* score = dynamic_cast<gc::Score*>(scores->at(i));
      ids.push_back(score ? score->playerID : std::string());
    }
    gc::Ref<gc::Array> kept(scores);
    service().loadPlayers(ids, [self, kept](gc::Array* players, const gc::Error* error) {
      if (error || !players) return self->dispatchStatusEventWithCode("scoresFailed", kLevel);
      auto* pair = new PayloadPair{payloadOf(kept.get()), payloadOf(players)};
      self->dispatchStatusEventWithCode("scoresLoaded", kLevel, pair);
    });
  });
}

void gameCenterController::showAchievementsView() {
  gc::Ref<gc::ViewController> view = gc::make<gc::ViewController>(gc::ViewKind::kAchievements);
  view->delegate = gcControllerDelegate.get();
  service().presentViewController(view.get());
}

void gameCenterController::requestAchievements() {
  gc::Ref<gameCenterController> self(this);
  service().loadAchievementDescriptions([self](gc::Array* descriptions, const gc::Error* error) {
    if (error || !descriptions) return self->dispatchStatusEventWithCode("achievementsFailed", kLevel);
    self->dispatchStatusEventWithCode("achievementsLoaded", kLevel, payloadOf(descriptions));
  });
}

void gameCenterController::submitAchievement(const std::string& identifier, float percentComplete) {
  gc::Ref<gameCenterController> self(this);
  service().loadAchievements(
      [self, identifier, percentComplete](gc::Array* achievements, const gc::Error* error) {
        if (error || !achievements) return;
        gc::Achievement* found = nullptr;
        for (size_t i = 0; i < achievements->count(); ++i) {
          auto* a = dynamic_cast<gc::Achievement*>(achievements->at(i));
          if (a && a->identifier == identifier) found = a;
        }
        gc::Ref<gc::Achievement> achievement =
            found ? gc::Ref<gc::Achievement>(found) : gc::make<gc::Achievement>(identifier);
        achievement->percentComplete = static_cast<double>(percentComplete);
        service().reportAchievement(achievement.get(), [self](const gc::Error* error) {
          self->dispatchStatusEventWithCode(error ? "submitAchievementFailed" : "submitAchievementSucceeded",
                                            kLevel);
        });
      });
}

void gameCenterController::resetAchievements() {
  gc::Ref<gameCenterController> self(this);
  service().resetAchievements([self](const gc::Error* error) {
    self->dispatchStatusEventWithCode(error ? "resetAchievementsFailed" : "resetAchievementsSucceeded",
                                      kLevel);
  });
}

// ---- matches, invitations and voice channels

void gameCenterController::setupMatchInviteHandler() {
  gc::Ref<gameCenterController> self(this);
  service().setInviteHandler([self](gc::Invite* accepted, gc::Array* playersToInvite) {
    if (accepted) {
      gc::Ref<gc::Invite> invite(accepted);
      service().loadPlayers({accepted->inviter}, [self, invite](gc::Array* players, const gc::Error* error) {
        if (error || !players) return;
        auto* pair = new PayloadPair{payloadOf(invite.get()), payloadOf(players)};
        self->dispatchStatusEventWithCode("matchInviteReceived", kLevel, pair);
      });
    } else if (playersToInvite) {
      auto* pair = new PayloadPair{nullptr, payloadOf(playersToInvite)};
      self->dispatchStatusEventWithCode("matchInviteReceived", kLevel, pair);
    }
  });
}

void gameCenterController::showMatchmakerViewWithPlayers(const std::vector<std::string>& players,
                                                         uint32_t minPlayers, uint32_t maxPlayers) {
  gc::Ref<gc::ViewController> view = gc::make<gc::ViewController>(gc::ViewKind::kMatchmaker);
  view->request = matchRequest(players, minPlayers, maxPlayers);
  view->delegate = gcControllerDelegate.get();
  service().presentViewController(view.get());
}

void gameCenterController::startMatchWithPlayers(const std::vector<std::string>& players, uint32_t minPlayers,
                                                 uint32_t maxPlayers) {
  gc::MatchRequest request = matchRequest(players, minPlayers, maxPlayers);
  gc::Ref<gameCenterController> self(this);
  if (!gc::systemVersionBelow6()) {
    request.inviteeResponseHandler = [self](const std::string&, int32_t response) {
      if (response != gc::kInviteeAccepted) return;
      gc::Ref<gc::Match> match = self->delegate()->currentMatch();
      service().finishMatchmaking(match.get());
    };
  }
  service().findMatch(request, [self](gc::Match* match, const gc::Error* error) {
    if (error || !match) return self->dispatchStatusEventWithCode("matchFailed", kLevel);
    self->delegate()->setCurrentMatch(match);
    if (match->expectedPlayerCount == 0) self->dispatchStatusEventWithCode("matchStarted", kLevel);
  });
}

void gameCenterController::acceptMatch(const std::string& timestamp, bool showMatchMakerView) {
  gc::Ref<gc::Invite> invite = matchInvite(timestamp);
  if (!invite) return dispatchStatusEventWithCode("matchFailed", kLevel);
  if (showMatchMakerView || gc::systemVersionBelow6()) {
    gc::Ref<gc::ViewController> view = gc::make<gc::ViewController>(gc::ViewKind::kMatchmaker);
    view->invite = invite;
    view->delegate = gcControllerDelegate.get();
    service().presentViewController(view.get());
    return;
  }
  gc::Ref<gameCenterController> self(this);
  service().matchForInvite(invite.get(), [self](gc::Match* match, const gc::Error*) {
    if (match) self->delegate()->setCurrentMatch(match);
  });
}

bool gameCenterController::getMatchExists() const {
  return static_cast<bool>(gcControllerDelegate->currentMatch());
}

void gameCenterController::requestMatchPlayers() {
  gc::Ref<gc::Match> match = gcControllerDelegate->currentMatch();
  std::vector<std::string> ids = match ? match->playerIDs : std::vector<std::string>();
  gc::Ref<gameCenterController> self(this);
  service().loadPlayers(ids, [self](gc::Array* players, const gc::Error* error) {
    if (error || !players) return self->dispatchStatusEventWithCode("matchPlayersFailed", kLevel);
    self->dispatchStatusEventWithCode("matchPlayersLoaded", kLevel, payloadOf(players));
  });
}

void gameCenterController::sendMatchData(gc::Data* data, const std::vector<std::string>& players) {
  gc::Ref<gc::Match> match = gcControllerDelegate->currentMatch();
  std::optional<gc::Error> error;
  if (!match) {
    error = gc::Error{0, "no match"};
  } else if (!players.empty()) {
    error = service().sendData(match.get(), data, players, gc::kSendDataReliable);
  } else {
    error = service().sendDataToAllPlayers(match.get(), data, gc::kSendDataReliable);
  }
  dispatchStatusEventWithCode(error ? "sendMatchDataFailed" : "sendMatchDataSucceeded", kLevel);
}

void gameCenterController::endMatch() {
  gc::Ref<gc::Match> match = gcControllerDelegate->currentMatch();
  if (match) service().disconnect(match.get());
  gcControllerDelegate->setCurrentMatch(nullptr);
}

void gameCenterController::startMatchVoiceChannel(const std::string& name) {
  // Voice needs the microphone: without the user's permission nothing starts and the session stays as it is.
  if (!host::AudioSession::shared().recordPermissionGranted())
    return dispatchStatusEventWithCode("matchVoiceFailed", kLevel);
  bool first;
  {
    std::lock_guard<std::mutex> hold(lock_);
    first = voiceChannels.empty();
  }
  if (first) {
    appAudioSession = &host::AudioSession::shared();
    if (!appAudioSession->setCategory(host::AudioCategory::kPlayAndRecord)) {
      dispatchStatusEventWithCode("matchVoiceFailed", kLevel);
    }
    if (!appAudioSession->setActive(true)) dispatchStatusEventWithCode("matchVoiceFailed", kLevel);
  }
  gc::Ref<gc::VoiceChat> chat;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = voiceChannels.find(name);
    if (it != voiceChannels.end()) chat = it->second;
  }
  if (!chat) {
    gc::Ref<gc::Match> match = gcControllerDelegate->currentMatch();
    if (match) chat = gc::Ref<gc::VoiceChat>(service().voiceChat(match.get(), name));
  }
  // No channel for the name: nothing is started or stored.
  if (!chat) return dispatchStatusEventWithCode("matchVoiceFailed", kLevel);
  service().startVoiceChat(chat.get());
  std::lock_guard<std::mutex> hold(lock_);
  voiceChannels[name] = chat;
}

void gameCenterController::stopMatchVoiceChannel(const std::string& name) {
  gc::Ref<gc::VoiceChat> chat;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = voiceChannels.find(name);
    if (it != voiceChannels.end()) chat = it->second;
  }
  if (!chat) return dispatchStatusEventWithCode("matchVoiceFailed", kLevel);
  service().stopVoiceChat(chat.get());
}

void gameCenterController::setVoiceChannelActive(const std::string& name, bool active) {
  gc::Ref<gc::VoiceChat> chat;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = voiceChannels.find(name);
    if (it != voiceChannels.end()) chat = it->second;
  }
  if (!chat) return dispatchStatusEventWithCode("matchVoiceFailed", kLevel);
  service().setVoiceChatActive(chat.get(), active);
}

void gameCenterController::enableMicOnMatchVoiceChannel(const std::string& name) {
  setVoiceChannelActive(name, true);
}

void gameCenterController::disableMicOnMatchVoiceChannel(const std::string& name) {
  setVoiceChannelActive(name, false);
}

void gameCenterController::storeMatchInvite(const std::string& timestamp, gc::Invite* invite) {
  std::lock_guard<std::mutex> hold(lock_);
  matchInvites[timestamp] = gc::Ref<gc::Invite>(invite);
}

gc::Ref<gc::Invite> gameCenterController::matchInvite(const std::string& timestamp) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = matchInvites.find(timestamp);
  return it == matchInvites.end() ? gc::Ref<gc::Invite>() : it->second;
}

size_t gameCenterController::voiceChannelCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return voiceChannels.size();
}

}  // namespace gamecenter
