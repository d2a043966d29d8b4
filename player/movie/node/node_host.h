// What display nodes need of the core player (`NodeHost`) and of the script display objects bound to them
// (`DisplayObjectBridge`). The core player (CorePlayer) implements NodeHost and attaches it to its collector;
// a node finds it from its own address through the collector (`nodeHostOf`). The host also keeps the
// player's one shared read-only default rare-field record, which every new node points at.
//
// The script display object of a node is a script object of the VM, held by the node as an opaque counted
// collected object (QZgc::RCObject). The node never looks inside it: every question it asks of it goes
// through the bridge, which the display natives implement once the VM's script objects exist. Every operation
// has a neutral default.
#pragma once

#include <cstdint>
#include <memory>

#include "player/movie/geom/srect.h"
#include "player/movie/text/device_text.h"
#include "vm/gc/gc_root.h"

class Telemetry;

namespace QZgc {
class GC;
class RCObject;
}  // namespace QZgc

namespace coreplayer {

class CachedSurface;
class CorePlayer;
class NodeTextField;
class NodeWindow;
class NodeDrawing;
class NodeResource;
class RasterContext;
struct PlacedBitmapInfo;
class ScriptThread;
class SObject;
class SObjectAuxiliaryData;

class DisplayObjectBridge {
 public:
  virtual ~DisplayObjectBridge() = default;
  // Stores `node` in the script object's node member (through the barrier); null unlinks.
  virtual void setNodeLink(QZgc::RCObject* object, SObject* node) {}
  // The flag at which ancestor chains of events stop.
  virtual bool hasBoundaryFlag(QZgc::RCObject* object) { return false; }
  // For an object with the boundary flag: true when it is not a native stage-text object, has no native text
  // object or view, or its view answers the query true (the child list then ends before it).
  virtual bool endsChildList(QZgc::RCObject* object) { return true; }
  // A script button's current state node and its four states (up, over, down, hit test; null when absent).
  virtual SObject* buttonCurrentState(QZgc::RCObject* object) { return nullptr; }
  virtual void buttonStates(QZgc::RCObject* object, SObject* out[4]) {
    for (int i = 0; i < 4; i++) out[i] = nullptr;
  }
  // A sprite object with its button mode on.
  virtual bool isSpriteInButtonMode(QZgc::RCObject* object) { return false; }
  // What the pointer hit tests read: the object's mouseEnabled and mouseChildren, whether it is a
  // SimpleButton, and a Sprite's hitArea (its node; null when none is set).
  virtual bool mouseEnabled(QZgc::RCObject* object) { return true; }
  virtual bool mouseChildren(QZgc::RCObject* object) { return true; }
  virtual bool isSimpleButton(QZgc::RCObject* object) { return false; }
  virtual SObject* spriteHitArea(QZgc::RCObject* object) { return nullptr; }
  // The two listener counts of the object's event record.
  virtual void listenerCounts(QZgc::RCObject* object, int64_t* first, int64_t* second) {}
  // A Matrix3D object bound to a node's 3D transform lets go of the node.
  virtual void detachMatrix3D(QZgc::RCObject* matrix3D) {}
  // The wrapper object of a legacy movie's node, made by the movie's VM core inside an exception frame; null
  // when the construction threw (the bridge reports the error for the movie).
  virtual QZgc::RCObject* createLegacyMovieObject(SObject* node) { return nullptr; }
  // Code of `reader`'s security context may see content of `target`'s (both script display objects of
  // different movies). Refused unless the script side, which knows their security contexts, allows it.
  virtual bool mayAccessContent(QZgc::RCObject* reader, QZgc::RCObject* target) { return false; }
};

class NodeHost {
 public:
  // Attaches the host to `gc` and makes the shared default record. Nodes of `gc` must not outlive the host.
  explicit NodeHost(QZgc::GC* gc);
  virtual ~NodeHost();
  NodeHost(const NodeHost&) = delete;
  NodeHost& operator=(const NodeHost&) = delete;

  // The host of the collector that holds `p` (a node's address), null when none is attached.
  static NodeHost* of(const void* p);

  QZgc::GC* gc() const { return gc_; }
  // The shared default record, tagged with bit 0 (1 when none could be allocated).
  uintptr_t sharedAux() const { return sharedAux_; }

  virtual DisplayObjectBridge* displayObjects() { return &defaultBridge_; }
  // Matrices made for the player are in float form.
  virtual bool usesFloatMatrices() const { return false; }
  // The content version (0 while shutting down) and the highest SWF version of the player's movies.
  virtual int32_t contentVersion() const { return 0; }
  virtual int32_t maxSwfVersion() const { return 0; }
  virtual bool isShuttingDown() const { return false; }
  virtual bool hasQuitRequest() const { return false; }
  // Corrupt movie data met while drawing: the player quits at the next check.
  virtual void requestQuit() {}
  virtual NodeWindow* mainWindow() const { return nullptr; }
  // The drag: its target, and the end of it (target and lock-centre flag cleared).
  virtual SObject* dragTarget() const { return nullptr; }
  virtual void endDrag() {}
  virtual void removeTextVariable(NodeTextField* field) {}
  // A timeline owned by a node goes away: removed from the player's lists of script VM timelines (vm), or
  // released the legacy way.
  virtual void releaseTimeline(ScriptThread* timeline, bool vm) {}
  // The loaded movie of a node that hosts one is unloaded.
  virtual void unloadMovie(ScriptThread* timeline) {}
  // The player's telemetry (null when it has none): the invalidation pass marks the nodes that changed this
  // frame while it is active, and the render walk reports what it drew while it records render metrics.
  virtual ::Telemetry* telemetry() const { return nullptr; }
  // The render objects of a text line of the text engine are dropped.
  virtual void dropTextLineRenderObjects(SObject* node) {}
  // The clip events a timeline reacts to: its clip's event mask and its current frame's.
  virtual uint32_t clipEventMask(ScriptThread* timeline) { return 0; }
  // A global point (stage pixels) onto the plane of a 3D node: the node's twips where it meets the plane, the
  // point unchanged when it misses it (or the host cannot tell).
  virtual SPOINT globalToLocal3D(SObject* node, SPOINT point) { return point; }
  // The render walk's check per child: a running script sampler takes the sample that is due.
  virtual void samplerCheck() {}
  // The content's compatibility flag for projecting 3D bounds with the content scale.
  virtual bool contentScaleCompatibility() const { return false; }
  // The VM core's configuration asks that a new mask's active cached surface be marked changed too.
  virtual bool marksNewMaskSurface() const { return false; }
  // The player's cached-surface flag (set when any node asks for a cached surface).
  virtual void noteCachedSurfaces() {}
  // A new cached surface for a node (null when the renderer gives none).
  virtual CachedSurface* createCachedSurface(SObject* node) { return nullptr; }
  // Copies of a cached surface's filters as a new script array (an empty array for null), and the
  // replacement of its filter list from a script value; true when the new list is not empty.
  virtual uint64_t filtersArray(CachedSurface* surface) { return 0; }
  virtual bool replaceFilters(CachedSurface* surface, uint64_t value) { return false; }
  // Script value conversions of the legacy property setters.
  virtual bool atomToBoolean(uint64_t value) { return false; }
  // A blend mode from a name or a number (1 when the value names none).
  virtual int blendModeFromValue(uint64_t value) { return 1; }
  // The renderer's cache record for the node's character; the default perspective projection of a node with
  // a timeline (field of view 55, sized from its stage and the raster scale). Null when there is none.
  virtual NodeResource* createRenderCache(SObject* node) { return nullptr; }
  // What device-font drawing of the static-text node into `raster` asks of the player (null: the host draws
  // no device text, and the text is drawn from its outlines).
  virtual std::unique_ptr<DeviceTextHost> deviceTextHost(SObject* node, RasterContext* raster) {
    return nullptr;
  }
  virtual NodeResource* createPerspectiveProjection(SObject* node) { return nullptr; }
  // The pixels of a placed bitmap node; false when it has none.
  virtual bool placedBitmap(const SObject* node, PlacedBitmapInfo* out) { return false; }
  // The invalidation pass took the placed bitmap's dirty rectangle.
  virtual void clearBitmapDirtyRect(const SObject* node) {}
  // A sprite's timeline goes with its node: its legacy unload clip event is dispatched (true when handlers
  // were queued), then the action queue drops the timeline's entries (only those whose code no longer
  // belongs to it when handlers were queued).
  virtual bool dispatchUnload(ScriptThread* timeline) { return false; }
  virtual void dropQueuedActions(ScriptThread* timeline, bool onlyForeignCode) {}
  // The debugger's notice that a sprite, loaded movie or edit-text node goes.
  virtual void noteNodeRemoved(SObject* node) {}
  // A new drawing-command list in its initial state, reset for the node.
  virtual NodeDrawing* createDrawing(SObject* node) { return nullptr; }
  // The render hold of the pointer hit tests: while it is held the display list offers no GPU interface,
  // so the render objects a test builds are software edges. raiseRenderHold answers whether it raised the
  // hold (false when the player has none or it is already held); only then is it lowered again.
  virtual bool raiseRenderHold() { return false; }
  virtual void lowerRenderHold() {}
  // The clip named by a legacy clip's "hitArea" property (read in the clip's security context); null when
  // the property is missing or names no movie clip.
  virtual SObject* legacyHitArea(SObject* sprite) { return nullptr; }
  // Reads a property of the legacy script object of the node's timeline: the name interned for the legacy
  // engine, the object's security context made the player's current one, and with `strictScope` the
  // strict-mode scope of the node's movie entered around it. False when the read fails.
  virtual bool readLegacyProperty(SObject* node, const char* name, bool strictScope, uint64_t* value) {
    return false;
  }
  // The timeline in whose scope a timeline's legacy scripts run (its owner record's), null when it has no
  // owner record. By default a timeline with a legacy script object owns its scripts.
  virtual ScriptThread* scriptScopeTimeline(ScriptThread* timeline);
  // A new text object for an edit-text node; null while there is no text system to make one.
  virtual NodeTextField* createEditText(SObject* node) { return nullptr; }

  // While a display object is drawn into a bitmap: the draw's raster context, for which the drawn nodes make
  // their records (their fills follow its factor rather than the window's); null otherwise.
  RasterContext* offscreenRaster() const { return offscreenRaster_; }
  void setOffscreenRaster(RasterContext* raster) { offscreenRaster_ = raster; }

 private:
  class DefaultAuxRoot : public QZgc::GCRoot {
   public:
    DefaultAuxRoot(QZgc::GC* gc, uintptr_t* slot)
        : GCRoot(gc, slot, sizeof(*slot), kExactRoot), slot_(slot) {}
    bool gcTrace(QZgc::GC* gc, size_t cursor) override;

   private:
    uintptr_t* slot_;
  };

  QZgc::GC* gc_;
  uintptr_t sharedAux_ = 1;
  DefaultAuxRoot root_;
  DisplayObjectBridge defaultBridge_;
  RasterContext* offscreenRaster_ = nullptr;
};

// The core player of a node, as its node host.
inline NodeHost* nodeHostOf(const SObject* node) {
  return NodeHost::of(node);
}

}  // namespace coreplayer
