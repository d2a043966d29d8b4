// SObject: one node of the display list. Every placed character, every object a script puts on the stage and
// the root of each display list is one. A node ties together the character it shows, its place (parent,
// siblings in ascending depth, children), its placement state (matrix, name, depth, rare fields), the surface
// it draws into, its timeline when it is a clip, and the script display object that stands for it.
//
// Nodes are collected, finalized and exactly traced; every store of a collected reference into a node or its
// rare-field record goes through a barrier member (GCMember, RCMember, GCWeak, AtomMember). Rare fields live
// in SObjectAuxiliaryData: a new node shares the player's read-only default record and gets its own on the
// first real change, so setters compare first and allocate nothing for an unchanged value.
//
// Files: sobject.cpp (creation, links, script object, change marking, child list, teardown),
// sobject_rare.cpp (the rare-field setters and the legacy clip properties), sobject_properties.cpp (the
// timeline flag, legacy script flag properties, the owner timeline), sobject_transform.cpp (the
// matrix and the script transform values, masks), sobject_bounds.cpp (bounds in every space, matrices and
// colour transforms to the root).
#pragma once

#include <cstdint>
#include <vector>

#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "player/movie/node/node_host.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/render_state.h"
#include "player/movie/node/sobject_aux.h"
#include "player/movie/node/transform_cache.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class Canvas;
class DrawingList;
class NodeGpuRenderer;
class NodeRenderObjects;
struct ContourOutputs;
struct HitProximityQuery;
struct NearestPoint;
class RasterContext;
class ScriptThread;
class ScriptVm;
class StrokeSegmentSink;
struct CharacterDef;
struct NodeEdge;
struct Scale9Info;
struct ShapeColor;

// The matrix and colour transform of a chain of nodes (the blend stack of the render walk is not needed by
// the node code).
struct NodeChainState {
  MATRIX matrix;
  ColorTransform colorTransform;
};

class SObject : public QZgc::GCObject {
 public:
  enum Flag : uint32_t {
    kChanged = 0x1,
    kDescendantChanged = 0x2,
    kScriptControlled = 0x4,
    kDrawn = 0x8,
    kVisible = 0x10,
    kPlacementFlag7 = 0x80,
    kDragLockCenter = 0x100,
    kIsMask = 0x200,
    kPlacementFlag10 = 0x400,
    kChildListStale = 0x800,
    kVisibilityPlaced = 0x1000,
    kConstructionMark = 0x10000,
    kRemoved = 0x20000,
    kSurfaceChanged = 0x40000,  // the invalidation pass's bit 18: a cached surface must be redrawn
    kNoNameBinding = 0x80000,
    kChangeKind20 = 0x100000,
    kOwnsCharacter = 0x200000,
    kHostsLoadedMovie = 0x400000,
    kBuiltForHitTest = 0x1000000,
    kWeakScriptObject = 0x2000000,
    kChangeKind27 = 0x8000000,
    kQueuedForConstruction = 0x40000000,
    kVmTimeline = 0x80000000,
  };
  // Change bits with which a mask change marks the nodes it touches.
  static constexpr uint32_t kMaskChange = 0x20000001;
  // The version answered for a node without a timeline.
  static constexpr uint32_t kNoTimelineVersion = 44;

  // A new node in `gc` (zeroed, finalized, exactly traced) with the defaults: no links, no character (kind
  // -1), the null name, empty device bounds, rotation 0 and scales 100, the host's shared rare-field record.
  static SObject* create(QZgc::GC* gc);
  // How nodes are allocated in the collector (node kinds of their own allocate with these too).
  static constexpr uint32_t kAllocFlags =
      QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;
  ~SObject() noexcept(false) override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // Virtual operations of every node kind.
  virtual void getCharacterBounds(bool withStrokes, SRECT* out);
  virtual SObject* self() { return this; }
  virtual void getBounds(const MATRIX& m, SRECT* out);

  // ---- links ----
  // Links `child` into this node's child list at its depth (after children of the same depth), as the
  // placement does; the child must have no parent.
  void linkChild(SObject* child);
  // Links `child` right after `after` (a child of this node), or first when `after` is null, whatever its
  // depth: the frame merge keeps script-made children where they stood among the timeline's children.
  void linkChildAfter(SObject* child, SObject* after);
  // Takes `child` out of this node's child list; its parent and sibling links are cleared.
  void unlinkChild(SObject* child);
  bool isAncestorOf(const SObject* node) const;  // strict: parent, grand-parent, ...

  // ---- character and timeline ----
  void setCharacter(CharacterDef* def);
  CharacterDef* character() const { return character_; }
  int32_t kind() const { return kind_; }
  // Attaches a timeline; `vm` says whether its movie runs script VM code (sets or clears kVmTimeline).
  // Attaching null leaves the flag as it was.
  void setTimeline(ScriptThread* timeline, bool vm);
  ScriptThread* timeline() const { return timeline_; }
  // The SWF version of the timeline's movie: 44 without a timeline, 0 when the timeline has no movie.
  uint32_t getSwfVersion() const;

  // ---- script display object ----
  // The bound script object: through the weak reference while kWeakScriptObject is set (null once the
  // target died).
  QZgc::RCObject* getScriptObject() const;
  // Stores a link to `object`. A node linked weakly stays weak: its slot is cleared without a release and a
  // non-null object is linked weakly again, never strongly.
  void setScriptObject(QZgc::RCObject* object);
  // Links `object` weakly (the wrapper object of a legacy movie's node).
  void setWeakScriptObject(QZgc::RCObject* object);
  // Both sides of the binding: the object's node member (through the bridge), then the node's link.
  void bindScriptObject(QZgc::RCObject* object);
  // For a legacy movie's node: the wrapper object made by the bridge, linked weakly; null when it threw.
  QZgc::RCObject* createLegacyMovieObject();
  // The two listener totals over the node's subtree.
  void countListeners(int64_t* first, int64_t* second) const;

  // ---- change marking ----
  // ORs `bits` into the flags, marks the surface and the ancestors (propagateChange) and answers what the
  // propagation answers. `out` (when given) receives 0 for a node without a text field.
  uint64_t setDirty(uint32_t bits, uint8_t* out = nullptr);
  // Marks the ancestors with kDescendantChanged up to the first one already marked, and through masks the
  // masked nodes whose cached surface is active.
  uint64_t propagateChange();

  // ---- child list for scripts ----
  void invalidateChildList() {
    flags |= kChildListStale;
    childCount = 0;
  }
  void buildChildList();
  // Appends a child linked last to a valid child list (the list stays valid); a stale list stays stale.
  void appendToChildList(SObject* child);
  // Moves `child` to chain position `index` (0 first, beyond the end last), as unlinkChild then
  // linkChildAfter the child then at index - 1 would, while the child list is valid and holds every
  // child; then the list stays valid, moved alike. False, and nothing changes, otherwise.
  bool moveChildWithinList(SObject* child, int32_t index);
  QZgc::GCObject* childListObject() const { return childList_; }
  SObject* childAt(int32_t index) const;

  // ---- masks ----
  // The mask the renderer must apply (null for a mask inside a mask, or one that is the node or an
  // ancestor); for a node that serves as a mask, the node it masks.
  SObject* effectiveMask() const;
  // Links the node with its new mask (null: none); false when the node would mask itself.
  bool setMask(SObject* mask);

  // ---- render objects and teardown ----
  // The renderer's records built from the node (edges, colour records, outlines), released as one.
  void setRenderObjects(NodeResource* objects);
  NodeResource* renderObjects() const { return renderObjects_; }
  // Puts `renderNode` at the head of the render-node list, numbered with the counter's next value; the list
  // owns it from now on.
  void addRenderNode(NodeRenderNode* renderNode, int32_t* counter);
  // The newest render node of the kind, null when none.
  NodeRenderNode* findRenderNode(int32_t kind) const;
  SObject* releaseRenderObjects();
  void releaseRenderObjectsTree(bool includeEditText);
  void updateNativeTextBounds();
  // Releases everything the node holds and leaves it detached; later calls return at once.
  void destroy();
  bool isDestroyed() const { return destroyed_; }

  // ---- surfaces ----
  void setRenderSurface(RenderSurface* surface);  // takes a reference
  RenderSurface* renderSurface() const { return renderSurface_; }
  // The display list of the node's render surface, null while detached.
  NodeWindow* getWindow() const { return renderSurface_ ? renderSurface_->window() : nullptr; }
  GpuCompositing* gpuContext() const;
  bool hasActiveCachedSurface() const;  // an active cached surface and no clip depth

  // ---- rare fields (read) ----
  // The node's own record, or null while it shares the default (readers then use the defaults).
  SObjectAuxiliaryData* ownedAux() const;
  bool ownsAux() const { return ownedAux() != nullptr; }
  uintptr_t auxWord() const { return aux_; }
  SObject* maskPartner() const;
  NodeTextField* editText() const;
  int32_t tabIndex() const;
  uint16_t clipDepth() const;
  uint8_t blendMode() const;
  uint16_t ratio() const;
  uint32_t auxFlags() const;
  int focusRect() const;  // -1 not set, 0 off, 1 on
  SRECT scale9Grid() const;
  ColorTransform colorTransform() const;
  CachedSurface* cachedSurface() const;
  NodeDrawing* drawing() const;
  const CacheAsBitmapBlock* getCacheAsBitmapMatrix() const;
  QZgc::RCObject* dropTarget() const;
  QZgc::RCObject* matrix3DObject() const;
  QZgc::RCObject* placementMetadata() const;
  const char* dropTargetPath() const;
  NodeResource* videoSource() const;
  NodeResource* videoFrame() const;
  NodeResource* perspectiveProjection() const;
  NodeResource* attachedStream() const;
  NodeResource* blendShader() const;
  uint16_t lastVideoFrame() const;
  TextSelection* textSelection() const;
  // The node's glyph rendering settings, null until some were stored.
  const TextRenderSettings* textRenderSettings() const;

  // ---- rare fields (write): each compares first and allocates nothing for an unchanged value ----
  void ownAux();
  void setMaskPartner(SObject* node);
  void setEditText(NodeTextField* field);
  void setVideoSource(NodeResource* source);  // releases the old source, retains the new one
  void setVideoFrame(NodeResource* frame);
  void setDrawing(NodeDrawing* drawing);
  // Takes a string from QZgc::systemAlloc; answers the previous one, which the caller frees.
  char* setDropTargetPath(char* path);
  void setDropTarget(QZgc::RCObject* target);
  void setMatrix3DObject(QZgc::RCObject* object);           // the old object lets go of the node first
  void setCachedSurface(CachedSurface* surface);            // takes a reference; the old one is released
  void setPerspectiveProjection(NodeResource* projection);  // the old one is released
  void setLastVideoFrame(uint16_t frame);
  void setCacheAsBitmapMatrix(const MATRIX* matrix);
  void storeCacheAsBitmapMatrix(const MATRIX& matrix);
  void freeCacheAsBitmapMatrix();
  void setRenderCache(NodeResource* cache);
  void setAttachedStream(NodeResource* stream);  // stores without comparing
  void setClipDepth(uint16_t depth);
  void setBlendMode(uint8_t mode);
  void setBlendShader(NodeResource* shader);
  void setScale9Grid(const SRECT& grid);
  void setTabIndex(int32_t index);
  void clearTabIndex() { setTabIndex(-1); }
  void setFocusRect(int value);  // -1, 0 or 1
  void setPlacementMetadata(QZgc::RCObject* metadata);
  void setRatio(uint16_t ratio);
  void setAuxFlag3(bool on);  // stores without comparing
  void setColorTransform(const ColorTransform& cx);
  void setTextSelection(uint32_t value, uint32_t glyphCount);
  void clearTextSelection();
  void setTextRenderSettings(const TextRenderSettings& settings);
  void setName(QZgc::Atom name);
  QZgc::Atom name() const { return name_; }
  // The drawing-command list, created (through the host) when missing.
  NodeDrawing* ensureDrawing();
  // The renderer's cache record, created when missing (a text line's own record for kind 14).
  NodeResource* getRenderCache();
  // For a node with a timeline: the default perspective projection, stored on the node.
  void createDefaultProjection();
  // The script VM of the movie of the nearest node, from this one upward, that has a timeline.
  ScriptVm* getScriptCore() const;

  // ---- legacy clip properties (value, argument count) ----
  uint64_t getFilters();
  void setFilters(int argc, uint64_t value);
  bool getCacheAsBitmap() const;
  void setCacheAsBitmap(int argc, uint64_t value);
  // The name of the blend mode (null for 0 and for the shader mode, which has no name).
  const char* getBlendModeName() const;
  void setBlendModeValue(int argc, uint64_t value);
  // The most recent cache-as-bitmap object of the node's display list (list 0), else list 1 of the main
  // display list.
  QZgc::RCObject* lastRegisteredCacheNode() const;

  // ---- node properties (sobject_properties.cpp) ----
  // The host's shared default record: a new record with the defaults tagged with bit 0, or 1 when the
  // collector gives none.
  static uintptr_t createDefaultAux(QZgc::GC* gc);
  // Attaches a timeline; kVmTimeline follows its movie's script-VM flag (left as it was for null).
  void setTimeline(ScriptThread* timeline);
  // The text object of an edit-text node, made by the host and attached; null when the host makes none.
  NodeTextField* createEditText();
  // A property of the node's legacy script object as a Boolean: `fallback` unless the node's character
  // belongs to a player's movie and its timeline has a legacy object whose property reads as something
  // other than undefined.
  bool getAvm1Property(const char* name, bool fallback);
  // The property's value unconverted; undefined when there is none.
  uint64_t getAvm1PropertyValue(const char* name);
  // The legacy "trackAsMenu", by default the button character's track-as-menu flag.
  bool getTrackAsMenu();
  // The timeline whose scope runs the node's legacy scripts: for a timeline of a movie of version 5 or
  // below its own, else the nearest from the node upward that is neither a button nor an edit text.
  ScriptThread* ownerTimeline() const;

  // ---- transforms (sobject_transform.cpp) ----
  const MATRIX& matrix() const { return matrix_; }
  // Stores the matrix and rederives the script transform values (not for a timeline of version below 9).
  void setMatrix(const MATRIX& m);
  // Rederives the transform values from the present matrix in the player's form; answers the rotation.
  double updateTransformCache();
  // A script transform property (2 x scale, 3 y scale, 8 width, 9 height, 10 rotation) and the matrix
  // rebuilt from the values.
  void setTransformProperty(int index, double value);
  const TransformCache& transformCache() const { return transform_; }

  // ---- bounds and chains (sobject_bounds.cpp) ----
  // The version-8 rules of getBounds.
  void newBounds(const MATRIX& m, SRECT* out);
  // Fill bounds `fill` and stroke bounds `stroke` through `m`, outset by the stroke half-width.
  void strokeBounds(const SRECT& fill, const SRECT& stroke, const MATRIX& m, SRECT* out, int strokeBits);
  bool hasScale9() const;
  // ---- scale-9 mapping (sobject_scale9.cpp) ----
  // The content a scale-9 grid divides: a button's content bounds, else the node's and its direct
  // children's character bounds without strokes (text contributes nothing).
  void scale9ContentBounds(SRECT* out);
  // The mapping a node is drawn through under `parentMatrix`: its own grid's (filled into `out`), else for
  // a shape or morph shape the inherited one with the node's matrix in front (also into `out`), else null.
  const Scale9Info* scale9Info(const MATRIX& parentMatrix, Scale9Info* out, const Scale9Info* inherited);
  bool actsAsButton() const;
  // Bounds in stage coordinates (mode 0) or the button content bounds (mode 1).
  void stageBounds(SRECT* out, int mode);
  // Bounds of the node and its subtree in its parent's space, or in stage space with `useParents`.
  void calcBounds(SRECT* out, bool useParents, bool excludeStrokes, bool undoContentScale);
  void subtreeBounds(const MATRIX& parentMatrix, SRECT* out, bool useIdentity, bool excludeStrokes,
                     bool keepChild3DGlobal = false, bool undoContentScale = false,
                     const MATRIX* explicitMatrix = nullptr);
  // Bounds of a 3D node and its subtree through its 3D matrix (after `matrix` when given, or with its
  // ancestors' when asked), projected or with their corners transformed.
  void bounds3D(const MATRIX3D* matrix, SRECT* out, bool excludeStrokes, bool withAncestors,
                bool undoContentScale);
  // A cached surface with a 3D record in use.
  bool is3D() const;
  // The matrix and colour transform of the parent chain up to the root (the node's own excluded); false
  // when the chain does not reach a display list's root.
  bool parentChainMatrix(NodeChainState* out, SPOINT* point, bool applyContentScale);
  bool accumulateToRoot(NodeChainState* out, SPOINT* point, bool applyContentScale);
  // The matrix of the start node's ancestors up to the root.
  static MATRIX matrixToRoot(const SObject* start, bool surfaceOption, bool useSurfaceLayoutMatrix,
                             bool useCachedMatrices, bool undoContentScale);
  ColorTransform concatenatedColorTransform();
  const MATRIX* cachedMatrix() const;
  // The node's full matrix in raster pixels; relative to the view when asked.
  MATRIX pixelMatrix(bool relativeToView);
  // The node's transform to the device, formed top-down as the render walk forms it: the display list's
  // stage matrix (its twips matrix, or for `deviceFonts` its stage-to-device matrix), then each node's matrix
  // from the root node down to this one. An ancestor drawn into a surface of its own starts the chain with
  // its surface matrix (divided by the raster factor for device fonts); a chain that does not reach a root
  // node with stage matrices starts with a uniform scale (raster factor / 20, or 0.05 for device fonts).
  MATRIX deviceTransformChain(bool deviceFonts) const;
  // Raster units per device pixel where the node is drawn: the off-screen raster's while one draws, else its
  // window's (the main window's for a node in none); at least 1.
  int32_t rasterFactor() const;
  SRECT drawingAndChildrenPixelBounds();
  SPOINT cacheOffsetToRoot() const;
  void adjustPointForSurfaces(SPOINT* point) const;
  bool hasRequestedSurface() const;

  // ---- render objects (render_objects.cpp) ----
  // Builds the node's edges and colour records for its character, once per change (kept until
  // releaseRenderObjects). flags bit 0: edges only (hit tests, masks); `pass` 1 for the mask builder.
  virtual void buildRenderObjects(const RenderState& state, const Scale9Info* scale9, int flags, int pass);
  static constexpr int kEdgesOnly = 0x1;
  // The records of the last build, null when none.
  NodeRenderObjects* builtObjects() const;
  NodeRenderObjects* ensureBuiltObjects();
  // A solid colour record (colour 0xAARRGGBB) pushed on the node's records, through `transform` when given;
  // attached to the node's raster context when that has a canvas.
  ShapeColor* addColorRecord(uint32_t argb, const ColorTransform* transform);
  // The raster context of the node's active cached surface, else the display list's main raster context
  // when the node draws into the main surface, else its render surface's own.
  RasterContext* rasterContext() const;
  // The GPU renderer of the node's display list; null while it draws in software capture.
  NodeGpuRenderer* gpuRenderer() const;

  // ---- graphics read-back (graphics_read_back.cpp) ----
  // Reads the node's vector content back into `outputs` (and its children's when `recurse`, each child the
  // node may read): its render objects are rebuilt under `transform` (the node's transform relative to the
  // node whose graphics are read) with the read-back marks raised, and its edges chained into contours.
  // The styles in `outputs` are the nodes' colour records: read them before endReadBack.
  void readBackWalk(ContourOutputs* outputs, const NodeChainState& transform, bool recurse);
  // Releases the render objects the walk built (the subtree's with `recurse`) and lowers the marks.
  void endReadBack(bool recurse);

  // ---- invalidation pass and child removal (invalidate.cpp) ----
  // Invalidation-pass flags (`calcUpdate`'s pass flags and the node's own).
  static constexpr uint32_t kSelfChange = 0x8100001;
  static constexpr uint32_t kAnyChange = 0x8100003;
  static constexpr uint32_t kPassRecompute = 0x1;
  static constexpr uint32_t kPassInvisible = 0x20000;
  static constexpr uint32_t kPassInsideMask = 0x4000000;
  static constexpr uint32_t kPassInherited = 0x28140001;
  static constexpr uint32_t kChangedThisFrame = 0x800000;
  static constexpr uint32_t kWalkSurface = 0x20000000;
  // Turns the change bits of the subtree into device bounds and dirty rectangles, and clears them. `parent`
  // is the matrix and colour transform above the node (the display list's base for its root).
  void calcUpdate(const NodeChainState& parent, uint32_t passFlags);
  // The node's render surface, created (detached, without a display list) when it has none.
  RenderSurface* getRenderSurface();
  // Removes the children that can go now, recursively; true when some child stayed (a sprite whose unload
  // handlers are still queued, and what holds it).
  bool removeChildren();
  // Removes every child, recursively; children listed in `keep` are only unlinked.
  void destroyChildren(std::vector<SObject*>* keep);
  // Moves the subtree to another display list (null: none): children first; a cached surface takes the list
  // and a timeline the list's window, and a node whose display list changed releases its render objects
  // (they were built for the old list's raster and canvases).
  void setDisplayListTree(NodeWindow* list);

  // ---- script child management (child_management.cpp) ----
  // Invalidates, with expansion, where the drawn nodes of the subtree are shown: a node with a cached
  // surface its surface's rectangle (its children are inside it), other nodes their device bounds.
  void invalidateTree();

  // ---- render walk (render_walk.cpp) ----
  // Walk modes: 0 draws, 1 only builds (the GPU vector pre-pass).
  virtual void update(RasterContext* raster, RenderState& state, ShapeColor* clip, void* target,
                      const Scale9Info* nineSlice, int mode);
  // Node kinds that draw their content themselves (text-engine lines) answer true and draw it in
  // drawOwnContent (false: nothing was drawn); renderMetric names their render span.
  virtual bool drawsOwnContent() const { return false; }
  virtual bool drawOwnContent(RasterContext* raster, const RenderState& state, ShapeColor* clip,
                              void* target) {
    return false;
  }
  virtual const char* renderMetric() const { return ".rend.update.object"; }
  // Device text set aside by the walk (RasterContext::deferDeviceText), drawn onto `canvas` within `area`
  // after the raster's flush: through `walkMatrix` (twips to pixels) when given, else the node's chain to
  // the device. Nothing by default.
  virtual bool drawDeferredDeviceText(Canvas* canvas, const SRECT& area, const RenderState& state,
                                      const MATRIX* walkMatrix) {
    return false;
  }
  void updateChild(RasterContext* raster, const RenderState& parentState, ShapeColor* clip, void* target,
                   const Scale9Info* nineSlice, int mode);
  // `this` is the bracket's parent and `m` the clip-depth child; answers the sibling to continue with.
  SObject* updateClipBracket(SObject* m, RasterContext* raster, const RenderState& parentState,
                             ShapeColor* clip, void* target, int mode);
  void renderMask(RasterContext* raster, SObject* mask, ShapeColor** clipSlot, const RenderState* state);
  void buildMaskEdges(RasterContext* raster, const RenderState& state, ShapeColor* clipColor);
  bool subtreeDeviceBounds(const MATRIX& parentMatrix, SRECT* out);
  void reapplyClips(RasterContext* raster);
  void addClipEdgeCopies(RasterContext* raster);

  // ---- drawing paths of their own (node_draw_paths.cpp) ----
  // The solid-rectangle path: a node whose edges are at most 16 axis-aligned solid rectangles fills them
  // straight into the software canvas. False when the node does not qualify or cannot be filled so (the
  // caller then rasterises it; nothing was drawn).
  bool fillSolidRectangles(RasterContext* raster, ShapeColor* clip, const RenderState& state);
  // Draws what was added so far, then adds the clips in force again (with a clip).
  void flushAndReapplyClips(RasterContext* raster, ShapeColor* clip);
  // Unites the bounds of every edge of the subtree into `out`.
  void maskEdgeBounds(SRECT* out) const;
  // The video path of a video node; `drawing` false only looks up the node's video plane. True when the
  // node's video was shown.
  bool drawVideo(RasterContext* raster, RenderState& state, ShapeColor* clip, bool drawing);
  // The hole the platform's video output shows through: `bounds` through the state's matrix, added to the
  // raster under the clip.
  void drawVideoHole(RasterContext* raster, RenderState& state, ShapeColor* clip, const SRECT& bounds);
  // A straight edge from `from` to `to`: given to `stroke` when there is one; else, unless it is horizontal
  // and graphics data are not being extracted (`list`), added to `edges` filled with `color`.
  static void addStraightEdge(SPOINT from, SPOINT to, ShapeColor* color, uint8_t kind,
                              std::vector<NodeEdge>* edges, StrokeSegmentSink* stroke,
                              const NodeWindow* list);
  // The video hole's form: always added, as a winding edge.
  static void addStraightEdge(SPOINT from, SPOINT to, ShapeColor* color, std::vector<NodeEdge>* edges);

  // ---- rectangular clips (sobject_bounds.cpp) ----
  // Whether every clip of `chain` (a clip colour and those it lies under) comes from a mask or clip layer
  // made of rectangles; `rect` (when given) receives their intersection in device pixels, intersected with
  // what it held when not empty. `searchSiblings` also looks for clip layers among earlier siblings.
  bool rectangularClip(ShapeColor* chain, SRECT* rect, bool searchSiblings);
  // Whether the subtree of this mask is made of rectangles (two straight vertical edges per node with
  // edges): their union goes into `rect`, and `flag` stays true while each rectangle contains, or lies
  // inside, the union so far.
  bool maskRectangles(bool* flag, SRECT* rect) const;

  // ---- hit tests (hit_test_node.cpp); points in device units ----
  // One node without its children: text by rectangle, a node acting as a button by its outline in shape
  // mode (nothing else is hit in shape mode), else by its fills inside its device bounds. `state` is the
  // node's own; `nearest` (when given) takes the nearest candidate within its tolerance.
  bool hitTestNode(const RenderState& state, const Scale9Info* nineSlice, SPOINT point, NearestPoint* nearest,
                   bool shapeMode);
  // The nonzero winding test of the node's subtree (a mask or a clip bracket). Mode 1 answers the node when
  // hit, else null; mode 0 the sibling to continue with: the next one when hit (the bracket is open), else
  // the first beyond the clip depth. `counter` null starts a count of the node's own.
  SObject* hitTestShape(const RenderState& parentState, const Scale9Info* nineSlice, SPOINT point, int mode,
                        int32_t* counter);
  // Every node of the subtree under the point: `*hit` is left at the last one found (unchanged when none);
  // the script objects of the nodes hit are appended to `results` when given.
  void hitTestTree(SObject** hit, const RenderState& parentState, const Scale9Info* nineSlice, SPOINT point,
                   SPOINT rawPoint, HitProximityQuery* query, bool forceVisible, bool shapeMode,
                   std::vector<QZgc::RCObject*>* results);
  // The topmost interactive node under the point for pointer events (null when none). Mouse mode 1 lets
  // legacy sprites be targets.
  void findInteractiveAt(SObject** hit, const RenderState& parentState, const Scale9Info* nineSlice,
                         SPOINT point, SPOINT rawPoint, HitProximityQuery* query, bool maskMode,
                         int mouseMode);
  bool isDescendantOf(const SObject* ancestor) const;  // the node itself or below it
  // `q` is this node or an ancestor of it, or the raster context's subject node or an ancestor of that.
  bool isAncestorOfEither(const RasterContext* raster, const SObject* q) const;
  bool isInButton() const;            // the parent is a button or a SimpleButton's node
  bool isInButtonModeSprite() const;  // some ancestor is a Sprite in button mode

  // ---- plain state ----
  int32_t depth = 0;
  uint32_t flags = 0;
  int32_t childCount = 0;
  SRECT devBounds;

  // Read-only views of the links (stores go through linkChild / unlinkChild).
  SObject* parent() const { return parent_; }
  SObject* nextSibling() const { return nextSibling_; }
  SObject* firstChild() const { return firstChild_; }

 protected:
  SObject();

 private:
  NodeHost* host() const { return nodeHostOf(this); }
  bool floatMatrices() const;
  void buildShape(const RenderState& state, const Scale9Info* scale9, bool edgesOnly, int pass);
  // With a GPU context: the shape or morph tessellated once per context kind into the character's slot,
  // then drawn through the state. True when the GPU took the build (the node builds no edges).
  bool buildGpuShape(const RenderState& state, const Scale9Info* scale9);
  // With a GPU context: a placed bitmap as a textured rectangle over its bounds.
  void buildGpuBitmap(const RenderState& state);
  // With a GPU context: the node's drawing list, exported once per context kind and drawn.
  void buildGpuDrawing(DrawingList& list, const RenderState& state, const Scale9Info* scale9);
  void buildBitmap(const RenderState& state, bool edgesOnly);
  // Without a GPU context: a video node's current picture as a bitmap fill over the character's bounds.
  void buildVideo(const RenderState& state, bool edgesOnly);
  void buildDrawing(const DrawingList& list, const RenderState& state, const Scale9Info* scale9,
                    bool edgesOnly, int pass);
  void buildStaticText(const RenderState& state, bool edgesOnly);
  void requestQuit();
  bool isClipLayer() const { return clipDepth() != 0; }
  // Hit-test steps (hit_test_node.cpp).
  bool hitPassesMask(SPOINT point, bool useCachedMatrices, bool* shapeMode);
  bool mapHitPoint(SPOINT rawPoint, MATRIX* matrix, SPOINT* point);
  // The parent state and the point a test descending from the display list's root reaches this node with
  // (`rawPoint` as the pointer gave it); false when the point maps onto no ancestor on the way.
  bool hitStateAbove(SPOINT rawPoint, RenderState* state, SPOINT* point);
  bool windingHit(const RenderState& state, const Scale9Info* nineSlice, SPOINT point);
  void countShapeWinding(const RenderState& state, const Scale9Info* nineSlice, SPOINT point,
                         int32_t* counter);
  bool hitTestRectangle(const MATRIX& m, const SRECT& r, SPOINT point, NearestPoint* nearest);
  SObject* findInteractiveChild(const RenderState& state, const Scale9Info* nineSlice, SPOINT point,
                                SPOINT rawPoint, HitProximityQuery* query, int mouseMode);
  bool anythingUnder(const RenderState& parentState, const Scale9Info* nineSlice, SPOINT point,
                     SPOINT rawPoint, HitProximityQuery* query, SObject* asTarget, bool shapeMode,
                     bool forceVisible);
  bool hitTestButton(const RenderState& state, const Scale9Info* nineSlice, SPOINT point, SPOINT rawPoint,
                     HitProximityQuery* query, bool vm);
  void invalidateDeviceBounds();
  void dropFromDisplayList();
  void storeAux(SObjectAuxiliaryData* record);
  void releaseOwnRenderObjects();
  // subtreeBounds under the node's full matrix `m`, at `depth` levels below the node measured first.
  SRECT flatSubtreeBounds(const MATRIX& m, bool excludeStrokes, bool keepChild3DGlobal, bool undoContentScale,
                          int depth);
  // Releases the node's own render objects and what its kind adds (a text line's, a text field's render
  // state); answers the button state whose subtree must go too, null when none.
  SObject* releaseNodeRenderObjects();
  // The hit-test records of a legacy button definition, measured through temporary nodes.
  void legacyButtonBounds(const MATRIX& m, SRECT* out, int mode);
  // With `finalizing` (from the sweep) no other collected object is touched.
  void destroyNode(bool finalizing);

  bool destroyed_ = false;
  int32_t kind_ = -1;
  QZgc::GCMember<SObject> parent_;
  QZgc::GCMember<SObject> nextSibling_;
  QZgc::GCMember<SObject> firstChild_;
  QZgc::AtomMember name_;
  CharacterDef* character_ = nullptr;
  QZgc::GCMember<QZgc::GCObject> childList_;
  bool childListWhole_ = false;  // the valid child list holds every child, in chain order
  MATRIX matrix_;
  TransformCache transform_;
  // The cache is what setMatrix derived from the present linear part of the matrix.
  bool transformFromMatrix_ = false;
  QZgc::GCMember<ScriptThread> timeline_;
  // The rare-field record: a collected pointer, or the host's shared default tagged with bit 0 (1: none).
  uintptr_t aux_ = 1;
  RenderSurface* renderSurface_ = nullptr;
  NodeResource* renderObjects_ = nullptr;
  NodeRenderNode* renderNodes_ = nullptr;
  QZgc::RCMember<QZgc::RCObject> scriptObject_;
  QZgc::GCWeak<QZgc::RCObject> weakScriptObject_;
};

// The legacy names of the blend modes 0 to 14 (index = mode); null for 15 (shader) and beyond.
const char* blendModeName(int mode);
// The blend mode a legacy name stands for, -1 for a name of none.
int blendModeFromName(const char* name);
// A character's scaling grid (empty, and false, when it has none or its record is cut short).
bool readCharacterScalingGrid(const CharacterDef* def, SRECT* out);

}  // namespace coreplayer
