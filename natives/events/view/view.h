// `View`: the platform view of one display list. The platform delivers pointer input to the player through
// it, and the player reaches the platform through it: the display list sees it as its `StageView` (bounds
// from the client's pixel size, full-screen state, the camera the window computed), and at the end of each
// redraw it presents the frame through its display context. The View talks to the platform only through
// its `ViewClient`.
//
// The display context is made lazily by the client (`validateDisplay`), follows the client's window
// configuration, and is dropped when it cannot; whenever it makes a new stage canvas the View hands that
// canvas to the window's main list, so the renderer always draws into the surface that is presented.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "natives/events/view/pointer_script_side.h"
#include "natives/events/view/stage_video_planes.h"
#include "natives/events/view/view_client.h"
#include "platform/host/threads/critical_section.h"
#include "player/core/player/display_context.h"
#include "player/core/player/mouse_dispatch.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/canvas/canvas.h"

namespace korvex {
class ScriptObject;
}  // namespace korvex

namespace coreplayer {

class CorePlayer;
class EventDispatcherObject;
class StageListeners;
struct VexilKey;

// The script display object of a node (null for none or a node without one).
EventDispatcherObject* dispatcherOfNode(SObject* node);

// An edit command ("clear", "cut", "copy", "paste" or "selectAll") sent to the display list's focus object
// as its event, bubbling and cancelable; true when the focus object listens for it (the event went out).
bool dispatchEditCommand(PlayerDisplayList* displayList, const char* command);
// The application's edit command of that name (one of the five above; any other does nothing) sent to the
// focus object of the player's main display list. Only the root player sends one; true when the focus
// object listens for it.
bool sendApplicationEditCommand(CorePlayer* player, const char* command);

class View final : public StageView, public DisplayView, public CanvasOwner, public PlaneView {
 public:
  // Binds itself to the display list as its view; starts with the default client.
  View(CorePlayer* player, PlayerDisplayList* displayList);
  // The display context goes first (the window forgets its canvas), then the client.
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  CorePlayer* player() const override { return player_; }
  PlayerDisplayList* displayList() const { return displayList_; }
  // The player's render mode, read at construction: 0 "auto", 1 "cpu", 2 "gpu", 3 "direct", 4
  // "windowless", 5 "transparent".
  uint32_t renderMode() const { return renderMode_; }
  void setRenderMode(uint32_t mode) { renderMode_ = mode; }
  // The name of a render mode as telemetry reports it ("fullscreen" for a full-screen display, empty above
  // 5).
  static const char* displayModeName(uint32_t mode, bool fullScreen);

  // Destroys the current client and installs `client` (null: the default client).
  void setClient(std::unique_ptr<ViewClient> client);
  ViewClient* client() const { return client_.get(); }

  // ---- the display context (view_display.cpp)
  // Makes the display ready before painting: nothing while the display is disabled or the player closes;
  // without a display context one is chosen (span ".rend.display.create"); with one, a display size it no
  // longer fits resizes it (span ".rend.display.resize": the window then draws into the new canvas, the
  // stage is repainted and the view resized) and a context that cannot follow is dropped. `force` also
  // readies the cached surfaces. True when the client can show the display now.
  bool createDisplay(bool force);
  // The display context for a display of `bounds` (pixels): hardware first when allowed and the render
  // mode asks for it (2 or 3, or 0 with the platform's preference or in full screen), then software; modes
  // 2 and 0-with-preference are passed on as 3. The mode's name goes to telemetry (".rend.display.mode").
  std::unique_ptr<DisplayContext> chooseDisplayMode(const SRECT& bounds);
  // Forgets the display context (the window's main list lets go of its canvas) and destroys it.
  void dropDisplayContext();
  DisplayContext* displayContext() const override { return displayContext_.get(); }
  // A canvas from the display context; without one, from the client, and only for creation flags with
  // 0x100 (software canvas).
  std::unique_ptr<Canvas> createCanvas(int32_t width, int32_t height, uint32_t format, int32_t flags);
  // The frame's device rectangles: the client's paint begins, each rectangle is painted (merged into one
  // while the window draws into a canvas), then the frame is flushed when any paint took work.
  void paintDirty(const SRECT* rects, int32_t count);
  // One device rectangle, clipped to the display surface, painted by the display context (without one,
  // the client paints the whole stage); `flush` flushes the display afterwards.
  // True when the display context reported work.
  bool paintRect(const SRECT& rect, bool flush);
  // Within a frame of the display context and its GPU lock (kind 4): stage videos, then the present.
  void flushDisplay();
  // Cleared, the display is never made.
  bool displayEnabled = true;
  // The platform allows a hardware display (refreshed before each choice).
  bool hardwareAllowed = true;

  // ---- listeners of platform components, asked before anything else sees a press, move or release
  class EventListener {
   public:
    virtual ~EventListener() = default;
    // True consumes the event.
    virtual bool mouseDown(View* view, int32_t x, int32_t y) { return false; }
    virtual bool mouseMove(View* view, int32_t x, int32_t y) { return false; }
    virtual bool mouseUp(View* view, int32_t x, int32_t y) { return false; }
  };
  // Listeners are kept in insertion order (not owned); the list exists only while it holds one.
  void addListener(EventListener* listener);
  void removeListener(EventListener* listener);
  bool hasListenerList() const { return listeners_ != nullptr; }

  // ---- what the View forwards to its client
  bool isIMEEnabled() const override { return client_->isIMEEnabled(); }
  bool setIMEEnabled(bool enabled) override { return client_->setIMEEnabled(enabled); }
  std::string getIMEConversionMode() const override { return client_->getIMEConversionMode(); }
  bool setIMEConversionMode(const std::string& mode) override { return client_->setIMEConversionMode(mode); }
  // The application's aspect-ratio setting.
  int32_t orientationMode() const override;
  bool hasIMEComposition(bool flag) const { return client_->hasIMEComposition(flag); }
  bool showSoftKeyboard() { return client_->showSoftKeyboard(true); }
  void hideSoftKeyboard() { client_->hideSoftKeyboard(); }
  bool isFullScreenInteractive() const { return client_->isFullScreenInteractive(); }
  void rootMovieReady() { client_->rootMovieReady(); }
  // The client's answer, asked once per client.
  const std::vector<std::string>& supportedOrientations();

  // ---- events for the platform, each inside the entry guard; the answer is the prevented flag
  // Around a rotation: "orientationChanging" (cancelable) and "orientationChange" to the Stage, built only
  // when the Stage listens.
  bool dispatchOrientationChanging(const std::string& before, const std::string& after);
  bool dispatchOrientationChange(const std::string& before, const std::string& after);
  // The object that got focus, named by the soft-keyboard events.
  void setSoftKeyboardFocus(SObject* node) { displayList_->softKeyboardFocus = node; }
  // Kind 0: the keyboard goes ("softKeyboardDeactivate" to the remembered object when it needs the
  // keyboard); 1 "softKeyboardActivate" and 2 "softKeyboardActivating" (cancelable) to the focus. The
  // trigger is "userTriggered" or "contentTriggered".
  bool dispatchSoftKeyboardEvent(int32_t kind, const SRECT& rect, bool triggeredByUser);
  // The user hid the keyboard: "softKeyboardDeactivate" to the focus, which is also the related object.
  bool dispatchSoftKeyboardDeactivate();

  // ---- the focus events of the display list's focus changes (inside the player): "focusIn" and
  // "focusOut" bubble, "keyFocusChange" and "mouseFocusChange" bubble and are cancelable.
  void dispatchFocusEvent(SObject* target, const char* type, SObject* related) override;
  bool dispatchFocusChange(SObject* owner, const char* type, SObject* related, int32_t keyCode) override;
  bool needsSoftKeyboard(SObject* node) override;

  // ---- the input method
  // Set while an imeStartComposition event is dispatched: a composition then is not finished.
  bool imeStartPending = false;
  // The IME client a listener of imeStartComposition supplied (null: none), held for the collector.
  korvex::ScriptObject* imeClient() const;
  void setImeClient(korvex::ScriptObject* client);

  // ---- the Stage3D slots (one on this platform: index 0)
  // The Stage3D of a slot (null: none, or an index other than 0), held for the collector.
  korvex::ScriptObject* getStage3D(int32_t index) const;
  // Setting another index does nothing. A Stage3D that leaves the slot first lets its context go.
  void setStage3D(int32_t index, korvex::ScriptObject* stage3D);
  // Disposes the context of a Stage3D (with recreation) before what its device draws into goes: the slot
  // receives another Stage3D, or the display context is dropped. The 3D natives install it.
  static inline void (*releaseStage3DContext)(korvex::ScriptObject* stage3D) = nullptr;
  // A composition the client reports is cancelled; one the client does not confirm goes to the focused
  // object (the clause list and text are emptied).
  void finishImeComposition(bool flag);

  // ---- the composition in progress, as the platform reports it
  // One clause of the composed text (offsets relative to the composition's start).
  struct CompositionClause {
    int32_t start = 0;
    int32_t end = 0;
    bool selected = false;
    bool converted = false;
  };
  std::vector<CompositionClause> compositionClauses;

  // ---- input from the platform, each inside the player's entry guard; true when anything handled it.
  // Every handler hands the event on to the consumers in one order: the View's listeners, the legacy clip
  // event and the legacy "Mouse" listeners, the point tracker, the player's script event. Without `force`
  // a move to the last position is dropped.
  bool handleMouseMove(int32_t x, int32_t y, bool force);
  bool handleMouseDown(int32_t x, int32_t y, int32_t clickCount);
  bool handleMouseUp(int32_t x, int32_t y, int32_t clickCount);
  bool handleDoubleClick(int32_t x, int32_t y, int32_t clickCount);
  // Nothing while no touch (gesture) listener is registered in the display list, nor for a sample without
  // a phase bit; a begin or an end releases the mouse capture.
  bool handleTouch(const TouchEventData& data);
  // The record's keep-target flag is set here for every phase but exactly begin or exactly all.
  bool handleGesture(GestureEventData data);

  // ---- keys from the platform, each inside the player's entry guard; true when anything handled it.
  // A key-down and a key-up go to the script focus object (the stage without one) as a KeyboardEvent, then
  // to the legacy clip events and "Key" listeners; `prevented` (may be null) tells whether the keyDown's
  // default was prevented, which drops the next press unless `allowAfterPrevented`. Content from version 8
  // on ignores a key-up without a key-down. A press: Escape leaves full screen; newer content's clipboard
  // keys become "clear", "cut", "copy", "paste" and "selectAll" on the focus object; Tab moves the focus;
  // else the key's character is the focus object's "textInput".
  bool handleKeyDown(const VexilKey& key, bool* prevented);
  bool handleKeyUp(const VexilKey& key);
  bool handleKeyPress(const VexilKey& key, bool allowAfterPrevented, bool* handled);
  // Tab and Shift-Tab move the focus along the tab order; true when a focused object is there afterwards.
  bool handleFocusKey(const VexilKey& key);
  int32_t keysDown() const { return keysDown_; }

  // ---- stage video (view_stage_video.cpp)
  // The number of planes the platform can show: 0 unless it supports stage video; the display context's
  // plane count (without emulation), else 1 with emulation or for content of version 26 and later.
  int32_t stageVideoLimit() const;
  // Makes the display when there is none, and when the limit changed, a new list of that many planes (the
  // old ones release their video) and a layout pending. True when a plane exists.
  bool updateStageVideos();
  // While a layout is pending (span ".rend.stagevideo"): the planes in depth order (list order among
  // equals), each placed in this View at its index (`StagePlane::updatePlacement` of its record's viewport,
  // zoom and pan: the record's device viewport and source rectangle, both empty when the viewport is not
  // positive, hidden, reaches 134217727 stage pixels or lies outside the view) and offered to the display
  // context by its index (none with emulation) — the first refused one becomes the software plane — and the
  // indexes no longer used detached.
  void layoutStageVideos();
  void markStageVideoLayout() { stageVideoLayoutPending_ = true; }
  bool stageVideoLayoutPending() const { return stageVideoLayoutPending_; }
  // The record that serves a StageVideo (null when none does).
  StageVideoPlane* stageVideoRecord(const StageVideoPlaneOwner* owner) const;
  // The StageVideo's record lets go of its plane: the display context detaches it, and a layout is pending.
  void releaseStageVideoPlane(const StageVideoPlaneOwner* owner);
  // The planes in list order, and how many the last layout handed out.
  const std::vector<std::unique_ptr<StageVideoPlane>>& stageVideos() const { return stageVideos_; }
  int32_t attachedStageVideoCount() const { return attachedStageVideoCount_; }
  IVideoPlane* softwareVideoPlane() const { return softwareVideoPlane_; }
  bool creatingDisplayForStageVideo() const { return creatingDisplayForStageVideo_; }

  // ---- full screen (view_full_screen.cpp)
  // Asks the client for the state; `changingFullScreen` is set only during the call.
  void setFullScreen(bool fullScreen, bool interactive);
  // The platform changed the state: the stage's FullScreenEvent, then the legacy Stage listeners'
  // "onFullScreen".
  void notifyFullScreen(bool fullScreen, bool interactive);
  bool changingFullScreen = false;

  // ---- the pointer's consumers after the listeners
  // Hit test at a view point, mouse focus (the focus-change event of newer content, tab focus of a focusable
  // object unless an ancestor keeps its children out of the tab order) and the button tracking with the
  // capture following it; true when the tracked button changed.
  bool trackButtonPoint(SPOINT point, bool buttonDown, int32_t clickCount) override;
  // Cursor kinds: 0 hidden, 1 arrow, 2 button, 3 pan, 4 text.
  int32_t computeCursor();
  void updateCursor() override;
  int32_t cursorKind() const { return cursorKind_; }
  // The lock holds only in full screen; elsewhere it is dropped on the next question.
  bool isMouseLocked() override;
  void setMouseLock(bool on);
  // The pan of zoomed content during a press that started on nothing: the pan rectangle becomes the view
  // bounds moved by the pointer's travel since the pan origin, never past the frame's edges (all in view
  // pixels; an empty pan rectangle stays empty).
  static SRECT panRectangle(const SRECT& frame, const SRECT& view, SPOINT origin, SPOINT point,
                            const SRECT& panRect);

  // ---- the display list's StageView
  SRECT bounds() const override;
  bool hasDisplayContext() const override { return displayContext_ != nullptr; }
  bool displayDriverInfo(std::string* out) const override {
    return displayContext_ && displayContext_->driverInfo(out);
  }
  bool vsyncControlAvailable() const override {
    return displayContext_ && displayContext_->vsyncControlAvailable();
  }
  bool platformFlag() const override { return platformFlag_; }
  void setPlatformFlag(bool on) override { platformFlag_ = on; }
  bool isFullScreen() const override { return client_->isFullScreen(); }
  // Device pixels per twip, as the window's stage matrix gives them.
  MATRIX stageToViewMatrix() const override;
  // The redraw of the display list: `present` runs the render pass inside the display steps.
  void redraw(PlayerDisplayList* list) override { present(); }
  // The end of a play step: within a frame of the display context and its GPU lock (kind 20) the stage
  // videos are laid out; then (unless the client presents its first frame itself) the "render" broadcast,
  // the display made ready, the window's render pass, and its device rectangles painted (`paintDirty`);
  // a frame with none is flushed as it is.
  void present() override;

  // ---- the planes' PlaneView: origin 0, the client's bounds as visible area and full bounds, scaled
  // unless the stage's scale mode is "noScale"
  PlaneViewGeometry geometryForPlanes() const override;

  // ---- the display context's DisplayView
  bool scalesStage() const override { return false; }
  void windowSize(int32_t* width, int32_t* height) const override;
  SRECT playerStageRect() const override { return SRECT{}; }
  // The display list shows a root movie.
  bool stageReadyToDraw() const override;
  // The window's main list: its pixel scale, and the area invalidated without widening.
  int32_t renderScale() const override;
  void invalidateStageArea(const SRECT& area) override;

  // ---- CanvasOwner: the surface lock of the canvases made for this View
  SurfaceLock& surfaceLock() override { return surfaceLock_; }

 private:
  // The gates of the handlers: paused, held by the debugger, quitting (a pending quit is run); then the
  // input switch and the modal overlay.
  bool commonGate();
  bool dispatchOrientationEvent(const char* type, bool cancelable, const std::string& before,
                                const std::string& after);
  // The listener registries of the display list's stage (null before a stage object is bound), and its
  // counts of touch and gesture listeners.
  StageListeners* stageListeners() const;
  int32_t touchListenerCount() const;
  int32_t gestureListenerCount() const;
  bool inputGate() const;
  // The keys' target: the script focus object, else the stage's.
  EventDispatcherObject* keyTarget() const;
  // A KeyboardEvent of the current key to the key target; true when it was dispatched.
  bool dispatchKey(const char* type, bool cancelable, const VexilKey& key, bool* prevented);
  // A press, move or release of the button over a classic text field: the press gives the field the focus
  // (after the focus-change question from version 9) and starts its selection; the cursor follows what lies
  // under the point.
  bool trackTextField(SObject* hit, SPOINT point, bool buttonDown, int32_t clickCount);
  // The node of the classic text field with the text focus; null when none.
  SObject* textFocusField() const;
  // The key typed into the focused classic text field, then its "change" event when the text changed and
  // a redraw; true when the field took the key.
  bool typeIntoField(SObject* node, const VexilKey& key, int32_t version);
  void pan(int32_t x, int32_t y);
  // The object under the button tracker asks for a hand cursor (each object asked once).
  bool wantsHandCursor(SObject* node);
  // The display context's stage canvas becomes the main list's when it is another one; true when it did.
  bool attachStageCanvas();
  // The display context of `bounds` made by the client and installed; false when none was made.
  bool installDisplayContext(const SRECT& bounds);
  // A display context that no longer fits `width` x `height` follows it; false (and dropped) when it
  // cannot.
  bool resizeDisplayContext(int32_t width, int32_t height);
  ::Telemetry* telemetry() const;

  CorePlayer* player_;
  PlayerDisplayList* displayList_;
  uint32_t renderMode_;
  // Held around every exchange of the display-context member.
  host::TMutex lock_;
  std::unique_ptr<DisplayContext> displayContext_;
  std::unique_ptr<ViewClient> client_;
  bool destroying_ = false;  // set by the destructor
  SurfaceLock surfaceLock_;
  std::unique_ptr<std::vector<EventListener*>> listeners_;
  // Installed on the player's pointer dispatch while this View lives (the newest View's).
  ViewPointerSide pointerSide_{this};
  std::optional<std::vector<std::string>> supportedOrientations_;
  int32_t cursorKind_ = 1;
  // Key-downs not yet matched by a key-up, the last keyDown's prevented flag and its key location.
  int32_t keysDown_ = 0;
  bool keyDownPrevented_ = false;
  int32_t lastKeyLocation_ = 0;
  bool mouseLocked_ = false;
  bool platformFlag_ = true;
  // Stage video.
  std::vector<std::unique_ptr<StageVideoPlane>> stageVideos_;
  int32_t attachedStageVideoCount_ = 0;
  bool stageVideoLayoutPending_ = false;
  bool creatingDisplayForStageVideo_ = false;
  IVideoPlane* softwareVideoPlane_ = nullptr;
  // The last object asked for its hand cursor and its answer.
  SObject* handCursorNode_ = nullptr;
  bool handCursorAnswer_ = false;
  // A root that holds one counted script object while the View names it: the IME client (made on the first
  // client) and the Stage3D of slot 0 (made on the first Stage3D).
  class ObjectRoot;
  // Stores `object` in `*root` (made on first use), counted and marked if the collector is marking.
  void holdObject(std::unique_ptr<ObjectRoot>* root, korvex::ScriptObject* object);
  std::unique_ptr<ObjectRoot> imeClient_;
  std::unique_ptr<ObjectRoot> stage3D_;
};

}  // namespace coreplayer
