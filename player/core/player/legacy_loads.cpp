#include "player/core/player/legacy_loads.h"

#include <map>
#include <mutex>
#include <utility>

#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

namespace {

// The live holders, by player and object; each holder keeps its object alive, so an entry's object is
// never reused while the entry stands.
std::mutex& holdersLock() {
  static std::mutex lock;
  return lock;
}
std::map<std::pair<CorePlayer*, ScriptObject*>, std::weak_ptr<LegacyLoadTarget>>& holders() {
  static std::map<std::pair<CorePlayer*, ScriptObject*>, std::weak_ptr<LegacyLoadTarget>> map;
  return map;
}

}  // namespace

std::shared_ptr<LegacyLoadTarget> LegacyLoadTarget::of(CorePlayer* player, ScriptObject* object) {
  if (!player || !player->gc || !object) return nullptr;
  std::lock_guard<std::mutex> guard(holdersLock());
  std::weak_ptr<LegacyLoadTarget>& slot = holders()[{player, object}];
  if (std::shared_ptr<LegacyLoadTarget> held = slot.lock()) return held;
  std::shared_ptr<LegacyLoadTarget> made(new LegacyLoadTarget(player, object));
  slot = made;
  return made;
}

LegacyLoadTarget::LegacyLoadTarget(CorePlayer* player, ScriptObject* object)
    : QZgc::GCRoot(player->gc, true), player_(player), object_(object) {}

LegacyLoadTarget::~LegacyLoadTarget() {
  std::lock_guard<std::mutex> guard(holdersLock());
  auto it = holders().find({player_, object_});
  // A newer holder may stand in the slot once this one's count reached zero.
  if (it != holders().end() && it->second.expired()) holders().erase(it);
}

bool LegacyLoadTarget::gcTrace(QZgc::GC* gc, size_t) {
  gc->markItem(object_);
  return false;
}

LoadListenerRecord::~LoadListenerRecord() {
  loader_ = nullptr;
  targetPath.clear();
}

bool LoadListenerRecord::gcTrace(QZgc::GC* gc, size_t) {
  if (loader_) gc->markItem(loader_);
  return false;
}

bool callLegacyMethod(CorePlayer* player, ScriptObject* object, const char* name, ScriptAtom argument) {
  LegacyBridge* bridge = player ? player->legacyBridge() : nullptr;
  if (!bridge || !object || object->isDestroyed()) return false;
  ActionScriptStack& stack = bridge->actionStack();
  const size_t depth = stack.depth();
  stack.push(argument);
  const bool ran =
      bridge->callAndRun(object, nullptr, player->internName(name), 1, false, nullptr, kCallPlain);
  if (ran) player->afterScriptCall(false);
  stack.truncate(depth);
  return ran;
}

}  // namespace coreplayer
