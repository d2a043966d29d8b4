// The game-input manager of a player, registered with the player parts for every program that links it.
#include "platform/services/gameinput/game_input_manager.h"

#include "platform/services/api_version.h"
#include "platform/services/gameinput/game_input_objects.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"

#include <algorithm>
#include <vector>

namespace coreplayer {

namespace {

// The live managers: a class object that goes finds its manager here without asking a player that may be
// gone already.
std::vector<GameInputManager*>& liveManagers() {
  static std::vector<GameInputManager*> managers;
  return managers;
}

}  // namespace

GameInputManager::GameInputManager(CorePlayer* player) : bridge_(player->gc, &devices_) {
  liveManagers().push_back(this);
  // Only the main player reads the machine's controllers, and only in a process that uses them (never a
  // headless run, whose input is its script alone).
  if (player->rootPlayer == player || !player->rootPlayer) {
    if (host::gameControllersUsed()) controllers_ = host::GameControllerService::create();
  }
}

GameInputManager::~GameInputManager() {
  auto& managers = liveManagers();
  managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
}

GameInputManager* GameInputManager::of(CorePlayer* player) {
  return player ? dynamic_cast<GameInputManager*>(player->gameInput.get()) : nullptr;
}

bool GameInputManager::supported() const {
  return runningApiVersion() > kFirstUnsupportedApi;
}

void GameInputManager::poll() {
  if (controllers_) controllers_->poll(bridge_);
  devices_.poll(class_);
}

void gameInputClassMade(GameInputClass* cls) {
  PlayerAvmCore* core = static_cast<PlayerAvmCore*>(cls->core());
  if (GameInputManager* manager = GameInputManager::of(core->player())) manager->setScriptClass(cls);
}

void gameInputClassGone(GameInputClass* cls) {
  for (GameInputManager* manager : liveManagers())
    if (manager->scriptClass() == cls) manager->setScriptClass(nullptr);
}

namespace {

// Every player of a program that links the game-input services gets its manager.
const bool managersRegistered = [] {
  PlayerParts::registerGameInputManagers(
      [](CorePlayer* p) -> std::unique_ptr<GameInput> { return std::make_unique<GameInputManager>(p); });
  return true;
}();

}  // namespace

}  // namespace coreplayer
