#include "player/core/player/mouse_dispatch.h"

#include <algorithm>

namespace coreplayer {

namespace {
constexpr PointerDispatcher::Names kTouchNames{"touchOver", "touchOut", "touchRollOver", "touchRollOut"};
constexpr PointerDispatcher::Names kProximityNames{"proximityOver", "proximityOut", "proximityRollOver",
                                                   "proximityRollOut"};
}  // namespace

bool PointerDispatcher::send(const char* type, PointerObject* target, PointerObject* related, int32_t count,
                             int32_t x, int32_t y, bool bubbles, const TouchEventData* touch) {
  if (!target) return false;
  PointerEvent e;
  e.type = type;
  e.target = target;
  e.related = related;
  e.clickCount = count;
  e.bubbles = bubbles;
  e.x = x;
  e.y = y;
  e.touch = touch;
  dispatched_ = true;
  lastPrevented_ = events_.dispatch(e);
  return lastPrevented_;
}

void PointerDispatcher::trimCommon(std::vector<PointerNode*>& a, std::vector<PointerNode*>& b) {
  while (!a.empty() && !b.empty() && a.back() == b.back()) {
    a.pop_back();
    b.pop_back();
  }
}

void PointerDispatcher::clearPointerState() {
  rollOverTarget_ = nullptr;
  pressedTarget_ = nullptr;
  buttonDown_ = false;
  buttonFinger_.reset();
}

void PointerDispatcher::forgetNode(PointerNode* node) {
  if (!node) return;
  for (PointerNode** slot : {&rollOverTarget_, &pressedTarget_, &gestureTarget_})
    if (*slot == node) *slot = nullptr;
  auto forget = [node](TouchPointState& state) {
    if (state.over == node) state.over = nullptr;
    if (state.beginTarget == node) state.beginTarget = nullptr;
    if (state.dragNode == node) {
      state.dragNode = nullptr;
      state.dragging = false;
    }
  };
  for (auto& [id, state] : touchPoints_) forget(*state);
  if (proximity_) forget(*proximity_);
}

PointerDispatcher::TouchPointState* PointerDispatcher::touchPoint(int32_t id) {
  auto it = touchPoints_.find(id);
  return it == touchPoints_.end() ? nullptr : it->second.get();
}

void PointerDispatcher::rollOverProcessing(PointerNode* hit, PointerObject* target, int32_t x, int32_t y) {
  PointerNode* m = live(rollOverTarget_);
  PointerObject* w = objectOf(m);
  std::vector<PointerNode*> entered = target ? scene_.ancestorChain(target) : std::vector<PointerNode*>{};
  std::vector<PointerNode*> left = w ? scene_.ancestorChain(w) : std::vector<PointerNode*>{};
  trimCommon(entered, left);
  const bool oldOrder = scene_.contentVersion() < 10;

  if (!hit) {
    if (!m) return;
    rollOverTarget_ = nullptr;
    if (!w) return;
    send("mouseOut", w, nullptr, 0, x, y);
    if (oldOrder) std::reverse(left.begin(), left.end());
    for (PointerNode* n : left) send("rollOut", objectOf(n), nullptr, 0, x, y, false);
    return;
  }
  if (!m) {
    rollOverTarget_ = hit;
    if (!target) return;
    for (PointerNode* n : entered) send("rollOver", objectOf(n), nullptr, 0, x, y, false);
    send("mouseOver", target, nullptr, 0, x, y);
    return;
  }
  if (m == hit) return;
  rollOverTarget_ = hit;
  PointerObject* hitObject = objectOf(hit);
  if (w) {
    send("mouseOut", w, hitObject, 0, x, y);
    for (PointerNode* n : left) send("rollOut", objectOf(n), hitObject, 0, x, y, false);
  }
  if (target) {
    if (oldOrder) std::reverse(entered.begin(), entered.end());
    for (PointerNode* n : entered) send("rollOver", objectOf(n), w, 0, x, y, false);
    send("mouseOver", target, w, 0, x, y);
  }
}

bool PointerDispatcher::dispatchMouseEvent(int32_t kind, int32_t x, int32_t y, int32_t clickCount,
                                           bool* handled) {
  if (handled) *handled = false;
  if (scene_.paused()) return false;
  // The button under the pointer is tracked first (the frame pass re-checks it itself).
  if (buttons_ &&
      (kind == kMouseMove || kind == kMouseMoveWithMovement || kind == kMouseDown || kind == kMouseUp)) {
    if (kind == kMouseDown) buttonDown_ = true;
    if (kind == kMouseUp) buttonDown_ = false;
    buttons_->updateButtonPoint(x, y, buttonDown_, kPointerMouse);
  }
  dispatched_ = false;
  PointerNode* hit = scene_.hitTest(x, y);
  if (hit && scene_.isStaticText(hit)) return false;
  PointerNode* targetNode = hit ? hit : scene_.stageRoot();
  PointerObject* target = objectOf(targetNode);

  switch (kind) {
    case kMouseDown: {
      pressedTarget_ = targetNode;
      const bool prevented = send("mouseDown", target, nullptr, clickCount, x, y);
      if (handled) *handled = prevented;
      break;
    }
    case kMouseUp: {
      PointerNode* pressed = live(pressedTarget_);
      const bool wasPressed = targetNode && targetNode == pressed;
      send("mouseUp", target, nullptr, wasPressed ? 1 : 0, x, y);
      pressed = live(pressedTarget_);  // the listener may have removed it
      if (pressed && scene_.contentVersion() >= 16) {
        PointerObject* pressedObject = objectOf(pressed);
        if (pressedObject && pressedObject != target) send("releaseOutside", pressedObject, nullptr, 0, x, y);
      }
      if (wasPressed || (hit && targetNode == hit && scene_.isLive(hit) && scene_.trackAsMenu(hit))) {
        send("click", target, nullptr, 0, x, y);
      }
      pressedTarget_ = nullptr;
      break;
    }
    case kMouseDoubleTap:
      send("doubleClick", target, nullptr, 2, x, y);
      break;
    case kMouseMove:
    case kMouseRecheck:
    case kMouseMoveWithMovement:
      if (kind != kMouseRecheck && target) {
        PointerEvent e;
        e.type = "mouseMove";
        e.target = target;
        e.x = x;
        e.y = y;
        e.movement = kind == kMouseMoveWithMovement;
        dispatched_ = true;
        events_.dispatch(e);
      }
      rollOverProcessing(live(hit), target, x, y);
      break;
    default:
      break;
  }
  return dispatched_;
}

void PointerDispatcher::overOut(TouchPointState* state, int32_t id, bool proximity, PointerNode* hit,
                                PointerObject* target, const TouchEventData& data, const Names& names) {
  // The state is looked up again after every listener: a listener may end the point.
  auto current = [&]() -> TouchPointState* {
    if (proximity) return proximity_.get();
    auto it = touchPoints_.find(id);
    return it == touchPoints_.end() ? nullptr : it->second.get();
  };
  const int32_t x = static_cast<int32_t>(data.x), y = static_cast<int32_t>(data.y);
  PointerNode* s = live(state->over);
  PointerObject* r = objectOf(s);
  std::vector<PointerNode*> entered = target ? scene_.ancestorChain(target) : std::vector<PointerNode*>{};
  std::vector<PointerNode*> left = r ? scene_.ancestorChain(r) : std::vector<PointerNode*>{};
  trimCommon(entered, left);

  if (hit && !s) {
    state->over = hit;
    if (!target) return;
    for (PointerNode* n : entered) send(names.rollOver, objectOf(n), nullptr, 0, x, y, false, &data);
    send(names.over, target, nullptr, 0, x, y, true, &data);
    return;
  }
  if (!s || s == hit) return;
  PointerObject* hitObject = hit ? objectOf(hit) : nullptr;
  if (r) {
    bool proximityOut = false;
    if (hit && data.primaryPoint && !proximity && proximity_ && live(proximity_->over) == s) {
      send("proximityOut", r, hitObject, 0, x, y, true, &data);
      if (proximity_) proximity_->over = nullptr;
      proximityOut = true;
    }
    send(names.out, r, hitObject, 0, x, y, true, &data);
    for (PointerNode* n : left) {
      if (proximityOut) send("proximityRollOut", objectOf(n), hitObject, 0, x, y, false, &data);
      send(names.rollOut, objectOf(n), hitObject, 0, x, y, false, &data);
    }
  }
  if (hit && target) {
    for (PointerNode* n : entered) send(names.rollOver, objectOf(n), r, 0, x, y, false, &data);
    send(names.over, target, r, 0, x, y, true, &data);
  }
  if (TouchPointState* now = current()) now->over = hit;
}

void PointerDispatcher::endOut(TouchPointState* state, PointerNode* hit, const TouchEventData& data,
                               const Names& names) {
  PointerNode* s = live(state->over);
  if (!s) return;
  PointerObject* r = objectOf(s);
  if (!r) return;
  const int32_t x = static_cast<int32_t>(data.x), y = static_cast<int32_t>(data.y);
  send(names.out, r, nullptr, 0, x, y, true, &data);
  PointerObject* hitObject = objectOf(hit);
  for (PointerNode* n : scene_.ancestorChain(r)) {
    send(names.rollOut, objectOf(n), hitObject, 0, x, y, false, &data);
  }
}

void PointerDispatcher::trackTouchButton(const TouchEventData& data) {
  // Only the primary finger: the window tracks one button for the fingers.
  if (!buttons_ || !data.primaryPoint) return;
  const int32_t x = static_cast<int32_t>(data.x), y = static_cast<int32_t>(data.y);
  if (data.stage & kTouchBegin) {
    // A finger that lands rolls over what it lands on, then presses it.
    buttonFinger_ = data.id;
    buttons_->updateButtonPoint(x, y, false, kPointerTouch);
    buttons_->updateButtonPoint(x, y, true, kPointerTouch);
  } else if ((data.stage & kTouchMove) && buttonFinger_ == data.id) {
    buttons_->updateButtonPoint(x, y, true, kPointerTouch);
  }
  if ((data.stage & kTouchEnd) && buttonFinger_ == data.id) {
    // A lifted finger releases, then no longer hovers over anything.
    buttonFinger_.reset();
    buttons_->updateButtonPoint(x, y, false, kPointerTouch);
    buttons_->leaveButtonPoint(kPointerTouch);
  }
}

bool PointerDispatcher::dispatchTouchEvent(const TouchEventData& data, bool* handled) {
  if (handled) *handled = false;
  if (scene_.paused()) return false;
  trackTouchButton(data);
  dispatched_ = false;
  lastPrevented_ = false;
  const int32_t x = static_cast<int32_t>(data.x), y = static_cast<int32_t>(data.y);
  PointerNode* hit = scene_.hitTest(x, y);
  if (hit && scene_.isStaticText(hit)) return false;
  PointerNode* targetNode = hit ? hit : scene_.stageRoot();
  PointerObject* target = objectOf(targetNode);
  auto find = [&](int32_t id) { return touchPoint(id); };

  uint8_t bits = data.stage;
  while (bits & 0x3f) {
    if (bits & kTouchBegin) {
      bits &= ~kTouchBegin;
      auto state = std::make_unique<TouchPointState>();
      state->data = data;
      state->beginTarget = targetNode;
      touchPoints_[data.id] = std::move(state);
      send("touchBegin", target, nullptr, 0, x, y, true, &data);
    } else if (bits & kProximityBegin) {
      bits &= ~kProximityBegin;
      proximity_ = std::make_unique<TouchPointState>();
      proximity_->data = data;
      send("proximityBegin", target, nullptr, 0, x, y, true, &data);
    } else if (bits & kProximityMove) {
      bits &= ~kProximityMove;
      if (!proximity_) return true;
      send("proximityMove", target, nullptr, 0, x, y, true, &data);
      if (!proximity_) return true;
      proximity_->data = data;
      overOut(proximity_.get(), data.id, true, hit, target, data, kProximityNames);
    } else if (bits & kProximityEnd) {
      bits &= ~kProximityEnd;
      if (!proximity_) return true;
      send("proximityEnd", target, nullptr, 0, x, y, true, &data);
      if (proximity_) endOut(proximity_.get(), hit, data, kProximityNames);
      proximity_.reset();
    } else if (bits & kTouchMove) {
      bits &= ~kTouchMove;
      TouchPointState* state = find(data.id);
      if (!state) return true;
      state->data = data;
      if (data.stage == kTouchMove) {
        send("touchMove", target, nullptr, 0, x, y, true, &data);
        state = find(data.id);
        if (!state) return true;
      }
      overOut(state, data.id, false, hit, target, data, kTouchNames);
    } else {
      bits &= ~kTouchEnd;
      if (!find(data.id)) return true;
      send("touchEnd", target, nullptr, 0, x, y, true, &data);
      TouchPointState* state = find(data.id);
      if (!state) return true;
      if (targetNode == live(state->beginTarget) || (hit && scene_.isLive(hit) && scene_.trackAsMenu(hit))) {
        send("touchTap", target, nullptr, 0, x, y, true, &data);
      }
      if ((state = find(data.id))) endOut(state, hit, data, kTouchNames);
      touchPoints_.erase(data.id);
    }
  }
  if (handled) *handled = lastPrevented_;
  return dispatched_;
}

bool PointerDispatcher::dispatchGestureEvent(const GestureEventData& data, bool* handled) {
  if (handled) *handled = false;
  if (scene_.paused()) return false;
  // A continuation goes to the gesture's target while that stays in the display list.
  PointerNode* node = data.continuation ? live(gestureTarget_) : nullptr;
  if (node && !scene_.onStage(node)) node = nullptr;
  if (!node) {
    gestureTarget_ = nullptr;
    PointerNode* hit = scene_.hitTest(data.x, data.y);
    node = hit ? hit : scene_.stageRoot();
    gestureTarget_ = node;
  }
  PointerObject* object = objectOf(node);
  if (!object || !data.type) return false;
  PointerEvent e;
  e.type = data.type;
  e.target = object;
  e.x = data.x;
  e.y = data.y;
  e.gesture = &data;
  const bool prevented = events_.dispatch(e);
  if (handled) *handled = prevented;
  return true;
}

bool PointerDispatcher::setInputMode(uint8_t mode) {
  if (scene_.touchScreen() || mode == 0 || (mode <= 2 && (supportedInputKinds & (1u << (mode - 1))))) {
    inputMode_ = mode;
    return true;
  }
  return false;
}

std::vector<const char*> PointerDispatcher::supportedGestures() {
  if (!scene_.touchScreen()) return {};
  return {"gestureSwipe",  "gestureZoom",         "gesturePan",
          "gestureRotate", "gestureTwoFingerTap", "gesturePressAndTap"};
}

}  // namespace coreplayer
