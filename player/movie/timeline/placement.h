// The display list as the timelines build it: placing, moving and removing the nodes that place-object and
// remove-object tags ask for, the legacy depth swap, deferring the removal of clips that wait for their
// unload, and the frame merge that keeps a clip's children across a backward jump (frame_merge.cpp).
//
// What this needs of the core player and its windows goes through `PlacementHost` (every operation has a
// neutral default): the collector nodes are made in, the content version, names, the script side of a node
// (its script object, load and unload handling), the windows' merge slots and the renderer's surfaces.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/movie/timeline/movie_host.h"
#include "player/movie/timeline/place_object.h"
#include "vm/gc/gc_root.h"

namespace QZgc {
class GC;
}

namespace coreplayer {

class CachedSurface;
class ChildHost;
class ScriptThread;
class SObject;
class Window;

// Nested placements that instantiate more clips (a sprite whose first frame places a sprite, and so on) stop
// here: a movie that places itself, directly or through a cycle, is damaged content.
constexpr int32_t kMaxInstantiationDepth = 64;
// Frame merges nest when a replayed clip jumps back in its own first frame; deeper ones are refused.
constexpr int32_t kMaxMergeNesting = 32;
// Timeline depths are below this; script-placed depths are at or above it.
constexpr int32_t kScriptDepthBase = 0x4000;
// The depth of nodes added by script (ordered by their place in the chain).
constexpr int32_t kScriptChildDepth = -61440;

// Node flags used by placement (beside those SObject names).
constexpr uint32_t kNodeLoadDone = 0x20;
constexpr uint32_t kNodeBeingRemoved = 0x40;
constexpr uint32_t kNodeAutoNamed = 0x80000;
constexpr uint32_t kNodeDepthChanged = 0x40000;
constexpr uint32_t kNodeKeepAlive = 0x40000000;

// Cached-surface kinds a placement asks for (the surface's request bits).
enum SurfaceKind : uint32_t {
  kSurfaceCacheAsBitmap = 0x2,
  kSurfaceOpaqueBackground = 0x4,
  kSurfaceFilters = 0x10,
  kSurface3D = 0x20,
};

// One window's two merge slots (0 for timelines with a window, 1 for timelines without, through the main
// window). Each has a stack of holders; the old children of each holder are kept under a stash node, which
// a root keeps alive while the replay allocates.
class FrameMergeState {
 public:
  explicit FrameMergeState(QZgc::GC* gc);
  struct Entry {
    SObject* holder = nullptr;
    SObject* stash = nullptr;
    bool textFlag = false;
  };
  struct Slot {
    Entry entries[kMaxMergeNesting];
    int32_t count = 0;
    Entry* top() { return count ? &entries[count - 1] : nullptr; }
  };
  Slot slots[2];
  bool merging = false;  // the window's frame-merge byte: set while a merge ends

 private:
  QZgc::GCRoot root_;
};

class PlacementHost {
 public:
  // Nodes are made in `gc` (which may also be given later, before the first placement).
  explicit PlacementHost(QZgc::GC* gc = nullptr) : gc_(gc) {}
  virtual ~PlacementHost() = default;
  void setCollector(QZgc::GC* gc) { gc_ = gc; }
  // Drops the main window's merge state (whose root lives in the collector); before the collector goes.
  void releaseMergeState() { mainMerge_.reset(); }
  PlacementHost(const PlacementHost&) = delete;
  PlacementHost& operator=(const PlacementHost&) = delete;

  QZgc::GC* gc() const { return gc_; }
  virtual int32_t contentVersion() const { return 0; }
  // The merge slots of a window (the main window's for null).
  virtual FrameMergeState* frameMerge(Window* w);
  // The root node of a window's display list (null: the node is placed without a parent).
  virtual SObject* windowRoot(Window* w) { return nullptr; }
  // Around a seek of a timeline shown in `w`: the window's snapshot of the focused text field is taken
  // before the frames run and emptied after, so that a field the seek recreates takes over its state.
  virtual void saveTextFocus(Window* w) {}
  virtual void clearTextFocus(Window* w) {}
  // A name of the legacy script machine for the text (stored on nodes).
  virtual ScriptAtom internName(const std::string& text) { return kAtomUndefined; }
  // "instance" and the next value of the player's instance counter (the core player keeps its own).
  virtual std::string nextInstanceName();
  // The node's visible property (the script-visible setter of the core player).
  virtual void setVisible(SObject* node, bool visible);
  // The node's cached surface, made when it has none (null when the renderer gives none).
  virtual CachedSurface* ensureCachedSurface(SObject* node);
  // The kind-specific objects of a new node: the text field of an edit text, the video object of a video.
  virtual void createTextField(SObject* node) {}
  virtual void createVideoObject(SObject* node) {}
  // Script VM side: the node's script object is created and constructed.
  virtual void constructScriptObject(SObject* node) {}
  // First-engine content: the legacy object of a clip, button, text field or video that a timeline placed
  // is constructed (its class, or the clip prototype), once the placement is done.
  virtual void constructLegacyNode(SObject* node) {}
  // Legacy engine side: a node's load event (dispatched now), and the load action queued on the second
  // action list; whether a clip has unload handlers.
  virtual void dispatchLoadEvent(SObject* node) {}
  virtual void queueLoadAction(SObject* node) {}
  virtual bool hasUnloadHandlers(SObject* node);
  // A node leaves: the script side lets go of it (removed events, display binding). False keeps the node
  // (a script object still holds part of its subtree).
  virtual bool releaseRemovedNode(SObject* node) { return true; }
  // A window stops referring to a node (tracked buttons, hit cache) and redraws where it was.
  virtual void forgetNode(Window* w, SObject* node) {}
  // A new button node: it takes over the state of a button its window tracks when it has that button's
  // identity (a timeline rebuilt it), otherwise it shows its up state.
  virtual void showPlacedButton(SObject* node) {}
  // The frame merge keeps the old node in place of the new one: a button tracked as the new node is
  // tracked as the old one.
  virtual void keepTrackedNode(Window* w, SObject* replaced, SObject* kept) {}
  virtual void refreshTextVariables(SObject* node) {}

  int32_t instanceCounter = 0;  // "instance" names
  int32_t rootCounter = 0;      // "root" names of script VM movies
  bool removeAtOnce = false;    // set by the frame merge: removals do not wait for unload handlers
  bool deferredRemovals = false;
  bool hasCachedSurfaces = false;
  int32_t instantiationDepth = 0;
  // Nodes one outermost placement may create through nested clips: a definition tree that fans out (each
  // clip placing several copies of the next) stays shallow and still grows without bound.
  int32_t maxInstantiations = 200000;
  int32_t instantiations = 0;

 private:
  QZgc::GC* gc_;
  std::unique_ptr<FrameMergeState> mainMerge_;
};

class DisplayList {
 public:
  // The new node, or null when nothing was placed.
  static SObject* placeObject(PlacementHost* host, SObject* parent, PlaceInfo& info);
  // The node at the record's depth after the change, or null.
  static SObject* modifyObject(PlacementHost* host, SObject* parent, PlaceInfo& info);
  // The removed node, or null.
  static SObject* removeObjectAtDepth(PlacementHost* host, SObject* parent, int32_t depth, ScriptThread* t);
  // 1 when the node left the list now, 0 when its removal was deferred or refused.
  static int removeNode(PlacementHost* host, SObject* node, Window* w);
  // A legacy movie's root node leaves the display list (its script-side stand-in let go of it): 1 when it
  // left now, 0 when it was already removed or its removal waits for unload handlers.
  static int removeLegacyMovieNode(PlacementHost* host, SObject* node);
  // Moves a node to the bitwise complement of its depth, at its sorted place under the parent.
  static void deferRemoval(SObject* parent, SObject* node);
  static void swapDepths(SObject* parentA, int32_t depthA, SObject* parentB, int32_t depthB);
  // Names the node "instance" followed by the incremented counter.
  static void assignInstanceName(PlacementHost* host, SObject* node);
  static void initNodeScripts(PlacementHost* host, SObject* node);

  // The frame merge (frame_merge.cpp). Slot 0 for a timeline with a window, 1 without.
  // False when no merge began (no merge state, or merges nested too deep): the caller then must not end one.
  static bool beginFrameMerge(PlacementHost* host, Window* w, SObject* holder, int slot);
  static void endFrameMerge(PlacementHost* host, Window* w, int slot);
  // Whether a merge runs for nodes of the window (a holder on its slot's stack), and that merge's current
  // holder.
  static bool mergeRunning(PlacementHost* host, Window* w, SObject** holder = nullptr);
  // The window of the nearest timeline from the node up (null when none has one).
  static Window* windowOf(const SObject* node);

  // Script child management (node/child_management.cpp). Inserts child under parent at a child index (an
  // index beyond the end appends), moving it from its old parent; events dispatches the script events.
  static void addChildAt(ChildHost* host, SObject* child, SObject* parent, int32_t index, bool events);
  // Takes the child out of its parent.
  static void removeChild(ChildHost* host, SObject* child, bool events);
};

// A tag sink that applies placement records to the display list of the placing timeline's node.
class DisplayListSink : public TagSink {
 public:
  explicit DisplayListSink(PlacementHost* host) : host_(host) {}
  void placeObject(ScriptThread* t, PlaceInfo& info) override;
  void modifyObject(ScriptThread* t, PlaceInfo& info) override;
  void removeObjectAtDepth(ScriptThread* t, int depth) override;

 private:
  PlacementHost* host_;
};

}  // namespace coreplayer
