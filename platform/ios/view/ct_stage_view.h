// CTStageView: the view that shows the stage, where the system's frame clock, the view geometry and the
// touches meet the platform player. It owns the frame clock that drives every play step (a display link at
// 60 per second, or a repeating timer where there is none or a slow clock is asked for), its GL layer (sized
// to the stage's content size and scaled to the view's bounds), the mapping of view points to stage pixels,
// and the touch input of touch_input.h. The player is handed in with `setPlayer` (by the window glue); a tick
// that finds none makes it through the process's player host and binds it to this view.
//
// Main thread only: the system's calls, the display link and the timers are all main-run-loop events, and
// every call into the player runs inside its entry guard.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/gfx/eagl_layer.h"
#include "platform/host/runloop/display_link.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/view.h"
#include "platform/host/ui/view_controller.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/player/player_faces.h"
#include "platform/ios/view/client_stage_view.h"
#include "platform/ios/view/touch_input.h"
#include "player/core/player/mouse_dispatch.h"
#include "player/core/player/player_globals.h"
#include "vm/gc/enter_frame.h"

namespace coreplayer {
class DisplayContext;
class View;
}  // namespace coreplayer

namespace ios {

// Posted with the view as sender once the first play step has run.
inline constexpr const char* kCTStageViewDidLoadNotification = "CTStageViewDidLoadNotification";

// The root view that hosts the stage (the standalone view): it lays the stage out again once its frame was
// set for full screen.
class StageHostView {
 public:
  virtual ~StageHostView() = default;
  virtual void updateLayout(bool resized) = 0;
};

class CTStageView : public host::ui::View, public PlayerStageView, public ClientStageView {
 public:
  // Seconds per tick of the slow clock.
  static constexpr double kSlowTickSeconds = 0.25;
  static constexpr int kFramesPerSecond = 60;

  // initWithFrame:controller: multiple touch on, the content scaled to the bounds, the screen's scale, an
  // opaque layer, and the fast clock running from here on. `controller` is not owned.
  CTStageView(const host::ui::CGRect& frame, host::ui::ViewController* controller);
  // Stops the clock and the timers. The player belongs to its host and stays; it forgets the view.
  ~CTStageView() override;

  // ---- the player
  // The player shown (never makes one).
  CTPlayer* player() const { return player_; }
  // The window glue's player (the player host's).
  void setPlayer(CTPlayer* player) override;
  host::ui::ViewController* controller() const { return controller_; }
  void setDelegate(CTStageViewDelegate* delegate) { touches_.setDelegate(delegate); }

  // Clears the display context, then loads the root movie into the player (made if needed); false when the
  // player refused the entry.
  bool loadMovieWithURLString(const std::string& url);
  // With a player: unloads its movie and destroys it (through its host when the host holds it); the view
  // then has none.
  void unloadMovie();
  void pause();
  void resume();

  // ---- geometry
  host::ui::CGSize contentSize() const { return contentSize_; }
  // The stage size in points; the layer is re-sized to fit.
  void setContentSize(const host::ui::CGSize& size);
  bool autoScalesContent() const { return autoScalesContent_; }
  void setAutoScalesContent(bool scales) { autoScalesContent_ = scales; }
  // The frame re-sizes the layer; the bounds alone do not.
  void setFrame(const host::ui::CGRect& frame) override;
  void setBounds(const host::ui::CGRect& bounds) override;
  // The GL layer the display contexts draw into: its bounds are the content size, and it sits at
  // `layerPosition` (the middle of the view's bounds) scaled by `layerTransform` (the content scaled to
  // the bounds while `autoScalesContent`).
  host::gfx::EAGLLayer& eaglLayer() { return *eaglLayer_; }
  host::ui::CGPoint layerPosition() const { return layerPosition_; }
  const host::ui::CGAffineTransform& layerTransform() const { return layerTransform_; }

  coreplayer::DisplayContext* displayContext() const { return displayContext_; }

  // ---- ClientStageView
  void boundsSize(double* width, double* height) const override;
  void contentSize(double* width, double* height) const override;
  // Answered along the responder chain.
  bool isFullScreen() const override;
  std::shared_ptr<host::gfx::EAGLLayer> glLayer() const override { return eaglLayer_; }
  // The visible views below this one among its superview's subviews whose layers hold a picture.
  void underlays(std::vector<StageUnderlay>* out) const override;
  // Keeps the View's display context (not owned) and asks the layer for new contents.
  void setDisplayContext(coreplayer::DisplayContext* context) override;
  host::ui::Window* window() const override { return View::window(); }
  // Along the responder chain (orientation_chaining.h).
  void setAspectRatio(int32_t ratio) override;
  int32_t orientation() const override;
  void setOrientation(int32_t orientation) override;
  int32_t pendingOrientation() const override;
  bool autoOrients() const override;
  void setAutoOrients(bool autoOrients) override;
  void setFullScreen(bool fullScreen) override;
  void invalidateLayer() override { layer().setNeedsDisplay(); }

  // ---- PlayerStageView
  // Re-sizes the layer through the current frame, then posts kCTStageViewDidLoadNotification.
  void didLoad() override;
  // The player's size of the stage (the root movie's frame, at the load and once its header is in). A host
  // view that lays the stage out (the standalone view, a `StageHostView` superview) lays it out again at
  // once: the host sizes the stage to itself, and the player's size gives way to that layout as it does
  // when the layout follows a load, so no play step shows the stage at a size its host did not give it.
  void setContentSize(int32_t width, int32_t height) override;

  void updateOrientation(long orientation) { currentOrientation_ = orientation; }
  // The core View of the player's main display list, when it has one with a player.
  coreplayer::View* coreView() const;
  long currentOrientation() const { return currentOrientation_; }
  // The root view's frame: the key window's bounds under this view's transform, letterboxed to the
  // full-screen source rectangle while the stage is full screen.
  void updateFullScreenRect();

  // ---- points
  // A pixel point mapped through the full-screen source rectangle, when the stage is full screen with one
  // and the renderer does not scale it itself; otherwise unchanged.
  host::ui::CGPoint convertPointToPlayerPoint(host::ui::CGPoint point) const;
  // A view point in stage pixels: times the screen scale, through `convertPointToPlayerPoint`, divided by
  // the layer's scale factor.
  host::ui::CGPoint scaledPoint(host::ui::CGPoint point) const;
  // The layer's scale: bounds over content size, per axis.
  host::ui::CGSize scaleFactor() const;

  // ---- responder
  host::ui::View* hitTest(host::ui::CGPoint point, const host::ui::Event* event) override;
  bool canBecomeFirstResponder() const override { return true; }
  void touchesBegan(const host::ui::TouchSet& touches, const host::ui::Event& event) override;
  void touchesMoved(const host::ui::TouchSet& touches, const host::ui::Event& event) override;
  void touchesEnded(const host::ui::TouchSet& touches, const host::ui::Event& event) override;
  void touchesCancelled(const host::ui::TouchSet& touches, const host::ui::Event& event) override;
  const TouchInput& touchInput() const { return touches_; }

  // ---- mouse emulation, each onto the player inside its entry guard at the finger's stage point
  virtual void mouseDown(const host::ui::Touch& touch);
  virtual void mouseMove(const host::ui::Touch& touch);
  virtual void mouseUp(const host::ui::Touch& touch);
  virtual void doubleClick(const host::ui::Touch& touch);

  // ---- the frame clock
  // Starts the clock unless it runs: slow is the 0.25 s timer; else the display link (60 per second from
  // system 10.0 on, every refresh before), or the 1/60 s timer without one.
  void startAnimation(bool slow);
  void stopAnimation();
  void restartAnimation(bool slow);
  bool displayLinkRunning() const { return displayLink_ != nullptr; }
  bool animationTimerRunning() const { return animationTimer_ != 0; }
  const host::DisplayLink* displayLink() const { return displayLink_.get(); }
  // The clock's tick: one play step of the player (made if needed).
  void displayTimerDraw();

  // Runs `work` inside the entry guard of the view's player (a bare entry without one); false when it did
  // not run. A player that the guard closed is forgotten.
  template <typename Work>
  bool guarded(Work&& work);

 protected:
  // The records' way to the player, each also one line of the shell trace.
  virtual void dispatchTouch(const coreplayer::TouchEventData& touch);
  virtual void dispatchGesture(const coreplayer::GestureEventData& gesture);

 private:
  friend class TouchInput;

  // The player, made and bound to this view when there is none.
  CTPlayer* ensurePlayer();
  void destroyPlayer();
  void sizeLayerToFit();
  host::ui::CGAffineTransform scaleTransform() const;
  // The renderer scales the full-screen source rectangle itself (the display list's factor is not 1).
  static bool usingGPUFullScreenScaling(const coreplayer::View* view);
  host::ui::ViewController* controller_;
  CTPlayer* player_ = nullptr;
  host::ui::CGSize contentSize_;
  coreplayer::DisplayContext* displayContext_ = nullptr;
  bool autoScalesContent_ = true;
  std::shared_ptr<host::gfx::EAGLLayer> eaglLayer_ = std::make_shared<host::gfx::EAGLLayer>();
  host::ui::CGPoint layerPosition_;
  host::ui::CGAffineTransform layerTransform_;
  TouchInput touches_;

  host::RunLoop& loop_;
  bool displayLinkSupported_ = false;
  int64_t animationFrameInterval_ = 1;
  std::unique_ptr<host::DisplayLink> displayLink_;
  host::TimerId animationTimer_ = 0;
  long currentOrientation_ = 0;
};

template <typename Work>
bool CTStageView::guarded(Work&& work) {
  CTPlayer* player = player_;
  if (!player) return QZgc::runEntry(std::forward<Work>(work));
  const bool ran = player->enter(std::forward<Work>(work));
  // A pending close destroys the player in place of the work.
  if (player_ == player && !coreplayer::PlatformGlobals::isLivePlayer(player)) player_ = nullptr;
  return ran;
}

}  // namespace ios
