// The movie object's reset (to load new content), teardown, scratch entries, and the unloading of a placed
// clip. Definitions of script VM movies survive a reset: they are file positions into the movie buffer, so
// each of them takes a reference on the buffer it points into before the movie lets the buffer go.
#include <cstring>
#include <limits>
#include <new>

#include "player/movie/node/sobject.h"
#include "player/movie/stream/movie_decompressor.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

constexpr int64_t kMinScratchEntries = 64;

}  // namespace

void ScriptPlayer::attachToDisplayList(NodeWindow* list) {
  if (displayNode) displayNode->setDisplayListTree(list);
  setWindow(list ? list->timelineWindow() : nullptr, false);
}

void ScriptThread::clearTimelineState() {
  if (window && displayNode && player) {
    player->removeFromMainList(window, displayNode, levelNumber);
    flags &= static_cast<uint16_t>(~kOwnsNode);
    displayNode = nullptr;
  }
  if (ScriptPlayer* movie = rootMovie; movie == this) {
    if (!movie->actionScript3) {
      movie->freeDictionary();
    } else if (SwfDataRef* buffer = movie->buffer()) {
      // Kept definitions go on reading the bytes they were defined in.
      auto hold = [buffer](CharacterDef* d) {
        for (; d; d = d->next) {
          if (d->heldData || !d->filePosition) continue;
          buffer->refCount++;
          d->heldData = buffer;
        }
      };
      for (CharacterDef* chain : movie->dictionary) hold(chain);
      hold(movie->retired);
    }
  }
  processedScriptTags.clear();
  scriptScanPosition = -1;
  parser.position = static_cast<int32_t>(firstTagPosition);
  currentFrame = -1;
  currentLabelPosition = 0;
  flags &= static_cast<uint16_t>(~kEnded);
}

void ScriptPlayer::reset() {
  if (!unloading && player) player->cancelRequests(this);
  clearTimelineState();
  stopStreamSound();
  releaseBuffer();
  ScriptThread::reset();
  if (legacyObject && player) player->clearLegacyObject(legacyObject);
  headerProcessed = false;
  frameHeaderRead = false;
  fileAttributes = 0;
  blocked = false;
  flags &= static_cast<uint16_t>(~kEnded);
  totalLength = -1;
  lastLoadedFrame = -1;
  headerCount = 0;
  scanPosition = 0;
  firstTagPosition = 0;
  sceneData.reset();
  debug.clear();
  std::memset(debugId, 0, sizeof debugId);
  MovieDecompressor::destroy(decompressor);
  decompressor = nullptr;
  sniffArmed = sniffDecided = false;
  sniffCount = sniffPending = 0;
  contentKind = kContentMovie;
  actionScript3 = false;
  memoryCategory = 0;
  memorySize = 0;
  textAntiAliasMode = 999;
  textAntiAliasLevel = 4;
  csmSettingsTables.reset();
  pendingImport = -1;
  importTag = {};
  importInProgress = false;
  loadedCompletely = loadFailed = false;
  QZgc::systemFree(scratch);
  scratch = nullptr;
  scratchCount = 0;
}

void ScriptPlayer::teardown() {
  if (tornDown) return;
  tornDown = true;
  totalLength = 0;
  reset();
  freeDictionary();
  releaseAssetTables();
  if (handle) {
    // Holders outside the collector go on seeing the handle, with no movie.
    handle->movie = nullptr;
    handle = ScriptPlayerHandle::release(handle);
    handle = nullptr;
  }
  if (player) player->forgetMovie(this);
  QZgc::systemFree(scratch);
  scratch = nullptr;
  scratchCount = 0;
}

uint64_t* ScriptPlayer::scratchEntries(int64_t count) {
  if (count <= scratchCount && scratch) return scratch;
  int64_t n = std::max(count, kMinScratchEntries);
  if (n > std::numeric_limits<int32_t>::max() / static_cast<int64_t>(sizeof(uint64_t))) {
    if (player) player->abortPlayer(1);
    return nullptr;
  }
  auto* entries = static_cast<uint64_t*>(QZgc::systemAlloc(static_cast<size_t>(n) * sizeof(uint64_t), 1 | 2));
  if (!entries) return nullptr;
  QZgc::systemFree(scratch);
  scratch = entries;
  scratchCount = n;
  return scratch;
}

void ScriptThread::unloadChild(ScriptThread* parent, ScriptThread* child, bool keepInstance, bool exact) {
  if (!parent || !child || !parent->player) return;
  if (!keepInstance) {
    parent->player->removeChildNode(parent, child, exact);
    return;
  }
  replaceChild(parent, child, nullptr);
}

SObject* ScriptThread::replaceChild(ScriptThread* parent, ScriptThread* child, ScriptPlayer* movie) {
  if (!parent || !child || !parent->player) return nullptr;
  MovieHost* host = parent->player;
  ClipSnapshot node;
  ScriptPlayer* root = parent->rootMovie;
  if (!root || !host->describeChildNode(child, &node)) return nullptr;
  void* memory = QZgc::systemAlloc(sizeof(CharacterDef), 1 | 2);
  if (!memory) {
    if (node.filterList) host->tagSink()->destroyFilterList(node.filterList);
    return nullptr;
  }
  auto* stand = new (memory) CharacterDef;
  if (movie)
    stand->init(root, kLoadedMovieId, kLoadedMovieChar, 0);
  else
    stand->init(root, kEmptyClipId, kSpriteChar, 0);
  stand->flags |= CharacterDef::kStandalone;
  if (SwfDataRef* buffer = root->buffer()) {
    buffer->refCount++;
    stand->heldData = buffer;
  }
  if (node.character) {
    stand->bounds = node.character->bounds;
    stand->renderBounds = node.character->renderBounds;
  }

  PlaceInfo info;
  info.character = stand;
  info.flags = PlaceInfo::kCharacter | PlaceInfo::kMatrix;
  info.depth = node.depth;
  info.matrix = node.matrix;
  if (node.hasColorTransform) {
    info.colorTransform = node.colorTransform;
    info.flags |= PlaceInfo::kColorTransform;
  }
  info.ratio = node.ratio;
  info.name = node.name;
  if (node.nameIsString) info.flags |= PlaceInfo::kName;
  if (node.clipDepth) {
    info.clipDepth = node.clipDepth;
    info.flags |= PlaceInfo::kClipDepth;
  }
  if (node.clipActionList || node.clipActionsLength) {
    info.clipActionsPosition = node.clipActionsPosition;
    info.clipActionsLength = node.clipActionsLength;
    info.clipActionList = node.clipActionList;
    info.clipEventMask = node.clipEventMask;
    info.flags |= PlaceInfo::kClipActions;
  }
  if (node.placedByScript) info.flags |= PlaceInfo::kPlacedByScript;
  info.classCreated = node.classCreated ? 1 : 0;
  info.thread = parent;
  info.version = root->getSwfVersion();
  if (info.version > 8) {
    info.blendMode = node.blendMode;
    if (node.cacheAsBitmap) {
      info.flags |= PlaceInfo::kBitmapCache;
      info.bitmapCache = 1;
    }
    if (node.filterList) {
      info.flags |= PlaceInfo::kFilters;
      info.filterList = node.filterList;
    }
  }
  TagSink* sink = host->tagSink();
  sink->removeObjectAtDepth(parent, node.depth);
  sink->placeObject(parent, info);
  SObject* placed = info.placed;
  if (placed && movie) {
    // The movie plays in the node that took the clip's place: the node is its root.
    movie->setWindow(parent->window, false);
    placed->setTimeline(movie, false);
    movie->displayNode = placed;
    movie->levelNumber = placed->depth;
    if (info.flags & PlaceInfo::kClipActions) host->loadClipActions(movie, info);
  }
  if (placed) host->rebindChildRecord(parent, child, placed);
  if (node.filterList) sink->destroyFilterList(node.filterList);
  if (!info.characterTaken) freeSynthesizedCharacter(stand);
  return placed;
}

}  // namespace coreplayer
