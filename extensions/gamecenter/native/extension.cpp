#include "extensions/gamecenter/native/extension.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "extensions/gamecenter/native/controller.h"
#include "extensions/gamecenter/native/event_data.h"
#include "platform/host/ui/notification_center.h"

namespace gamecenter {

namespace {

const uint8_t* u8(const char* s) {
  return reinterpret_cast<const uint8_t*>(s);
}

// ---- argument reading: every function checks its count and each conversion, and answers null without
// calling the controller when one fails.

bool readString(VREObject object, std::string* out) {
  uint32_t length = 0;
  const uint8_t* bytes = nullptr;
  if (VREGetObjectAsUTF8(object, &length, &bytes) != VRE_OK || !bytes) return false;
  out->assign(reinterpret_cast<const char*>(bytes), length);
  return true;
}

// A string that may be null: nullopt for a null handle, false for anything else that is no string.
bool readOptionalString(VREObject object, std::optional<std::string>* out) {
  if (object == 0) {
    out->reset();
    return true;
  }
  std::string text;
  if (!readString(object, &text)) return false;
  *out = std::move(text);
  return true;
}

// The "id" of every element of a player list; a null handle is no list.
bool readPlayerList(VREObject list, std::optional<std::vector<std::string>>* out) {
  out->reset();
  if (list == 0) return true;
  uint32_t length = 0;
  if (VREGetArrayLength(list, &length) != VRE_OK) return false;
  std::vector<std::string> ids;
  ids.reserve(std::min<uint32_t>(length, 1024));
  for (uint32_t i = 0; i < length; ++i) {
    VREObject element = 0;
    VREObject id = 0;
    std::string text;
    if (VREGetArrayElementAt(list, i, &element) != VRE_OK ||
        VREGetObjectProperty(element, u8("id"), &id, nullptr) != VRE_OK || !readString(id, &text)) {
      return false;
    }
    ids.push_back(std::move(text));
  }
  *out = std::move(ids);
  return true;
}

bool readPlayers(VREObject list, std::vector<std::string>* out) {
  std::optional<std::vector<std::string>> ids;
  if (!readPlayerList(list, &ids)) return false;
  *out = ids ? std::move(*ids) : std::vector<std::string>();
  return true;
}

gameCenterController* controllerOf(VREContext ctx) {
  void* data = nullptr;
  if (VREGetContextNativeData(ctx, &data) != VRE_OK) return nullptr;
  return static_cast<gameCenterController*>(data);
}

VREObject boolean(bool value) {
  VREObject out = 0;
  VRENewObjectFromBool(value ? 1 : 0, &out);
  return out;
}

// ---- the functions

// The controller of a call that brings at least `needed` arguments, or null.
gameCenterController* controllerFor(VREContext ctx, uint32_t argc, const VREObject* argv, uint32_t needed) {
  if (argc < needed || (needed > 0 && !argv)) return nullptr;
  return controllerOf(ctx);
}

// The functions without arguments that forward to the controller.
template <void (gameCenterController::*Method)()>
VREObject noArguments(VREContext ctx, void*, uint32_t argc, VREObject argv[]) {
  gameCenterController* controller = controllerFor(ctx, argc, argv, 0);
  if (controller) (controller->*Method)();
  return 0;
}

VREObject isSupported(VREContext ctx, void*, uint32_t argc, VREObject argv[]) {
  (void)ctx;
  (void)argc;
  (void)argv;
  return 0;
}

VREObject getAuthenticated(VREContext ctx, void*, uint32_t argc, VREObject argv[]) {
  (void)ctx;
  (void)argc;
  (void)argv;
  return boolean(gc::service().localPlayerAuthenticated());
}

VREObject newText(const std::string& text) {
  VREObject out = 0;
  VRENewObjectFromUTF8(static_cast<uint32_t>(text.size()), u8(text.c_str()), &out);
  return out;
}

VREObject getLocalPlayer(VREContext ctx, void*, uint32_t argc, VREObject argv[]) {
  gameCenterController* controller = controllerFor(ctx, argc, argv, 0);
  if (!controller) return 0;
  gc::Player* player = controller->getLocalPlayer();
  if (!player) return 0;
  VREObject args[3] = {newText(player->playerID), newText(player->alias), boolean(false)};
  VREObject out = 0;
  VREObject thrown = 0;
  if (VRENewObject(u8("com.quarnel.nex.gameCenter.GameCenterPlayer"), 3, args, &out, &thrown) != VRE_OK)
    return 0;
  return out;
}

VREObject showLeaderboardView(VREContext ctx, void*, uint32_t argc, VREObject argv[]) {
  gameCenterController* controller = controllerFor(ctx, argc, argv, 1);
  if (!controller) return 0;
  std::optional<std::string> category;
  if (!readOptionalString(argv[0], &category)) return 0;
  controller->showLeaderboardViewForCategory(category);
  return 0;
}

VREObject submitScore(VREContext ctx, void*, uint32_t argc, VREObject argv[]) {
  gameCenterController* controller = controllerFor(ctx, argc, argv, 3);
  if (!controller) return 0;
  int32_t score = 0;
  int32_t context = 0;
  std::optional<std::string> category;
  if (VREGetObjectAsInt32(argv[0], &score) != VRE_OK || !readOptionalString(argv[1], &category) ||
      VREGetObjectAsInt32(argv[2], &context) != VRE_OK) {
    return 0;
  }
  controller->submitScore(score, category, context);
  return 0;
}

VREObject requestScores(VREContext ctx, void*, uint32_t argc, VREObject argv[]) {
  gameCenterController* controller = controllerFor(ctx, argc, argv, 5);
  if (!controller) return 0;
  uint32_t count = 0;
  std::optional<std::string> category;
  std::string playerScope;
  std::string timeScope;
  std::optional<std::vector<std::string>> players;
  if (VREGetObjectAsUint32(argv[0], &count) != VRE_OK || !readOptionalString(argv[1], &category) ||
      !readString(argv[2], &playerScope) || !readString(argv[3], &timeScope) ||
      !readPlayerList(argv[4], &players)) {
    return 0;
  }
  controller->requestScores(count, category, playerScope, timeScope, players);
  return 0;
}

VREObject submitAchievement(VREContext ctx, void*, uint32_t argc, VREObject argv[]) {
  gameCenterController* controller = controllerFor(ctx, argc, argv, 2);
  if (!controller) return 0;
  std::string identifier;
  double percent = 0;
  if (!readString(argv[0], &identifier) || VREGetObjectAsDouble(argv[1], &percent) != VRE_OK) return 0;
  controller->submitAchievement(identifier, static_cast<float>(percent));
  return 0;
}

// The two matchmaking functions: a player list (an empty one for null), the minimum and the maximum.
template <void (gameCenterController::*Method)(const std::vector<std::string>&, uint32_t, uint32_t)>
VREObject matchmaking(VREContext ctx, void*, uint32_t argc, VREObject argv[]) {
  gameCenterController* controller = controllerFor(ctx, argc, argv, 3);
  std::vector<std::string> players;
  uint32_t minPlayers = 0;
  uint32_t maxPlayers = 0;
  if (!controller || !readPlayers(argv[0], &players) ||
      VREGetObjectAsUint32(argv[1], &minPlayers) != VRE_OK ||
      VREGetObjectAsUint32(argv[2], &maxPlayers) != VRE_OK) {
    return 0;
  }
  (controller->*Method)(players, minPlayers, maxPlayers);
  return 0;
}

VREObject acceptMatch(VREContext ctx, void*, uint32_t argc, VREObject argv[]) {
  gameCenterController* controller = controllerFor(ctx, argc, argv, 2);
  if (!controller) return 0;
  VREObject timestamp = 0;
  std::string text;
  uint32_t show = 0;
  if (VREGetObjectProperty(argv[0], u8("timestamp"), &timestamp, nullptr) != VRE_OK ||
      !readString(timestamp, &text) || VREGetObjectAsBool(argv[1], &show) != VRE_OK) {
    return 0;
  }
  controller->acceptMatch(text, show != 0);
  return 0;
}

VREObject getMatchExists(VREContext ctx, void*, uint32_t argc, VREObject argv[]) {
  gameCenterController* controller = controllerFor(ctx, argc, argv, 0);
  if (!controller) return 0;
  return boolean(controller->getMatchExists());
}

VREObject sendMatchData(VREContext ctx, void*, uint32_t argc, VREObject argv[]) {
  gameCenterController* controller = controllerFor(ctx, argc, argv, 2);
  if (!controller) return 0;
  std::vector<std::string> players;
  VREByteArray bytes{};
  if (!readPlayers(argv[1], &players) || VREAcquireByteArray(argv[0], &bytes) != VRE_OK) return 0;
  std::vector<uint8_t> copy(bytes.bytes, bytes.bytes + bytes.length);
  VREReleaseByteArray(argv[0]);
  gc::Ref<gc::Data> data = gc::make<gc::Data>(std::move(copy));
  controller->sendMatchData(data.get(), players);
  return 0;
}

// The four voice-channel functions: one channel name.
template <void (gameCenterController::*Method)(const std::string&)>
VREObject voiceFunction(VREContext ctx, void*, uint32_t argc, VREObject argv[]) {
  gameCenterController* controller = controllerFor(ctx, argc, argv, 1);
  std::string channel;
  if (!controller || !readString(argv[0], &channel)) return 0;
  (controller->*Method)(channel);
  return 0;
}

// The achievement context's image load: every description with the identifier loads its image.
VREObject requestImage(VREContext ctx, void*, uint32_t argc, VREObject argv[]) {
  if (argc < 1 || !argv) return 0;
  std::string identifier;
  if (!readString(argv[0], &identifier)) return 0;
  gc::service().loadAchievementDescriptions([ctx, identifier](gc::Array* descriptions,
                                                              const gc::Error* error) {
    if (error || !descriptions) return;
    for (size_t i = 0; i < descriptions->count(); ++i) {
      auto* description = dynamic_cast<gc::AchievementDescription*>(descriptions->at(i));
      if (!description || description->identifier != identifier) continue;
      gc::service().loadImage(description, [ctx](gc::Image* image, const gc::Error* error) {
        if (error || !image) {
          VREDispatchStatusEventAsync(ctx, u8("achievementImageFailed"), u8(kLevel));
          return;
        }
        VREDispatchStatusEventAsyncWithData(ctx, u8("achievementImageLoaded"), u8(kLevel), payloadOf(image));
      });
    }
  });
  return 0;
}

VREFunctionEntry entry(const char* name, VREFunction function) {
  return VREFunctionEntry{u8(name), nullptr, function};
}

// The achievement table first in memory, then the controller table.
const VREFunctionEntry kTables[kAchievementFunctionCount + kControllerFunctionCount] = {
    entry("getAuthenticated", getAuthenticated),
    entry("getEventData", getEventData),
    entry("requestImage", requestImage),

    entry("isSupported", isSupported),
    entry("getEventData", getEventData),
    entry("authenticate", noArguments<&gameCenterController::authenticate>),
    entry("getAuthenticated", getAuthenticated),
    entry("getLocalPlayer", getLocalPlayer),
    entry("showFriendRequestView", noArguments<&gameCenterController::showFriendRequestView>),
    entry("requestFriendList", noArguments<&gameCenterController::requestFriendList>),
    entry("showLeaderboardView", showLeaderboardView),
    entry("requestLeaderboardCategories", noArguments<&gameCenterController::requestLeaderboardCategories>),
    entry("submitScore", submitScore),
    entry("requestScores", requestScores),
    entry("showAchievementsView", noArguments<&gameCenterController::showAchievementsView>),
    entry("requestAchievements", noArguments<&gameCenterController::requestAchievements>),
    entry("submitAchievement", submitAchievement),
    entry("resetAchievements", noArguments<&gameCenterController::resetAchievements>),
    entry("showMatchmakerView", matchmaking<&gameCenterController::showMatchmakerViewWithPlayers>),
    entry("startMatch", matchmaking<&gameCenterController::startMatchWithPlayers>),
    entry("acceptMatch", acceptMatch),
    entry("getMatchExists", getMatchExists),
    entry("requestMatchPlayers", noArguments<&gameCenterController::requestMatchPlayers>),
    entry("sendMatchData", sendMatchData),
    entry("endMatch", noArguments<&gameCenterController::endMatch>),
    entry("startMatchVoiceChannel", voiceFunction<&gameCenterController::startMatchVoiceChannel>),
    entry("stopMatchVoiceChannel", voiceFunction<&gameCenterController::stopMatchVoiceChannel>),
    entry("enableMicOnMatchVoiceChannel", voiceFunction<&gameCenterController::enableMicOnMatchVoiceChannel>),
    entry("disableMicOnMatchVoiceChannel",
          voiceFunction<&gameCenterController::disableMicOnMatchVoiceChannel>),
};

bool typeMatches(const uint8_t* type, const char* name) {
  return type && std::strncmp(reinterpret_cast<const char*>(type), name, std::strlen(name)) == 0;
}

}  // namespace

const VREFunctionEntry* achievementFunctions() {
  return kTables;
}

const VREFunctionEntry* controllerFunctions() {
  return kTables + kAchievementFunctionCount;
}

void ContextInitializer(void*, const uint8_t* contextType, VREContext ctx, uint32_t* functionCountToSet,
                        const VREFunctionEntry** functionsToSet) {
  if (typeMatches(contextType, kControllerType)) {
    *functionCountToSet = kControllerFunctionCount;
    *functionsToSet = controllerFunctions();
    gameCenterController* controller = gameCenterController::initWithContext(ctx);
    VRESetContextNativeData(ctx, controller);
    host::ui::NotificationCenter::defaultCenter().addObserver(
        controller, gc::kAuthenticationDidChange,
        [controller](const host::ui::Notification&) { controller->playerAuthenticationChanged(); });
  } else if (typeMatches(contextType, kAchievementType)) {
    *functionCountToSet = kAchievementFunctionCount;
    *functionsToSet = achievementFunctions();
  }
}

void ContextFinalizer(VREContext ctx) {
  void* data = nullptr;
  if (VREGetContextNativeData(ctx, &data) != VRE_OK || !data) return;
  auto* controller = static_cast<gameCenterController*>(data);
  host::ui::NotificationCenter::defaultCenter().removeObserver(controller);
  VRESetContextNativeData(ctx, nullptr);
  controller->release();
}

}  // namespace gamecenter

extern "C" void gameCenterExtInitializer(void** extensionDataToSet,
                                         VREContextInitializer* contextInitializerToSet,
                                         VREContextFinalizer* contextFinalizerToSet) {
  *extensionDataToSet = nullptr;
  *contextInitializerToSet = gamecenter::ContextInitializer;
  *contextFinalizerToSet = gamecenter::ContextFinalizer;
  VREInitEventDataQueue();
}

extern "C" void gameCenterExtFinalizer(void*) {
  VREDestroyEventDataQueue();
}
