// The stage view's touch input: every finger on the stage view becomes a touch record for the player (one
// per finger and phase), the first finger of a sequence drives the emulated mouse (press, move, release,
// double click), and two-finger patterns and quick strokes become gesture records (zoom, rotate and pan
// from the recogniser of gesture_recognizer.h; swipe and two-finger tap decided here). `CTTouchInfo` is the
// record of one tracked finger; `TouchInput` is the stage view's touch state and its handlers, which the
// view's touch calls forward to. Every handler runs inside the player's entry guard.
//
// Touch-end handling can be re-entered on the main thread from work it does itself (it reaches the player
// and its scripts): the recursion depth and the nesting flag let the inner call finish the fingers and the
// outer one stop its loop once no touch is active.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/geometry.h"
#include "platform/host/ui/touch.h"
#include "platform/ios/view/gesture_recognizer.h"
#include "player/core/player/mouse_dispatch.h"

namespace ios {

class CTStageView;

// The stage view's hover delegate: whether a press waits for a hover decision, and the finger that hovered.
class CTStageViewDelegate {
 public:
  virtual ~CTStageViewDelegate() = default;
  virtual bool touchMayHover(const host::ui::Touch& touch) = 0;
  virtual void touchDidHover(const host::ui::Touch& touch) = 0;
};

// One tracked finger, from its touch-down to its end.
class CTTouchInfo {
 public:
  // initWithTouch:inView: the touch-down point, time and view transform, and the next touch id.
  CTTouchInfo(std::shared_ptr<host::ui::Touch> touch, CTStageView* view);

  const std::shared_ptr<host::ui::Touch>& touch() const { return touch_; }
  int32_t id() const { return id_; }
  host::ui::CGPoint initialPoint() const { return initialPoint_; }
  double initialTimeStamp() const { return initialTimeStamp_; }
  // The finger's position in `view`, in the frame of the view transform at touch-down, so that a finger's
  // positions stay comparable while the view turns.
  host::ui::CGPoint currentPointInView(const host::ui::View* view) const;
  host::ui::CGPoint currentPoint() const;
  // The record handed to the player, refilled for each request (valid until the next one).
  coreplayer::TouchEventData* currentTouchEventData();
  double distanceToPoint(host::ui::CGPoint point) const;
  double initialDistanceToTouchWithInfo(const CTTouchInfo& other) const;
  double distanceToTouchWithInfo(const CTTouchInfo& other) const;
  // Initial to current position (points).
  float motionDistance() const;

  bool isMouse() const { return isMouse_; }
  void setMouse(bool mouse) { isMouse_ = mouse; }
  bool isTransformGestureInput() const { return isTransformGestureInput_; }
  void setTransformGestureInput(bool input) { isTransformGestureInput_ = input; }

 private:
  host::ui::CGPoint initialPoint_;
  double initialTimeStamp_;
  host::ui::CGAffineTransform initialViewTransform_;
  CTStageView* view_;
  std::shared_ptr<host::ui::Touch> touch_;
  int32_t id_;
  coreplayer::TouchEventData data_;
  bool isTransformGestureInput_ = false;
  bool isMouse_ = false;
};

class TouchInput {
 public:
  static constexpr double kHoverSeconds = 0.75;
  static constexpr double kTwoFingerTapSeconds = 0.5;
  // A swipe: at least this far along one axis (points) ...
  static constexpr float kSwipeDistance = 64;
  // ... with at most this much drift across it.
  static constexpr float kSwipeDrift = 32;
  // A finger of a pair that moves further than this starts a transform gesture.
  static constexpr float kTransformStartDistance = 20;
  // The swipe's time is taken as at least this, so that a stroke stamped with no time between touch-down
  // and the test still has a finite velocity.
  static constexpr double kMinSwipeSeconds = 0.001;

  // Timers go to `loop` (the main run loop).
  TouchInput(CTStageView& view, host::RunLoop& loop);
  ~TouchInput();
  TouchInput(const TouchInput&) = delete;
  TouchInput& operator=(const TouchInput&) = delete;

  void touchesBegan(const host::ui::TouchSet& touches);
  void touchesMoved(const host::ui::TouchSet& touches);
  // Cancelled touches end the same way.
  void touchesEnded(const host::ui::TouchSet& touches);

  void setDelegate(CTStageViewDelegate* delegate) { delegate_ = delegate; }
  CTStageViewDelegate* delegate() const { return delegate_; }
  // The finger's stage point: its current point through the view's point mapping.
  host::ui::CGPoint moviePointForTouch(const host::ui::Touch& touch) const;

  // The state, as the handlers leave it.
  int64_t activeTouchCount() const { return activeTouchCount_; }
  int64_t touchesEndedRecursionDepth() const { return touchesEndedRecursionDepth_; }
  bool didRecurseTouchesEnded() const { return didRecurseTouchesEnded_; }
  size_t trackedTouchCount() const { return touchInfo_.size(); }
  bool hoverPending() const { return hoverTimer_ != 0; }
  bool couldBeTwoFingerTapBegin() const { return couldBeTwoFingerTapBegin_; }
  bool couldBeTwoFingerTapEnd() const { return couldBeTwoFingerTapEnd_; }
  bool couldBeSwipe() const { return couldBeSwipe_; }
  const CTGestureState& gestureState() const { return gestureState_; }

 private:
  using InfoPtr = std::shared_ptr<CTTouchInfo>;

  InfoPtr infoForTouch(const host::ui::Touch* touch) const;
  void endInfoForTouch(const host::ui::Touch& touch);
  void hoverTimerDidFire();
  void twoFingerTouchTimerDidFire();
  void startTwoFingerTouchTimer();
  void cancelTwoFingerTouchTimer();
  void cancelHoverTimer();
  void checkForSwipeGesture();
  void updateMultiTouchTransformGesture();
  void endMultiTouchTransformGesture();
  // A gesture position: truncated to integers, through the view's point mapping, truncated again.
  void setGesturePoint(coreplayer::GestureEventData& gesture, host::ui::CGPoint point) const;

  CTStageView& view_;
  host::RunLoop& loop_;
  // Timers that outlive this object find the token gone and do nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);

  std::vector<InfoPtr> touchInfo_;  // in the order the fingers went down
  InfoPtr mouseTouchInfo_;
  CTStageViewDelegate* delegate_ = nullptr;
  host::TimerId hoverTimer_ = 0;
  int currentTransformGesture_ = 0;  // kGestureAll while a swipe is delivered
  host::TimerId twoFingerTouchTimer_ = 0;
  int64_t activeTouchCount_ = 0;
  std::recursive_mutex touchesSyncLock_;
  int64_t touchesEndedRecursionDepth_ = -1;
  bool didRecurseTouchesEnded_ = false;
  bool couldBeTwoFingerTapBegin_ = false;
  bool couldBeTwoFingerTapEnd_ = false;
  bool couldBeSwipe_ = false;
  host::ui::CGPoint twoFingerTap_;
  CTGestureState gestureState_;
};

}  // namespace ios
