// Loads into a clip: the clip that a load's target path names, what a clip keeps when another node takes
// its place (its reset before the load, and the movie that replaces it once the load delivers).
#include "legacy/object/script_object.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/placement.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/filter_core.h"

namespace coreplayer {

ScriptThread* CorePlayer::clipOfTargetPath(const std::string& path) {
  LegacyBridge* bridge = legacyBridge();
  ScriptPlayer* root = rootMovie();
  if (!bridge || !root || path.empty()) return nullptr;
  ScriptObject* from = bridge->host().movieObject(root);
  ScriptObject* clip = from ? bridge->resolveTarget(from, path.c_str(), 0, nullptr) : nullptr;
  SObject* node = clip ? clip->getDisplayObject() : nullptr;
  ScriptThread* t = node ? node->timeline() : nullptr;
  return t && t->displayNode == node ? t : nullptr;
}

bool CorePlayer::describeChildNode(ScriptThread* child, ClipSnapshot* out) {
  SObject* node = child ? child->displayNode : nullptr;
  if (!node || !tagSink()->describeClip(child, out)) return false;
  out->depth = node->depth;
  out->ratio = node->ratio();
  out->name = static_cast<ScriptAtom>(node->name());
  const uint32_t tag = atomTag(out->name);
  out->nameIsString = tag == kKindName || tag == kKindString;
  if (void* actions = child->clipActions(); actions && *static_cast<void**>(actions)) {
    out->clipActionList = *static_cast<void**>(actions);
    out->clipEventMask = child->dispatchedEvents;
  }
  out->placedByScript = node->flags & SObject::kPlacementFlag10;
  out->classCreated = node->flags & SObject::kScriptControlled;
  out->blendMode = node->blendMode();
  const CachedSurface* surface = node->cachedSurface();
  out->cacheAsBitmap = surface && (surface->requestFlags & CachedSurface::kRequestCache);
  // A copy of the node's filters for the node that takes its place (the snapshot's owner destroys it).
  const auto* filters =
      surface && surface->requestFlags ? static_cast<const FilterList*>(surface->filters) : nullptr;
  if (filters && filters->count) {
    auto* copy = new FilterList;
    copy->assign(*filters);
    out->filterList = copy;
  }
  return true;
}

ScriptPlayer* CorePlayer::createReplacementPlayer(ScriptThread* clip) {
  SObject* node = clip ? clip->displayNode : nullptr;
  SObject* parentNode = node ? node->parent() : nullptr;
  ScriptThread* parent = parentNode ? parentNode->timeline() : nullptr;
  if (!parent) return nullptr;
  ScriptPlayer* movie = ScriptPlayer::create(gc, this);
  // A movie that found no place is left to the collector.
  return ScriptThread::replaceChild(parent, clip, movie) ? movie : nullptr;
}

ScriptPlayer* CorePlayer::movieLoadTarget(int32_t level, const std::optional<std::string>& path) {
  if (!path) return levelLoadTarget(level);
  ScriptThread* clip = clipOfTargetPath(*path);
  return clip ? createReplacementPlayer(clip) : nullptr;
}

bool CorePlayer::movieLoadTargetInPlace(ScriptPlayer* movie, int32_t level,
                                        const std::optional<std::string>& path) {
  if (!movie) return false;
  if (path) return movie->displayNode && movie->displayNode->timeline() == movie;
  return movie == findAuxiliaryPlayerByLayer(level) || movie == findLayer(level);
}

}  // namespace coreplayer
