// The core player as the movie side's hosts. Each host interface of the movie code has a neutral default for
// every operation; these adapters answer what the core player has the data for and leave the rest to the
// defaults (script objects, text fields and load events come with the script engines and the loaders).
// - `PlayerNodeHost`: the content version, the main window, whether the player shuts down or quits, and the
//   drag it ends when the dragged node goes; the quit request of corrupt data, a removed sprite's unload
//   event and queued actions, the debugger's node-removed notice and new drawing-command lists, and what
//   static text in device fonts needs (its movie's fonts, the platform's font service); attached to the
//   player's collector while the player lives.
// - `PlayerPlacementHost`: the collector nodes are made in, the content version, the player's name table
//   and instance counter, the main display list's root, the state a new button shows (a tracked button
//   rebuilt by its timeline keeps its state) and the window references a removed node leaves.
// - `PlayerTagSink`: the timelines' placement records build the display list, with names from the
//   player's name table.
// - `PlayerButtonHost`: what buttons ask of the player: the content version, the view, the abort flag, the
//   placement of their state children with their filters, whether a node lies under the stage root, their
//   queued actions and handler calls on the player's main action list, and their transition sounds.
// - `PlayerLoadHost`: the content version, shutting down, the clock, the view's layout after a load, and the
//   first frame, which starts the player.
// - `PlayerLegacyHost`: for the player's bridge to the first script engine, the running code's versions,
//   the collector and the player's name table, the security contexts, the clock, the quit request, the root
//   movie and its target paths and frame labels, the node tree, and the one global object whose listeners
//   hear the legacy events.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "player/core/legacy/legacy_host.h"
#include "player/core/player/url_request.h"
#include "player/movie/node/button_states.h"
#include "player/movie/node/node_host.h"
#include "player/movie/stream/load_state.h"
#include "player/movie/timeline/placement.h"

namespace coreplayer {

class CorePlayer;

class PlayerNodeHost : public NodeHost {
 public:
  PlayerNodeHost(CorePlayer* player, QZgc::GC* gc) : NodeHost(gc), player_(player) {}

  bool usesFloatMatrices() const override;
  int32_t contentVersion() const override;
  int32_t maxSwfVersion() const override;
  bool isShuttingDown() const override;
  bool hasQuitRequest() const override;
  NodeWindow* mainWindow() const override;
  SObject* dragTarget() const override;
  void endDrag() override;
  // Corrupt movie data met while drawing raises the player's quit request.
  void requestQuit() override;
  // A sprite's timeline that goes with its node: its unload clip event, then its entries of the player's
  // main and fourth action lists.
  bool dispatchUnload(ScriptThread* timeline) override;
  void dropQueuedActions(ScriptThread* timeline, bool onlyForeignCode) override;
  // The player's debugger, when active, hears of the node.
  void noteNodeRemoved(SObject* node) override;
  // The node's drawing-command list.
  NodeDrawing* createDrawing(SObject* node) override;
  // An edit-text node's text object, from the text system the player's parts were given.
  NodeTextField* createEditText(SObject* node) override;
  // The player's own telemetry.
  ::Telemetry* telemetry() const override;
  // A bitmap placed by the timeline: its wrapper's decoded pixels, which never change (no dirty area).
  bool placedBitmap(const SObject* node, PlacedBitmapInfo* out) override;
  void clearBitmapDirtyRect(const SObject* node) override;
  // Where a stage point (pixels) meets the plane of a node drawn through its projection, as the display
  // list draws it: the node's twips; the point as it was when it misses the plane.
  SPOINT globalToLocal3D(SObject* node, SPOINT point) override;
  // The script VM core's sampler, when the player has a core.
  void samplerCheck() override;
  // Device fonts: the fonts of the text's movie, the node's raster, and the platform's font service.
  std::unique_ptr<DeviceTextHost> deviceTextHost(SObject* node, RasterContext* raster) override;
  // The platform's font service (this platform's headless one unless replaced; it stays the caller's).
  void setFontService(PlatformFontService* fonts) { fonts_ = fonts; }
  PlatformFontService& fontService() const { return *fonts_; }
  // The script display objects as the nodes see them: the neutral bridge until the display natives install
  // theirs (it stays the caller's; null puts the neutral one back).
  DisplayObjectBridge* displayObjects() override { return bridge_ ? bridge_ : NodeHost::displayObjects(); }
  void setDisplayObjects(DisplayObjectBridge* bridge) { bridge_ = bridge; }
  // Cached surfaces: the renderer's record over the main display list, and the player's flag.
  CachedSurface* createCachedSurface(SObject* node) override;
  void noteCachedSurfaces() override;
  // The legacy property setters' conversions, through the player's legacy engine: a blend mode from its
  // name or its number (1, normal, for anything else).
  bool atomToBoolean(uint64_t value) override;
  int blendModeFromValue(uint64_t value) override;
  // The legacy filters property: the surface's filter list as a new array of legacy filter objects, and
  // the list replaced by copies of the filters an array of them holds (legacy_filter_objects.h).
  uint64_t filtersArray(CachedSurface* surface) override;
  bool replaceFilters(CachedSurface* surface, uint64_t value) override;
  // A property of the legacy object of the node's timeline (movie_clip_object.cpp).
  bool readLegacyProperty(SObject* node, const char* name, bool strictScope, uint64_t* value) override;

 private:
  CorePlayer* player_;
  PlatformFontService* fonts_ = &headlessFontService();
  DisplayObjectBridge* bridge_ = nullptr;
};

class PlayerPlacementHost : public PlacementHost {
 public:
  PlayerPlacementHost(CorePlayer* player, QZgc::GC* gc) : PlacementHost(gc), player_(player) {}

  int32_t contentVersion() const override;
  // A placed edit-text node gets its text object.
  void createTextField(SObject* node) override;
  // A placed embedded video stream gets the platform's display decoder of its codec.
  void createVideoObject(SObject* node) override;
  SObject* windowRoot(Window* w) override;
  void saveTextFocus(Window* w) override;
  void clearTextFocus(Window* w) override;
  ScriptAtom internName(const std::string& text) override;
  std::string nextInstanceName() override;
  // Queued with the script VM core for the execute-queued pass.
  void constructScriptObject(SObject* node) override;
  // Through the legacy bridge's constructNodeObject, in the security context of the node's movie.
  void constructLegacyNode(SObject* node) override;
  // A new button takes the state of a tracked button whose identity it has, else a legacy button shows
  // its up state.
  void showPlacedButton(SObject* node) override;
  // The window (the main one for null) stops tracking the node and draws again.
  void forgetNode(Window* w, SObject* node) override;
  void keepTrackedNode(Window* w, SObject* replaced, SObject* kept) override;
  // A connected debugger is told of the node that leaves; the node always goes.
  bool releaseRemovedNode(SObject* node) override;

 private:
  CorePlayer* player_;
};

class PlayerTagSink : public DisplayListSink {
 public:
  explicit PlayerTagSink(CorePlayer* player);

  ScriptAtom internName(ScriptThread* t, const char* name) override;
  // A bitmap definition's image (a MovieImage), decoded when a fill first needs it.
  void* createImage(CharacterDef* def) override;
  void releaseImage(CharacterDef* def, void* image) override;
  // A bitmap the timeline places shows its definition's decoded pixels (a PlacedImage).
  void attachBitmapState(CharacterDef* wrapper, CharacterDef* bitmap) override;
  void setBackgroundColor(Window* w, uint32_t rgb, int priority) override;
  // Clip duplication: the source node's character, matrix, colour transform and clip depth; after the
  // placement its scale-9 grid, its filters and (version 9 and later) its blend mode.
  bool describeClip(ScriptThread* source, ClipSnapshot* out) override;
  void copyClipState(SObject* node, ScriptThread* source) override;
  // DoAction blocks go on the player's main action list, DoInitAction blocks on its init-action list, by
  // their position in the timeline's movie data.
  void queueAction(ScriptThread* t, int32_t filePosition, int32_t length) override;
  void queueInitAction(ScriptThread* t, int32_t filePosition, int32_t length) override;
  // The player's before-action hook, when the platform installed one.
  void beforeAction(ScriptThread* t) override;
  // The bytes of the record that lie in the movie's data go to the script VM, which decodes them.
  void decodePlacementMetadata(ScriptThread* t, PlaceInfo& info, int32_t position, int32_t length) override;
  // Outside a seek, the script VM learns that the timeline's node entered a frame (its frame script).
  void finishFrame(ScriptThread* t, bool seeking) override;

 private:
  void queueBlock(int list, ScriptThread* t, int32_t filePosition, int32_t length);
  CorePlayer* player_;
};

class PlayerButtonHost : public ButtonHost {
 public:
  explicit PlayerButtonHost(CorePlayer* player) : player_(player) {}

  int32_t contentVersion() const override;
  bool hasViewClient() const override;
  bool aborted() const override;
  void abortPlayer() override;
  PlacementHost* placement() override;
  bool isUnderRoot(const SObject* node) const override;
  // Through the display natives' bridge, when it shows script buttons (ScriptButtonView).
  void showScriptButtonState(SObject* node, int32_t state) override;
  // On the main action list, for the timeline nearest above the button.
  void queueButtonActions(SObject* button, int32_t position, int32_t length) override;
  // The legacy handler call of a button's clip event, on the main action list.
  void queueClipEventHandler(ScriptThread* timeline, uint32_t mask) override;
  // A transition sound is started for the timeline nearest above the button and handed to the player's
  // mixer like the timeline's own event sounds.
  void startButtonSound(SObject* button, CharacterDef* sound, SwfBitParser& info) override;
  // The tag sink's reader, so that button records show their filters as placements do.
  const FilterListCodec* filterListCodec() const override;

 private:
  CorePlayer* player_;
};

class PlayerLoadHost : public LoadHost {
 public:
  explicit PlayerLoadHost(CorePlayer* player) : player_(player) {}

  uint32_t contentVersion() const override;
  bool isShuttingDown() const override;
  double currentTimeMillis() override;
  void resizeView(ScriptPlayer* movie) override;
  // The first frame starts the player (`CorePlayer::showFirstFrame`).
  bool firstFrameShown() const override;
  void showFirstFrame(ScriptPlayer* movie) override;
  // A movie flagged to play to its end on completion runs its tags to its last frame.
  bool playsToEndOnCompletion(ScriptPlayer* movie) override;
  void playToEnd(ScriptPlayer* movie) override;
  // The movie's legacy object gets onLoad(success), a sound holder (kind 9) nothing.
  bool legacyMedia(ScriptPlayer* movie, int kind, const uint8_t* data, int32_t length) override;
  void callOnLoad(ScriptPlayer* movie, bool success) override;
  // The data object a data-load movie answers to (its loader names it; null forgets it). The end of the
  // load hands the text, or undefined, to that object's onData, inside the object's security context.
  void setDataTarget(ScriptPlayer* movie, std::shared_ptr<UrlTargetObject> target);
  void deliverOnData(ScriptPlayer* movie, const std::string* text) override;
  // The player's debugger loads the legacy movie's debug information and holds its frames meanwhile.
  bool debuggerHolds(ScriptPlayer* movie) override;
  void queueDebugInfoRequest(ScriptPlayer* movie, const std::string& url) override;
  void debuggerMovieComplete(ScriptPlayer* movie) override;

 private:
  CorePlayer* player_;
  std::unordered_map<ScriptPlayer*, std::shared_ptr<UrlTargetObject>> dataTargets_;
};

class PlayerLegacyHost : public LegacyHost {
 public:
  explicit PlayerLegacyHost(CorePlayer* player) : player_(player) {}
  CorePlayer* corePlayer() override { return player_; }
  bool usesCodePage() override;

  // Without a running action context the root movie's version decides.
  bool isCaseSensitive() override;
  // The player's innermost action context answers; the end of an action batch processes the queued actions.
  bool hasActionContext() override;
  int32_t actionNestingDepth() override;
  void runQueuedActions() override;
  int32_t actionContextVersion() override;
  bool actionContextIsVersion4() override;
  int32_t contentVersion() override;
  QZgc::GC* collector() override;
  String16Owner& strings() override;
  ScriptAtom internString(StringRep16* text) override;
  QZgc::GCObject* currentSecurityContext() override;
  // The root movie's record, and the player's domain comparison of two records.
  QZgc::GCObject* rootSecurityContext() override;
  bool sameDomain(QZgc::GCObject* a, QZgc::GCObject* b) override;
  void requestQuit() override;
  int32_t currentTimeMs() override;
  ScriptThread* rootMovie() override;
  int32_t movieVersion(ScriptThread* clip) override;
  int32_t frameOfLabel(ScriptThread* clip, const char* label) override;
  std::string targetPath(ScriptThread* clip, char separator) override;
  // Movies and their nodes: a layer's movie answers its node, and a layer's node its movie (the timelines
  // of sprites have no movie here).
  SObject* movieNode(ScriptThread* clip) override;
  ScriptThread* nodeMovie(SObject* node) override;
  // A timeline's object (a movie's or a sprite's), made on first use for timelines of legacy content.
  ScriptObject* movieObject(ScriptThread* clip) override;
  ScriptObject* nodeObject(SObject* node) override;
  ScriptAtom instanceName(SObject* node) override;
  // The export name of the node's character, as the registered classes are named; undefined without one.
  ScriptAtom symbolName(SObject* node) override;
  SObject* layerNode(int32_t level) override;
  SObject* parentNode(SObject* node) override;
  SObject* firstChild(SObject* node) override;
  SObject* nextSibling(SObject* node) override;
  int32_t characterKind(SObject* node) override;
  SObject* windowRoot(SObject* node) override;
  ScriptObject* globalObject() override;
  // The built-in clip properties: the host's indexes are 1-based, the player's 0-based.
  int32_t builtInPropertyIndex(ScriptAtom name) override;
  bool getClipProperty(ScriptObject* clip, int32_t index, ScriptAtom* out) override;
  void setClipProperty(ScriptObject* clip, int32_t index, ScriptAtom value) override;
  // The player's notes of property stores. Without a debugger agent there is no definition position, no
  // store report and no prototype-limit warning: those hooks keep their defaults.
  bool buildingGlobalObject() override;
  // A connected debugger hears of new objects, stores and faults of the legacy engine.
  void objectCreated(ScriptObject* object) override;
  void objectDestroyed(ScriptObject* object) override;
  void debuggerPropertyStored(ScriptObject* object, ScriptAtom name, ScriptAtom value,
                              uint32_t attributes) override;
  void debuggerFault(int32_t kind) override;
  void debuggerRecursionLimit() override;
  bool handlerPropertiesNoted() override;
  void noteHandlerProperties() override;
  void prototypeChainOverflow() override;
  // Text fields bound to variables: the player's binding table and its changed-variable table.
  bool hasBoundTextFields() override;
  ScriptAtom fullVariablePathOf(ScriptObject* clip, ScriptAtom name) override;
  bool refreshBoundField(StringRep16* variable) override;
  void variableChanged(ScriptAtom path) override;
  // The player's one global object (the root security context's), once legacy code built it; a broadcast
  // to its listeners runs in its security context.
  int32_t globalObjects(ScriptObject** out, int32_t max) override;
  // Running code reaches an object of another security domain only where a cross-domain permission lets
  // it, and first-engine content has no such permission here: it is refused. Player code (no current
  // context), objects without a context and the access kind 2 are let through.
  bool checkObjectAccess(ScriptObject* object, int32_t accessKind) override;
  void enterContextScope(ScriptObject* global) override;
  void leaveContextScope(ScriptObject* global) override;

 private:
  CorePlayer* player_;
  std::vector<std::pair<QZgc::GCObject*, QZgc::GCObject*>> savedContexts_;  // current and second
};

}  // namespace coreplayer
