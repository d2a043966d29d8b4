// The legacy script objects of timelines: made for the player's timelines, kept alive through them, and the
// reads of legacy node properties ("enabled", "trackAsMenu" and the like) from the object of a node's
// timeline.
#include "player/core/player/movie_clip_object.h"

#include <new>

#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "player/core/player/current_context_scope.h"
#include "player/core/player/player_hosts.h"
#include "player/core/player/strict_mode.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

constexpr uint32_t kObjectFlags =
    QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;

}  // namespace

MovieClipScriptObject* MovieClipScriptObject::make(QZgc::GC* gc, ScriptThread* timeline) {
  auto* object = new (gc->alloc(sizeof(MovieClipScriptObject), kObjectFlags)) MovieClipScriptObject();
  object->timeline_ = timeline;
  return object;
}

bool MovieClipScriptObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  timeline_.trace(gc);
  return ScriptObject::gcTrace(gc, cursor);
}

SObject* MovieClipScriptObject::getDisplayObject() const {
  ScriptThread* t = timeline_.get();
  return t ? t->displayNode : nullptr;
}

ScriptPlayer* MovieClipScriptObject::clipMovie() const {
  ScriptThread* t = timeline_.get();
  return t ? t->rootMovie.get() : nullptr;
}

MovieClipScriptObject* CorePlayer::createLegacyObject(ScriptThread* t) {
  if (!t || !gc) return nullptr;
  MovieClipScriptObject* object = MovieClipScriptObject::make(gc, t);
  // The timeline stores the object once this returns: a timeline the collector already marked is traced
  // again, so the new object is seen.
  if (gc->isMarking()) gc->requeueIfMarked(t);
  return object;
}

void CorePlayer::traceLegacyObject(QZgc::GC* collector, MovieClipScriptObject* object) {
  collector->markItem(object);
}

void CorePlayer::clearLegacyObject(MovieClipScriptObject* object) {
  // A movie finalized by the sweep may have lost its object in the same sweep.
  if (gc->isSweeping() || gc->isDestroying()) return;
  // The movie's content goes: so do the external-interface callbacks it registered.
  if (externalInterfaceRegistry) externalInterfaceRegistry->movieUnloaded(object->clipMovie());
  object->clearProperties();
}

bool PlayerNodeHost::readLegacyProperty(SObject* node, const char* name, bool strictScope, uint64_t* value) {
  ScriptThread* timeline = node ? node->timeline() : nullptr;
  LegacyBridge* bridge = player_->legacyBridge();
  // A timeline cut loose from the player no longer keeps its object.
  if (!timeline || timeline->player != player_ || !timeline->legacyObject || !bridge || !name) return false;
  ScriptObject* object = timeline->legacyObject;
  ScriptPlayer* movie = timeline->rootMovie;
  StrictModeManager strict(player_);
  if (strictScope) strict.enter(movie);
  CurrentContextScope scope(player_, player_->legacySecurityContext(timeline));
  ScriptAtom read = kUndefinedValue;
  if (bridge->getProperty(object, player_->internName(name), &read, 0, nullptr) != 1) return false;
  *value = read;
  return true;
}

}  // namespace coreplayer
