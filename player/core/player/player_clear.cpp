// Operations on the player as a whole: the quit check, clearing the player, stopping playback, the levels
// of movies (loading into a level, removing one) and the automatic instance names.
#include <atomic>
#include <string>

#include "legacy/object/script_object.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "player/core/player/microphone_instances.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/settings_manager.h"
#include "player/core/player/target_path.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

bool CorePlayer::checkQuit() {
  // A timer callback may request the quit; it is handled once the dispatch is over.
  if (inTimerDispatch) return false;
  if (avmCore && avmCore->insideScript()) return quitRequested;
  if (!quitRequested) return false;
  if (quitHandled) return true;
  quitHandled = true;
  platformCommand("FSCommand:quit");
  clearPlayer(true);
  return true;
}

// Flag 1 writes every persistent object's pending data (the frame pass's flag 2 only services them).
void CorePlayer::flushSharedObjects() {
  if (sharedObjects) sharedObjects->flush(1);
}

void CorePlayer::stopPlaying() {
  if (frameClockStarted) {
    runPendingLowMemoryCleanup();
    stopFrameTimer();
    frameClockStarted = false;
    globals->parts().stopStreamSounds(this);
    globals->parts().removeSounds(this);
  }
  framesPlayed = 0;
  framesSkipped = 0;
  statsStartTime = 0;
  renderStartTime = 0;
}

void CorePlayer::clearPlayer(bool resetSecurity) {
  PlayerParts& parts = globals->parts();
  const bool wasClearing = clearing;
  clearing = true;
  // The frame clock starts again with the next movie; timer threads of the platform read it.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (mainDisplayList) mainDisplayList->refreshView();
  for (DisplayListPart* list : displayLists) list->stopPendingInput();

  if (debugger) debugger->dropMovieRecords(nullptr);
  if (intervals) intervals->removeAll();
  if (cameras) cameras->reset();
  if (microphones) microphones->reset();

  flushSharedObjects();
  if (isRootPlayer() && sharedObjects) sharedObjects->close();
  if (settings) settings->releaseTree();

  stopPlaying();
  parts.removeSounds(this);
  if (network) network->processUrlCompletions();

  for (DisplayListPart* list : displayLists) {
    list->unloadView();
    list->removeRootChildren();
    // The stage root of the player's own display lists loses its children: the movies' nodes go before the
    // movies' dictionaries, whose characters the nodes name (a node left behind would name a freed one).
    if (auto* stage = dynamic_cast<PlayerDisplayList*>(list); stage && stage->root)
      stage->root->destroyChildren(nullptr);
  }
  if (mainDisplayList) mainDisplayList->clear();
  if (pointerInput) pointerInput->clearPointerState();
  dragNode = nullptr;
  dragInProgress = false;
  for (DisplayListPart* list : displayLists) list->reset();
  unloadMovies();

  playing = false;
  const bool fresh = !shuttingDown && !quitRequested;
  // The next root movie is a first one again: its first frame starts the player (and decides the one-frame
  // mode) as the first root movie's did.
  if (fresh) {
    firstFrameShown = false;
    oneFrameMode = false;
  }
  if (fresh && mainDisplayList) {
    mainDisplayList->resizeView(2);
    setPlatformVersion(rootMovie());
  }
  if (resetSecurity) setCurrentSecurityContext(nullptr);
  if (fresh && mainDisplayList) mainDisplayList->setupForMovie(rootMovie());
  clearing = wasClearing;
}

ScriptPlayer* CorePlayer::findLayer(int32_t level) const {
  for (ScriptPlayer* m = rootMovie_; m; m = m->nextLevel.get()) {
    if (m->levelNumber == level) return m;
  }
  return nullptr;
}

ScriptPlayer* CorePlayer::loadIntoLevel(DisplayListPart* displayList, int32_t level, bool keep,
                                        bool permitted) {
  platformLevelLoad(level);
  if (level > kMaxOpenLevel && !permitted) return nullptr;
  auto hasContent = [](const ScriptPlayer* m) { return m->bufferData() != nullptr; };
  if (level == 0 && !keep && hasContent(rootMovie_) && !clearing) clearPlayer(false);
  ScriptPlayer* layer = findLayer(level);
  if (layer) {
    if (!keep && (hasContent(layer) || level != 0)) globals->parts().clearMovie(layer);
  } else {
    layer = ScriptPlayer::create(gc, this);
    layer->nextLevel = rootMovie_->nextLevel.get();
    rootMovie_->nextLevel = layer;
    if (displayList) displayList->attachMovie(layer);
    layer->levelNumber = level;
  }
  setPlatformVersion(layer);
  return layer;
}

ScriptPlayer* CorePlayer::levelLoadTarget(int32_t level) {
  if (ScriptPlayer* auxiliary = findAuxiliaryPlayerByLayer(level)) return auxiliary;
  if (ScriptPlayer* layer = findLayer(level)) return layer;
  if (level < 0 || !rootMovie_) return nullptr;
  return loadIntoLevel(mainDisplayList.get(), level, true, false);
}

void CorePlayer::removeLayer(int32_t level) {
  if (level == 0) {
    clearPlayer(false);
    return;
  }
  for (ScriptPlayer* prev = rootMovie_; prev; prev = prev->nextLevel.get()) {
    ScriptPlayer* layer = prev->nextLevel.get();
    if (!layer || layer->levelNumber != level) continue;
    prev->nextLevel = layer->nextLevel.get();
    layer->nextLevel = nullptr;
    globals->parts().unloadMovie(layer);
    return;
  }
}

std::string CorePlayer::nextInstanceName() {
  // Unsigned: the counter wraps instead of overflowing.
  instanceCounter = static_cast<int32_t>(static_cast<uint32_t>(instanceCounter) + 1u);
  return "instance" + std::to_string(static_cast<uint32_t>(instanceCounter));
}

bool CorePlayer::nodeNameText(const SObject* node, std::string* out) {
  const ScriptAtom name = node ? static_cast<ScriptAtom>(node->name()) : kUndefinedValue;
  const uint32_t tag = atomTag(name);
  if ((tag != kKindName && tag != kKindString) || !legacyBridge_) return false;
  char* text = legacyBridge_->atomToCString(name);
  if (!text) return false;
  *out = text;
  QZgc::systemFree(text);
  return true;
}

std::string CorePlayer::getTargetPath(ScriptThread* timeline, char separator, uint32_t flags) {
  if (!timeline) return {};
  SObject* node = timeline->displayNode;
  if (!node) {
    if (separator == '/' && timeline->levelNumber == 0) return "/";
    return levelNameText(timeline->levelNumber);
  }
  const SObject* stop = rootMovie_ ? rootMovie_->displayNode : nullptr;
  NodeWindow* window = node->getWindow();
  return buildTargetPath(node, stop, window ? window->rootNode() : nullptr, separator, flags & 1,
                         SObject::kPlacementFlag7,
                         [this](const SObject* n, std::string* out) { return nodeNameText(n, out); });
}

}  // namespace coreplayer
