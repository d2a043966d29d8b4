// The stage view's touch handlers: finger records, mouse emulation, swipe and two-finger tap, and the
// transform gestures fed to the recogniser; see touch_input.h.
#include "platform/ios/view/touch_input.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/host/clock.h"
#include "platform/ios/app/ct_utilities.h"
#include "platform/ios/view/ct_stage_view.h"
#include "player/core/avm/player_constant_strings.h"
#include "vm/core/number_conversion.h"

namespace ios {

using coreplayer::GestureEventData;
using host::ui::CGAffineTransform;
using host::ui::CGPoint;
using host::ui::Touch;
using host::ui::TouchPhase;

namespace {

// The gesture names of the player's constant strings.
enum GestureName : int32_t {
  kConstGestureZoom = 134,
  kConstGesturePan = 135,
  kConstGestureRotate = 136,
  kConstGestureTwoFingerTap = 137,
  kConstGestureSwipe = 139,
};

const char* gestureName(GestureName name) {
  return coreplayer::kPlayerConstantStringTexts[name];
}

// Touch ids count up from 0 over the process.
std::atomic<int32_t> gNextTouchId{0};

// Touch records' stage of a touch phase.
uint8_t stageOf(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::began:
      return 3;
    case TouchPhase::moved:
      return 1;
    case TouchPhase::ended:
    case TouchPhase::cancelled:
      return 4;
    case TouchPhase::stationary:
      break;
  }
  return 0;
}

CGPoint midpoint(CGPoint a, CGPoint b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

double touchDistance(CGPoint a, CGPoint b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// The record a gesture starts from: all zero, as the gesture builders fill in only what they set.
GestureEventData zeroedGesture() {
  GestureEventData g;
  g.scaleX = 0;
  g.scaleY = 0;
  return g;
}

}  // namespace

// ---- CTTouchInfo

CTTouchInfo::CTTouchInfo(std::shared_ptr<Touch> touch, CTStageView* view)
    : initialPoint_(touch->locationInView(view)),
      initialTimeStamp_(touch->timestamp()),
      initialViewTransform_(view ? view->transform() : CGAffineTransform{0, 0, 0, 0, 0, 0}),
      view_(view),
      touch_(std::move(touch)),
      id_(gNextTouchId.fetch_add(1, std::memory_order_relaxed)) {}

CGPoint CTTouchInfo::currentPointInView(const host::ui::View* view) const {
  const CGPoint p = touch_->locationInView(view);
  if (!view || initialViewTransform_ == view->transform()) return p;
  // Back into the frame of the transform at touch-down.
  const CGAffineTransform t = CGAffineTransform::concat(view->transform(), initialViewTransform_.inverted());
  return t.apply(p);
}

CGPoint CTTouchInfo::currentPoint() const {
  return currentPointInView(view_);
}

coreplayer::TouchEventData* CTTouchInfo::currentTouchEventData() {
  data_ = coreplayer::TouchEventData{};
  // Milliseconds of the one monotonic clock, which the toplevel's start time (what scripts see timestamps
  // from) also reads: the virtual clock in headless runs, so that a run repeats.
  data_.timestamp = host::monotonicNanos() / host::kNanosPerMilli;
  data_.id = id_;
  data_.primaryPoint = isMouse_;
  if (view_) {
    const CGPoint p = view_->scaledPoint(currentPointInView(view_));
    data_.x = float(p.x);
    data_.y = float(p.y);
  }
  data_.stage = stageOf(touch_->phase());
  return &data_;
}

double CTTouchInfo::distanceToPoint(CGPoint point) const {
  return touchDistance(initialPoint_, point);
}

double CTTouchInfo::initialDistanceToTouchWithInfo(const CTTouchInfo& other) const {
  return touchDistance(initialPoint_, other.initialPoint_);
}

double CTTouchInfo::distanceToTouchWithInfo(const CTTouchInfo& other) const {
  return touchDistance(other.currentPointInView(view_), currentPoint());
}

float CTTouchInfo::motionDistance() const {
  const CGPoint c = currentPoint();
  const float dx = float(c.x - initialPoint_.x);
  const float dy = float(c.y - initialPoint_.y);
  return std::sqrt(dx * dx + dy * dy);
}

// ---- TouchInput

TouchInput::TouchInput(CTStageView& view, host::RunLoop& loop) : view_(view), loop_(loop) {}

TouchInput::~TouchInput() {
  cancelHoverTimer();
  cancelTwoFingerTouchTimer();
}

TouchInput::InfoPtr TouchInput::infoForTouch(const Touch* touch) const {
  for (const InfoPtr& info : touchInfo_) {
    if (info->touch().get() == touch) return info;
  }
  return nullptr;
}

CGPoint TouchInput::moviePointForTouch(const Touch& touch) const {
  const InfoPtr info = infoForTouch(&touch);
  return view_.scaledPoint(info ? info->currentPointInView(&view_) : touch.locationInView(&view_));
}

void TouchInput::setGesturePoint(GestureEventData& gesture, CGPoint point) const {
  const CGPoint scaled = view_.scaledPoint(
      {double(korvex::saturatingTruncate(point.x)), double(korvex::saturatingTruncate(point.y))});
  gesture.x = korvex::saturatingTruncate(scaled.x);
  gesture.y = korvex::saturatingTruncate(scaled.y);
}

void TouchInput::cancelHoverTimer() {
  if (hoverTimer_) loop_.cancelTimer(hoverTimer_);
  hoverTimer_ = 0;
}

void TouchInput::cancelTwoFingerTouchTimer() {
  if (twoFingerTouchTimer_) loop_.cancelTimer(twoFingerTouchTimer_);
  twoFingerTouchTimer_ = 0;
}

void TouchInput::startTwoFingerTouchTimer() {
  // A timer still pending is left to run: when it fires it closes the window of the newer one too.
  twoFingerTouchTimer_ = loop_.addTimer(int64_t(kTwoFingerTapSeconds * host::kNanosPerSecond),
                                        host::Period::none(), [this, alive = std::weak_ptr<int>(alive_)] {
                                          if (!alive.lock()) return;
                                          view_.guarded([this] { twoFingerTouchTimerDidFire(); });
                                        });
}

void TouchInput::twoFingerTouchTimerDidFire() {
  twoFingerTouchTimer_ = 0;
  couldBeTwoFingerTapBegin_ = false;
  couldBeTwoFingerTapEnd_ = false;
}

void TouchInput::hoverTimerDidFire() {
  hoverTimer_ = 0;
  if (delegate_ && mouseTouchInfo_) delegate_->touchDidHover(*mouseTouchInfo_->touch());
  mouseTouchInfo_.reset();
}

void TouchInput::touchesBegan(const host::ui::TouchSet& touches) {
  view_.guarded([&] {
    host::ui::TouchSet sorted;
    for (const std::shared_ptr<Touch>& touch : touches) {
      if (touch) sorted.push_back(touch);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return touchTimestampOrder(*a, *b) < 0; });
    for (const std::shared_ptr<Touch>& touch : sorted) {
      auto info = std::make_shared<CTTouchInfo>(touch, &view_);
      // The first finger down while none is tracked is the mouse.
      info->setMouse(touchInfo_.empty());
      touchInfo_.push_back(info);
      if (info->isMouse()) {
        const bool mayHover = delegate_ && delegate_->touchMayHover(*touch);
        mouseTouchInfo_ = info;
        if (mayHover) {
          hoverTimer_ = loop_.addTimer(int64_t(kHoverSeconds * host::kNanosPerSecond), host::Period::none(),
                                       [this, alive = std::weak_ptr<int>(alive_)] {
                                         if (alive.lock()) hoverTimerDidFire();
                                       });
        } else {
          view_.mouseDown(*touch);
        }
      }
      view_.dispatchTouch(*info->currentTouchEventData());
    }
    if (touchInfo_.size() == 1) {
      couldBeTwoFingerTapBegin_ = true;
      couldBeSwipe_ = true;
      startTwoFingerTouchTimer();
    } else {
      cancelTwoFingerTouchTimer();
      couldBeTwoFingerTapBegin_ = false;
      couldBeTwoFingerTapEnd_ = touchInfo_.size() == 2;
      couldBeSwipe_ = false;
    }
    std::lock_guard<std::recursive_mutex> lock(touchesSyncLock_);
    activeTouchCount_ += int64_t(touches.size());
  });
}

void TouchInput::touchesMoved(const host::ui::TouchSet& touches) {
  view_.guarded([&] {
    bool transformInput = false;
    for (const std::shared_ptr<Touch>& touch : touches) {
      const InfoPtr info = infoForTouch(touch.get());
      if (!info) continue;
      if (info->isMouse()) {
        view_.mouseMove(*touch);
        if (couldBeSwipe_) checkForSwipeGesture();
      }
      view_.dispatchTouch(*info->currentTouchEventData());
      if (info->isTransformGestureInput()) transformInput = true;
    }
    if (touchInfo_.size() != 2) return;
    if (transformInput) {
      updateMultiTouchTransformGesture();
    } else if (currentTransformGesture_ == 0 && (touchInfo_[0]->motionDistance() > kTransformStartDistance ||
                                                 touchInfo_[1]->motionDistance() > kTransformStartDistance)) {
      gestureState_.begin();
      updateMultiTouchTransformGesture();
      for (const InfoPtr& info : touchInfo_) info->setTransformGestureInput(true);
    }
  });
}

void TouchInput::touchesEnded(const host::ui::TouchSet& touches) {
  view_.guarded([&] {
    std::lock_guard<std::recursive_mutex> lock(touchesSyncLock_);
    const int64_t depth = touchesEndedRecursionDepth_;
    touchesEndedRecursionDepth_ = depth + 1;
    if (depth >= 0) didRecurseTouchesEnded_ = true;
    // The depth and the flag are put back on every way out, an unwinding abort included.
    struct Restore {
      TouchInput& input;
      int64_t depth;
      ~Restore() {
        input.touchesEndedRecursionDepth_ = depth;
        if (depth < 0) input.didRecurseTouchesEnded_ = false;
      }
    } restore{*this, depth};
    if (activeTouchCount_ < 1) return;

    activeTouchCount_ -= int64_t(touches.size());
    if (hoverTimer_) {
      // The press that waited for the hover decision.
      if (mouseTouchInfo_) view_.mouseDown(*mouseTouchInfo_->touch());
      cancelHoverTimer();
    }
    if (couldBeTwoFingerTapBegin_) {
      // A single finger went up within the window.
      cancelTwoFingerTouchTimer();
      couldBeTwoFingerTapBegin_ = false;
    } else if (touchInfo_.size() == 2) {
      twoFingerTap_ = midpoint(touchInfo_[0]->initialPoint(), touchInfo_[1]->initialPoint());
      couldBeTwoFingerTapEnd_ = true;
      startTwoFingerTouchTimer();
    }
    for (const std::shared_ptr<Touch>& touch : touches) {
      if (!touch) continue;
      const InfoPtr info = infoForTouch(touch.get());
      if (info && info->isMouse()) {
        view_.mouseUp(*touch);
        if (touch->tapCount() == 2) view_.doubleClick(*touch);
        mouseTouchInfo_.reset();
      }
      // A nested call has already finished the remaining fingers.
      if (didRecurseTouchesEnded_ && activeTouchCount_ < 1) break;
      if (info && info->isTransformGestureInput()) {
        endMultiTouchTransformGesture();
      } else if (currentTransformGesture_ == kGestureAll) {
        currentTransformGesture_ = 0;
      }
      endInfoForTouch(*touch);
    }
    if (couldBeTwoFingerTapEnd_ && touchInfo_.empty()) {
      cancelTwoFingerTouchTimer();
      couldBeTwoFingerTapEnd_ = false;
      GestureEventData tap = zeroedGesture();
      tap.type = gestureName(kConstGestureTwoFingerTap);
      tap.phase = kGestureAll;
      tap.transformFlag = 0;
      setGesturePoint(tap, twoFingerTap_);
      view_.dispatchGesture(tap);
    }
    if (activeTouchCount_ < 1) {
      activeTouchCount_ = 0;
      touchInfo_.clear();
    }
  });
}

void TouchInput::endInfoForTouch(const Touch& touch) {
  const InfoPtr info = infoForTouch(&touch);
  if (!info) return;
  view_.dispatchTouch(*info->currentTouchEventData());
  touchInfo_.erase(std::find(touchInfo_.begin(), touchInfo_.end(), info));
}

void TouchInput::checkForSwipeGesture() {
  if (touchInfo_.empty()) return;
  const InfoPtr info = touchInfo_.front();
  const CGPoint current = info->currentPoint();
  const CGPoint initial = info->initialPoint();
  const double dx = current.x - initial.x;
  const double dy = current.y - initial.y;
  const double t = std::max(info->touch()->timestamp() - info->initialTimeStamp(), kMinSwipeSeconds);
  const float adx = std::fabs(float(dx));
  const float ady = std::fabs(float(dy));
  GestureEventData swipe = zeroedGesture();
  if (adx >= kSwipeDistance && ady <= kSwipeDrift) {
    swipe.swipeValue = std::fabs(dx / t);
    swipe.offsetX = dx > 0 ? 1 : -1;
    swipe.offsetY = 0;
  } else if (ady >= kSwipeDistance && adx <= kSwipeDrift) {
    swipe.swipeValue = std::fabs(dy / t);
    swipe.offsetX = 0;
    swipe.offsetY = dy > 0 ? 1 : -1;
  } else {
    return;
  }
  couldBeTwoFingerTapBegin_ = false;
  cancelTwoFingerTouchTimer();
  currentTransformGesture_ = kGestureAll;
  swipe.transformFlag = 1;
  swipe.type = gestureName(kConstGestureSwipe);
  swipe.scaleX = 1;
  swipe.scaleY = 1;
  setGesturePoint(swipe, initial);
  swipe.phase = kGestureAll;
  view_.dispatchGesture(swipe);
  couldBeSwipe_ = false;
  currentTransformGesture_ = 0;
}

void TouchInput::updateMultiTouchTransformGesture() {
  if (touchInfo_.size() < 2) return;
  const CTTouchInfo& first = *touchInfo_[0];
  const CTTouchInfo& second = *touchInfo_[1];
  GestureEventData gesture = zeroedGesture();
  gestureState_.addTransform(std::make_unique<CTTransform>(first.initialPoint(), second.initialPoint(),
                                                           first.currentPoint(), second.currentPoint(),
                                                           view_.bounds().height()));
  gesture.transformFlag = 1;
  gesture.phase = kGestureUpdate;
  setGesturePoint(gesture, midpoint(first.initialPoint(), second.initialPoint()));
  // One record serves the three events: a later one carries the fields an earlier one set.
  float value = 0;
  uint8_t stage = 0;
  if (gestureState_.hasZoom(&value, &stage)) {
    gesture.type = gestureName(kConstGestureZoom);
    gesture.scaleX = value;
    gesture.scaleY = value;
    gesture.phase = stage;
    view_.dispatchGesture(gesture);
  }
  if (gestureState_.hasRotation(&value, &stage)) {
    gesture.type = gestureName(kConstGestureRotate);
    gesture.rotation = value;
    gesture.phase = stage;
    view_.dispatchGesture(gesture);
  }
  CGPoint translation;
  if (gestureState_.hasPan(&translation, &stage)) {
    gesture.type = gestureName(kConstGesturePan);
    gesture.offsetX = float(translation.x);
    gesture.offsetY = float(translation.y);
    gesture.phase = stage;
    view_.dispatchGesture(gesture);
  }
}

void TouchInput::endMultiTouchTransformGesture() {
  gestureState_.end();
  updateMultiTouchTransformGesture();
  for (const InfoPtr& info : touchInfo_) info->setTransformGestureInput(false);
  currentTransformGesture_ = 0;
  couldBeTwoFingerTapBegin_ = false;
  couldBeTwoFingerTapEnd_ = false;
}

}  // namespace ios
