// The two-finger transform and its recogniser; see gesture_recognizer.h. All lengths are view points and
// the measures are single precision, as the gesture records carry them.
#include "platform/ios/view/gesture_recognizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ios {

namespace {

// Recognition thresholds, against the total motion since touch-down.
constexpr float kRotateThresholdDegrees = 6;
constexpr float kZoomThresholdPoints = 16;
constexpr float kPanThresholdPoints = 20;

float distance(CGPoint a, CGPoint b) {
  const float dx = static_cast<float>(a.x - b.x);
  const float dy = static_cast<float>(a.y - b.y);
  return std::sqrt(dx * dx + dy * dy);
}

// Both fingers' motion on one axis: the first finger's direction picks the one that moved furthest that way.
double axisTranslation(double first, double second) {
  return first < 0 ? std::min(first, second) : std::max(first, second);
}

}  // namespace

float CTTransform::angleOfLine(CGPoint p, CGPoint q, double viewHeight) {
  const double py = viewHeight - p.y;
  const double qy = viewHeight - q.y;
  const double mx = (p.x + q.x) / 2;
  const double my = (py + qy) / 2;
  return std::atan2(static_cast<float>(p.x - mx), static_cast<float>(py - my)) *
         static_cast<float>(180 / std::numbers::pi);
}

CTTransform::CTTransform(CGPoint initial0, CGPoint initial1, CGPoint current0, CGPoint current1,
                         double viewHeight) {
  rotation_ = angleOfLine(current0, current1, viewHeight) - angleOfLine(initial0, initial1, viewHeight);
  const float d0 = distance(initial0, initial1);
  const float d1 = distance(current0, current1);
  scale_ = d1 / d0;
  zoomDistance_ = d1 - d0;
  translation_ = {axisTranslation(current0.x - initial0.x, current1.x - initial1.x),
                  axisTranslation(current0.y - initial0.y, current1.y - initial1.y)};
  const float tx = static_cast<float>(translation_.x);
  const float ty = static_cast<float>(translation_.y);
  absoluteTranslation_ = std::sqrt(tx * tx + ty * ty);
}

CTGestureState::CTGestureState()
    : currentTransform_(std::make_unique<CTTransform>()),
      previousTransform_(std::make_unique<CTTransform>()) {}

void CTGestureState::begin() {
  currentTransform_ = std::make_unique<CTTransform>();
  previousTransform_ = std::make_unique<CTTransform>();
  currentGesture_ = kNone;
  previousGesture_ = kNone;
  ended_ = false;
}

void CTGestureState::end() {
  ended_ = true;
}

void CTGestureState::addTransform(std::unique_ptr<CTTransform> transform) {
  if (!transform) return;
  previousTransform_ = std::move(currentTransform_);
  currentTransform_ = std::move(transform);
  previousGesture_ = currentGesture_;
  if (currentGesture_ == kPan) return;
  const CTTransform& t = *currentTransform_;
  if (!(currentGesture_ & kRotate) && std::fabs(t.rotation()) > kRotateThresholdDegrees) {
    currentGesture_ |= kRotate;
  }
  if (!(currentGesture_ & kZoom) && std::fabs(t.zoomDistance()) > kZoomThresholdPoints) {
    currentGesture_ |= kZoom;
    return;
  }
  if (currentGesture_ == kNone && t.absoluteTranslation() > kPanThresholdPoints) currentGesture_ |= kPan;
}

float CTGestureState::rotation() const {
  return currentTransform_->rotation() - previousTransform_->rotation();
}

float CTGestureState::scale() const {
  return currentTransform_->scale() - previousTransform_->scale() + 1;
}

CGPoint CTGestureState::translation() const {
  const CGPoint c = currentTransform_->translation();
  const CGPoint p = previousTransform_->translation();
  return {c.x - p.x, c.y - p.y};
}

uint8_t CTGestureState::stageOf(int bit) const {
  if (ended_) return kGestureEnd;
  return (previousGesture_ & bit) ? kGestureUpdate : kGestureBegin;
}

bool CTGestureState::hasZoom(float* value, uint8_t* stage) const {
  if (!(currentGesture_ & kZoom)) return false;
  *stage = stageOf(kZoom);
  if (ended_) {
    *value = 1;
    return true;
  }
  *value = scale();
  return *value != 1 || *stage == kGestureBegin;
}

bool CTGestureState::hasRotation(float* value, uint8_t* stage) const {
  if (!(currentGesture_ & kRotate)) return false;
  *stage = stageOf(kRotate);
  if (ended_) {
    *value = 0;
    return true;
  }
  *value = rotation();
  return *value != 0 || *stage == kGestureBegin;
}

bool CTGestureState::hasPan(CGPoint* value, uint8_t* stage) const {
  if (!(currentGesture_ & kPan)) return false;
  *stage = stageOf(kPan);
  *value = translation();
  return *stage == kGestureBegin || ended_ || value->x != 0 || value->y != 0;
}

}  // namespace ios
