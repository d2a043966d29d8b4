#include "player/core/player/legacy_loads.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "player/core/player/current_context_scope.h"
#include "player/core/player/player_hosts.h"
#include "player/movie/timeline/array_list.h"
#include "player/movie/timeline/script_player.h"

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

namespace {

// The root clip of the movie as a value; before the movie shows a clip, its target path (the record's, or
// its level's name) as a string.
ScriptAtom movieClipValue(CorePlayer* player, LegacyBridge& bridge, ScriptPlayer* movie,
                          const LoadListenerRecord* record) {
  ScriptAtom clip = kUndefinedValue;
  if (movie && movie->displayNode) bridge.setMovieClip(&clip, movie->displayNode);
  if (clip != kUndefinedValue || !record) return clip;
  const std::string path =
      record->targetPath.empty() ? "_level" + std::to_string(record->level) : record->targetPath;
  return bridge.cstringToNameAtom(path.c_str(), player->contentVersion());
}

void broadcastToLoader(CorePlayer* player, ScriptObject* loader, const char* name, const ScriptAtom* args,
                       int32_t count) {
  LegacyBridge* bridge = player->legacyBridge();
  if (!bridge || !loader || loader->isDestroyed()) return;
  CurrentContextScope scope(player, loader->getSecurityContext());
  bridge->broadcastMessageByName(loader, name, args, count, false);
}

}  // namespace

void fireLoaderEvent(CorePlayer* player, LoadListenerRecord* record, ScriptPlayer* movie, LoaderEvent event,
                     int32_t status) {
  LegacyBridge* bridge = player ? player->legacyBridge() : nullptr;
  if (!bridge || !record || !movie) return;
  const ScriptAtom clip = movieClipValue(player, *bridge, movie, record);
  const int32_t version = player->contentVersion();
  auto count = [&](int64_t n) { return bridge->numberToAtom(double(n < 0 ? 0 : n)); };
  switch (event) {
    case LoaderEvent::kStart:
      record->state |= LoadListenerRecord::kStarted;
      broadcastToLoader(player, record->loader(), "onLoadStart", &clip, 1);
      break;
    case LoaderEvent::kComplete: {
      const ScriptAtom args[] = {clip, intAtom(status)};
      record->state |= LoadListenerRecord::kCompleted;
      broadcastToLoader(player, record->loader(), "onLoadComplete", args, 2);
      break;
    }
    case LoaderEvent::kProgress: {
      const ScriptAtom args[] = {clip, count(movie->bytesLoaded), count(movie->totalLength)};
      broadcastToLoader(player, record->loader(), "onLoadProgress", args, 3);
      break;
    }
    case LoaderEvent::kError: {
      const char* text =
          (record->state & LoadListenerRecord::kStarted) ? "LoadNeverCompleted" : "URLNotFound";
      const ScriptAtom args[] = {clip, bridge->cstringToNameAtom(text, version), intAtom(status)};
      broadcastToLoader(player, record->loader(), "onLoadError", args, 3);
      break;
    }
  }
}

LoadInitQueue::~LoadInitQueue() {
  for (const Entry& e : entries_) {
    ScriptPlayerHandle::release(e.movie);
    e.record->release();
  }
}

void LoadInitQueue::add(LoadListenerRecord* record, ScriptPlayer* movie) {
  entries_.push_back(Entry{record, movie->getHandle()->retain()});
}

void LoadInitQueue::run(CorePlayer* player) {
  std::vector<Entry> due = std::move(entries_);
  entries_.clear();
  LegacyBridge* bridge = player->legacyBridge();
  for (const Entry& e : due) {
    ScriptPlayer* movie = e.movie->movie;
    if (bridge && movie && movie->displayNode) {
      const ScriptAtom clip = movieClipValue(player, *bridge, movie, e.record);
      broadcastToLoader(player, e.record->loader(), "onLoadInit", &clip, 1);
    }
    ScriptPlayerHandle::release(e.movie);
    e.record->release();
  }
}

void queueLoadInit(CorePlayer* player, LoadListenerRecord* record, ScriptPlayer* movie) {
  if (!record) return;
  if (!player || !movie) {
    record->release();
    return;
  }
  if (!player->loadInits) player->loadInits = std::make_unique<LoadInitQueue>();
  player->loadInits->add(record, movie);
}

void endLoadListenerRecord(CorePlayer* player, LoadListenerRecord* record, ScriptPlayer* movie, bool whole,
                           int32_t status) {
  if (!record) return;
  if (whole && status != 404 && movie) {
    fireLoaderEvent(player, record, movie, LoaderEvent::kComplete, status);
    queueLoadInit(player, record, movie);
    return;
  }
  fireLoaderEvent(player, record, movie, LoaderEvent::kError, status);
  record->release();
}

DataLoadMovie::DataLoadMovie(CorePlayer* player, std::shared_ptr<UrlTargetObject> target,
                             const std::string& url)
    : QZgc::GCRoot(player->gc, true),
      player_(player),
      target_(std::move(target)),
      movie_(ScriptPlayer::create(player->gc, player)) {
  movie_->url = url;
}

DataLoadMovie::~DataLoadMovie() {
  if (!PlatformGlobals::isLivePlayer(player_)) return;
  if (auto* host = dynamic_cast<PlayerLoadHost*>(player_->loadHost())) host->setDataTarget(movie_, nullptr);
}

bool DataLoadMovie::gcTrace(QZgc::GC* gc, size_t) {
  gc->markItem(movie_);
  return false;
}

void DataLoadMovie::begin() {
  if (auto* host = dynamic_cast<PlayerLoadHost*>(player_->loadHost())) host->setDataTarget(movie_, target_);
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

namespace {
LegacySoundTags gSoundTags = nullptr;
}  // namespace

void setLegacySoundTags(LegacySoundTags collect) {
  gSoundTags = collect;
}

void collectLegacySoundTags(CorePlayer* player, ScriptObject* sound, const uint8_t* data, int64_t length,
                            int32_t phase) {
  if (gSoundTags) gSoundTags(player, sound, data, length, phase);
}

}  // namespace coreplayer
