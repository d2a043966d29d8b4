// The core player's display list as a stage host (the window its nodes see). View sizing
// (view_sizing.cpp): the view that shows its root movie, the camera that maps stage twips to view pixels
// (chosen here from the scale mode, the alignment, the zoom rectangle and the full-screen source
// rectangle; the camera arithmetic itself is the window's), the stage size that scripts see with its
// "onResize" notice, the focus rectangle's refresh and the debugger's zoom. Focus (focus.cpp): the focus
// node with the notices of both script worlds and the text-input focus. Keyboard navigation
// (tab_order.cpp): the tab order, arrow moves, pressing the focused button, the button focus highlight and
// focus saving on deactivation. Script dispatch, text fields and the platform text input are reached
// through the virtual hooks below, which the script VM, the text code and the platform view provide.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "player/core/player/player_parts.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "player/movie/node/cache_object_lists.h"
#include "player/movie/node/node_neighbours.h"

namespace QZgc {
class GCRoot;
}

namespace coreplayer {

class CanvasFactory;
class CorePlayer;
class MemoryCanvasFactory;
class NodeTreeRoot;
class PlayerCachedSurface;
class PlayerMainSurface;
class DisplayContext;
class GpuStageRenderer;
class PlayerWindowHost;
class ScriptPlayer;
class SObject;
class Window;

// The platform view and the window's camera, as view sizing sees them.
class StageView {
 public:
  virtual ~StageView() = default;
  // The view's bounds in device pixels ({0, width, 0, height}).
  virtual SRECT bounds() const = 0;
  virtual bool isFullScreen() const { return false; }
  // The display record's pixel ratio (device pixels per stage pixel) and twips per pixel.
  virtual double pixelRatio() const { return 1.0; }
  virtual int32_t twipsPerPixel() const { return 20; }
  // Redraw kind 1: an immediate redraw; 2: the view updates its surfaces.
  virtual void redrawNow() {}
  virtual void updateSurfaces() {}
  virtual void fullScreenUpdate() {}
  // A redraw of the list shown: the "render" broadcast, the window's render pass, then `present`. A view
  // that brackets the pass with its own display steps overrides it.
  virtual void redraw(PlayerDisplayList* list);
  // The window's render pass of a redraw has run: the view puts the frame on screen.
  virtual void present() {}
  // The window's camera: source rectangle (twips), destination rectangle (pixels), supersampling shift and
  // mode; and the resulting stage-to-view matrix.
  virtual void setCamera(const SRECT& source, const SRECT& destination, int32_t shift, uint32_t mode) {}
  virtual MATRIX stageToViewMatrix() const { return MATRIX::identity(); }
  // The input side the core player calls: the point tracker (hit test, focus and button tracking at a view
  // point; true when anything changed), the mouse lock, the cursor refresh and the invalidation of a view
  // rectangle in pixels.
  virtual bool trackButtonPoint(SPOINT point, bool buttonDown, int32_t clickCount) { return false; }
  virtual bool isMouseLocked() { return false; }
  virtual void updateCursor() {}
  // The display side the Stage reads: whether the view has a display context, that context's driver
  // description (false when it gives none), whether it lets scripts switch vsync, and the view's platform
  // flag (set at first), which `Stage.vsyncEnabled` reads and writes.
  virtual bool hasDisplayContext() const { return false; }
  // The display context itself, null without one.
  virtual DisplayContext* displayContext() const { return nullptr; }
  virtual bool displayDriverInfo(std::string* out) const { return false; }
  virtual bool vsyncControlAvailable() const { return false; }
  virtual bool platformFlag() const { return true; }
  virtual void setPlatformFlag(bool on) {}
  virtual void invalidateRect(const SRECT& pixels) {}
  // The script focus events of the display list's focus changes: "focusIn" or "focusOut" on a node's
  // display object, and the cancelable "keyFocusChange" and "mouseFocusChange" (true when prevented).
  virtual void dispatchFocusEvent(SObject* target, const char* type, SObject* related) {}
  virtual bool dispatchFocusChange(SObject* owner, const char* type, SObject* related, int32_t keyCode) {
    return false;
  }
  // The node's display object has its needsSoftKeyboard flag set.
  virtual bool needsSoftKeyboard(SObject* node) { return false; }
  // The platform's input method, as the view's client offers it: a view without one is disabled, in mode
  // "UNKNOWN", and refuses every change.
  virtual bool isIMEEnabled() const { return false; }
  virtual bool setIMEEnabled(bool enabled) { return false; }
  virtual std::string getIMEConversionMode() const { return "UNKNOWN"; }
  virtual bool setIMEConversionMode(const std::string& mode) { return false; }
  // The orientation mode the full-screen size is given in (1 portrait, 2 landscape, 0 any).
  virtual int32_t orientationMode() const { return 0; }
};

// The platform text input of the view (soft keyboard and native text editing).
class PlatformTextInput {
 public:
  virtual ~PlatformTextInput() = default;
  virtual bool firstState() const { return false; }
  virtual bool secondState() const { return false; }
  virtual void setInputSwitch(bool on) {}
  virtual void focusChanged(int32_t argument) {}
  virtual void start() {}
  virtual void clear(int32_t argument) {}
  virtual bool keyboardShown() const { return false; }
  virtual void lowerKeyboard() {}
  // The platform setting that tracks the soft keyboard.
  virtual bool keyboardTracking() const { return false; }
};

// Kinds of focus change: 1 pointer, 2 key, 4 deactivation, 5 press.
enum FocusChangeKind : int32_t {
  kFocusByPointer = 1,
  kFocusByKey = 2,
  kFocusByDeactivation = 4,
  kFocusByPress = 5
};

// One entry of a tab order.
struct TabEntry {
  SObject* node = nullptr;
  SRECT bounds;
  int32_t key = 0;
};

// View flags: the scale mode in bits 0-3, the alignment in bits 4-7.
enum ViewFlags : uint32_t {
  kScaleShowAll = 0,
  kScaleNoBorder = 1,
  kScaleExactFit = 2,
  kScaleNoScale = 3,
  kScaleModeMask = 0xF,
  kAlignLeft = 0x10,
  kAlignRight = 0x20,
  kAlignTop = 0x40,
  kAlignBottom = 0x80,
  kNoAlignment = 0x100,
  kZoom100Allowed = 0x1000,
};

class PlayerDisplayList : public DisplayListPart, public NodeWindow {
 public:
  explicit PlayerDisplayList(CorePlayer* player);
  ~PlayerDisplayList() override;

  // ---- NodeWindow
  SObject* rootNode() const override { return root; }
  MATRIX viewMatrix() const override { return view_ ? view_->stageToViewMatrix() : MATRIX::identity(); }
  // A node is being destroyed: no slot of the display list or of the player's keyboard focus keeps it.
  void forgetNode(SObject* node, bool playerLive) override;
  // What the render passes read, from the window (player_window.cpp).
  void setNeedsRender() override;
  int32_t rasterFactor() const override;
  bool stageMatrices(MATRIX* twips, MATRIX* toDevice) const override;
  bool stageBounds(SRECT* out) const override;
  RenderSurface* mainSurface() const override;
  RasterContext* mainRaster() const override;
  bool extractingGraphics() const override;
  bool drawsDeviceText() const override { return deviceText; }
  // The GPU faces of the view's display context (null while it draws in software).
  GpuCompositing* gpuContext() const override;
  NodeGpuRenderer* nodeGpuRenderer() const override;
  GpuStageRenderer* gpuStageRenderer() const;
  void setGraphicsReadBack(bool ownNode, bool on) override;
  // The two lists of cache-as-bitmap script objects.
  void addCacheObject(int list, QZgc::RCObject* object) override { cacheObjects_.add(list, object); }
  void removeCacheObject(int list, QZgc::RCObject* object) override { cacheObjects_.remove(list, object); }
  QZgc::RCObject* lastRegisteredCacheObject(int list) const override { return cacheObjects_.last(list); }

  // ---- the root node and the window that draws the display list (player_window.cpp)
  // The root node every movie of the display list is placed under (kept alive by the display list); the
  // teardown lets it go.
  void createRootNode() override;
  void detachTree() override;
  // The player's root movie shows in this window: its timeline receives the window (the background colour
  // of its SetBackgroundColor tags reaches the window) and its node's subtree moves to this list. Done at
  // construction when the root movie exists; the newest list wins.
  void bindRootMovie();
  Window* window() const { return window_.get(); }
  Window* timelineWindow() override { return window_.get(); }
  // The window shows `root` (on the main surface) from the next render calculation on.
  void showRoot();
  // The view redraws: the window's render pass over the root, then the view presents the frame.
  // The root shown, then the view's redraw (without a view: the render broadcast and the render pass).
  void redraw() override;
  // The "render" event to the stage's listeners when a script asked for it (invalidate).
  void broadcastRender();
  // A destroyed node is no longer shown as the window's root nor tracked as its button.
  void forgetShownRoot(SObject* node);
  // The nodes' cached surfaces (player_surfaces.h): the display list cuts them loose when it goes; their
  // canvases come from the view's factory, or are memory canvases without one.
  CachedSurface* createCachedSurface(SObject* node);
  void addSurface(PlayerCachedSurface* surface) { surfaces_.insert(surface); }
  void removeSurface(PlayerCachedSurface* surface) { surfaces_.erase(surface); }
  CanvasFactory* surfaceCanvases();
  CanvasFactory* canvasFactory = nullptr;  // borrowed; the view's
  // The render calculation's full-screen scale: the smaller of window over source size per axis while the
  // renderer scales the full-screen source rectangle itself, else 1. The stage view maps touch points
  // through the source rectangle only while it is 1.
  float fullScreenScaleFactor = 1.0f;

  CorePlayer* player() const { return player_; }
  // The view (borrowed; null for a window without one).
  void setView(StageView* view) { view_ = view; }
  StageView* view() const { return view_; }
  bool hasView() const override { return view_ != nullptr; }

  // Recomputes the camera (after the stage size); kind 1 redraws at once, 2 updates the view's surfaces.
  void resizeView(int kind) override;
  // Recomputes the stage size that scripts see and reports a change.
  void onResize(int kind);
  void refreshFocusRect();
  // The debugger's zoom: a size (twips) around a centre (twips); a 16.16 factor around a view point (the
  // middle when null); the whole stage; one view pixel per stage pixel.
  void zoomTo(int32_t width, int32_t height, SPOINT centre);
  void zoomBy(int32_t factor, const SPOINT* viewPoint);
  void zoomShowAll();
  void zoom100();

  // The root movie shown (the core player's when none is set).
  ScriptPlayer* shownMovie() const;
  uint32_t scaleMode() const { return viewFlags & kScaleModeMask; }
  // The stage's show-menu flag (the host's "showmenu" command).
  bool showMenu = true;
  // The hosting page's zoom; no page hosts the player here, so it stays 1.
  float zoomFactor = 1.0f;
  void setScaleMode(uint32_t mode) { viewFlags = (viewFlags & ~kScaleModeMask) | (mode & kScaleModeMask); }

  // ---- focus (focus.cpp)
  void setFocus(SObject* node, SObject* related);
  // True when the old or the new text field is not editable.
  bool setTextInputFocus(SObject* node, bool notify);
  // Refreshes the focus rectangle when the focus node lies at or below `node`.
  void refreshFocusRectFor(SObject* node);

  // ---- keyboard focus and tab order (tab_order.cpp)
  std::vector<TabEntry> buildTabList();
  void collectTabCandidates(SObject* parent, std::vector<TabEntry>* out, bool* explicitMode);
  bool isTabEnabled(SObject* node, int32_t* tabIndex);
  // With `edge` the order does not wrap: -1 or +1 when the first or last node would be passed, else 0.
  void tabNavigate(bool backwards, int32_t* edge);
  // Directions: 0 up, 1 down, 2 right, 3 left.
  void arrowNavigate(int32_t direction);
  bool pressFocus();
  void syncFocusWithRect();
  void moveKeyboardFocus(SObject* node, int32_t kind, SObject* argument);
  void setButtonFocus(SObject* node, bool pressed, int32_t kind);
  // True when a listener prevented the change.
  bool sendFocusChange(SObject* newFocus, int32_t kind, int32_t keyCode);
  // The window's activation change: the focus is saved, and cleared for content version 11 and later.
  void activationChanged(bool active);
  // Saves the focus into savedFocus (application or window deactivation).
  void saveFocus();

  // ---- hooks of the neighbours (defaults: nothing there)
  // A node's bounds in stage twips, and the redraw of the focus rectangle (the window's).
  virtual SRECT stageBoundsOf(SObject* node) { return SRECT{}; }
  virtual void redrawFocusRect() {}
  // The first engine: whether a node's movie runs it, a method call on a clip with one clip argument, a
  // clip's boolean property ("tabEnabled", "tabChildren"; -1 when not set), read from the legacy object of
  // the node's timeline, where script display objects keep theirs too.
  virtual bool isLegacyClip(SObject* node) { return false; }
  virtual void callLegacyMethod(SObject* clip, const char* method, SObject* argument) {}
  virtual int legacyFlag(SObject* node, const char* property);
  // The script VM, through the view: a focus event ("focusOut", "focusIn") on a node's display object, and
  // the cancelable focus-change events ("keyFocusChange", "mouseFocusChange"); true when prevented.
  virtual void dispatchFocusEvent(SObject* target, const char* type, SObject* related) {
    if (view_) view_->dispatchFocusEvent(target, type, related);
  }
  virtual bool dispatchFocusChange(SObject* owner, const char* type, SObject* related, int32_t keyCode) {
    return view_ && view_->dispatchFocusChange(owner, type, related, keyCode);
  }
  virtual void dispatchClick(SObject* target) {}
  // The node's display object asks for the soft keyboard (the view answers for the script VM).
  virtual bool needsSoftKeyboard(SObject* node) { return node && view_ && view_->needsSoftKeyboard(node); }
  virtual bool isTextLine(SObject* node) { return false; }
  // Text fields, from the node's field (false for a node without one): read-only, editable, the focus
  // mark, the input flag.
  virtual bool isReadOnlyText(SObject* node);
  virtual bool isEditableText(SObject* node);
  // The text focus came to a node (or left it): its text field is told.
  virtual void setTextFocusMark(SObject* node, bool on);
  void autoScrollTextFocus() override;
  virtual bool textInputFlag(SObject* node);
  // The legacy button tracking of the view: the window's tracked button of a pointer kind for the node
  // under the pointer (null: none) with the pointer pressed or not; true when the tracked button changed.
  virtual bool trackButton(SObject* node, bool pressed, int32_t pointer);
  // The view's update of the button under a view point: the node that the button tracking sees there
  // (`buttonTargetAt`) is reported to the window's tracker; a pointer that left reports no node. Nothing
  // while the player is paused.
  void updateButtonPoint(int32_t x, int32_t y, bool pressed, int32_t pointer) override;
  void leaveButtonPoint(int32_t pointer) override;
  // The topmost interactive node under a view point, as the button tracking sees it (null: none): the
  // point goes back through the view's camera into stage twips, and the node hit tests answer (legacy
  // clips may be targets).
  virtual SObject* buttonTargetAt(int32_t x, int32_t y);
  PlatformTextInput* textInput = nullptr;  // borrowed; null without one

  ScriptPlayer* rootMovie = nullptr;
  uint32_t viewFlags = kScaleShowAll;
  SRECT zoomRect;
  int32_t stageWidth = 0;
  int32_t stageHeight = 0;
  float contentScale = 1.0f;
  bool reducedQuality = false;
  bool bestQuality = false;
  bool deviceText = true;  // static text in device fonts goes to the platform's text drawing
  SObject* focusRectNode = nullptr;
  SRECT focusRect;
  bool showFocusRect = true;
  SObject* root = nullptr;
  // Focus: the focus node and its bounds, the focus saved while inactive, the text-input focus, the button
  // shown focused, the text-input state (2 while a field was focused with the pointer in its bounds).
  SObject* focus = nullptr;
  SRECT focusBounds;
  SObject* savedFocus = nullptr;
  SRECT savedFocusBounds;
  SObject* textFocus = nullptr;
  SObject* linkHoverNode = nullptr;  // the text field last under the pointer, whose link may be styled
  SObject* buttonFocus = nullptr;
  int32_t textInputState = 0;
  SObject* softKeyboardRelated = nullptr;
  // The object that last received focus, as the View's soft-keyboard events name it.
  SObject* softKeyboardFocus = nullptr;
  // The area the soft keyboard covers, in view pixels, while the View reports it shown (else empty).
  SRECT softKeyboardRect;

 private:
  // The node a focus change is moving to; cleared when it is destroyed by a listener on the way.
  SObject* incomingFocus_ = nullptr;
  CorePlayer* player_;
  StageView* view_ = nullptr;
  std::unique_ptr<PlayerWindowHost> windowHost_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<NodeTreeRoot> tree_;
  std::unique_ptr<QZgc::GCRoot> rootKeeper_;  // over `root`
  PlayerMainSurface* surface_ = nullptr;      // counted: the nodes drawn into it hold references too
  std::unordered_set<PlayerCachedSurface*> surfaces_;
  std::unique_ptr<MemoryCanvasFactory> memoryCanvases_;
  CacheObjectLists cacheObjects_;
};

}  // namespace coreplayer
