// AVM1MovieObject: the display object that stands for a first-engine movie a Loader loaded. It is bound to
// the legacy movie's root node, sits on its core's list of such objects (the core keeps the head; the
// links hold nothing alive) and can be detached: the legacy movie's node leaves the display list and the
// binding is undone. The script half keeps its callback table in its own slot; the interoperation natives
// are net/rtmp's.
#pragma once

#include "natives/display/display_object.h"
#include "player/core/avm/player_avm_core.h"

namespace coreplayer {

class LoaderObject;
class ScriptPlayer;

class AVM1MovieObject : public DisplayObject, private LegacyMovieLinks {
 public:
  // DisplayObject's construction (binding the node that awaits its object), then the object goes to the
  // head of its core's list.
  AVM1MovieObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  // Leaves the core's list (unless the core's end took it off). The node is not touched here: it holds this
  // object strongly, so the object goes with the node's release of it or in the sweep that finalizes both.
  ~AVM1MovieObject() override;

  // The object for the legacy movie a Loader loaded, bound to the movie's root node and made in the movie's
  // security context; null when the node already has an object or the class is missing.
  static AVM1MovieObject* createFor(LoaderObject* loader, ScriptPlayer* movie);

  // Unbinds the object from its node; a node still on the display list leaves it first, once (a second
  // detach finds no node).
  void detach();
  // The core's teardown before a sweep: every object on the list the collector did not mark lets go of its
  // node (which goes in the same sweep, so it is not touched), and with the core closing each is told.
  static void tearDown(PlayerAvmCore* core, bool closing);

  static AVM1MovieObject* ofLinks(LegacyMovieLinks* links) {
    return links ? static_cast<AVM1MovieObject*>(links) : nullptr;
  }
  static AVM1MovieObject* firstOf(PlayerAvmCore* core) { return ofLinks(core->legacyMovies()); }
  AVM1MovieObject* nextMovie() const { return ofLinks(LegacyMovieLinks::nextMovie); }
  AVM1MovieObject* previousMovie() const { return ofLinks(LegacyMovieLinks::previousMovie); }
  bool coreClosing() const { return LegacyMovieLinks::coreClosing; }

 private:
  PlayerAvmCore* listCore() const { return static_cast<PlayerAvmCore*>(core()); }
};

}  // namespace coreplayer
