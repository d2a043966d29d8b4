// The two-finger transform gestures of the stage view: `CTTransform` measures how two fingers moved between
// their touch-down and now (rotation, scale, zoom distance, translation), and `CTGestureState` decides from
// a run of such transforms which of zoom, rotate and pan the fingers are making and what each reports for
// the latest step. The touch handling (touch_input.h) makes the transforms and turns the answers into
// gesture records; nothing here knows of touches, the view or the player.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/host/ui/geometry.h"

namespace ios {

using host::ui::CGPoint;

// The transform between the touch-down and the current positions of two fingers (view points). The values
// are measured when the transform is made: a transform is made for one update and read during it.
class CTTransform {
 public:
  // The identity: rotation 0, scale 1, no translation.
  CTTransform() = default;
  // `viewHeight` is the view's bounds height, for the angle measured with y pointing up.
  CTTransform(CGPoint initial0, CGPoint initial1, CGPoint current0, CGPoint current1, double viewHeight);

  // Degrees: the angle of the line through the current points less that of the initial points.
  float rotation() const { return rotation_; }
  // Current distance over initial distance.
  float scale() const { return scale_; }
  // Current distance less initial distance (points).
  float zoomDistance() const { return zoomDistance_; }
  // Per axis, the smaller of the two fingers' motions when the first finger's is negative, else the larger.
  CGPoint translation() const { return translation_; }
  // The length of `translation`.
  float absoluteTranslation() const { return absoluteTranslation_; }

  // The angle (degrees) of the vector from the midpoint of p and q to p, from the upward vertical towards
  // positive x, in a frame whose y points up.
  static float angleOfLine(CGPoint p, CGPoint q, double viewHeight);

 private:
  float rotation_ = 0;
  float scale_ = 1;
  float zoomDistance_ = 0;
  CGPoint translation_{0, 0};
  float absoluteTranslation_ = 0;
};

// Phase of a gesture record: update, begin, end, and all at once (a swipe or a two-finger tap).
enum GesturePhase : uint8_t {
  kGestureUpdate = 1,
  kGestureBegin = 2,
  kGestureEnd = 4,
  kGestureAll = 8,
};

// The recogniser. Thresholds test the total motion since touch-down (each transform spans from there);
// reported values are the change since the previous transform.
class CTGestureState {
 public:
  // Bits of the recognised gestures.
  enum Gesture : int { kNone = 0, kZoom = 1, kRotate = 2, kPan = 4 };

  CTGestureState();

  // A new gesture: identity transforms, nothing recognised, not ended.
  void begin();
  void end();
  // The latest transform (null is ignored). A recognised pan excludes the other two for good.
  void addTransform(std::unique_ptr<CTTransform> transform);

  float rotation() const;
  float scale() const;
  CGPoint translation() const;

  // Each answers whether the gesture has something to report, with its value and stage (kGestureBegin,
  // kGestureUpdate or kGestureEnd).
  bool hasZoom(float* value, uint8_t* stage) const;
  bool hasRotation(float* value, uint8_t* stage) const;
  bool hasPan(CGPoint* value, uint8_t* stage) const;

  int currentGesture() const { return currentGesture_; }
  bool ended() const { return ended_; }

 private:
  uint8_t stageOf(int bit) const;

  int currentGesture_ = kNone;
  int previousGesture_ = kNone;
  std::unique_ptr<CTTransform> currentTransform_;
  std::unique_ptr<CTTransform> previousTransform_;
  bool ended_ = false;
};

}  // namespace ios
