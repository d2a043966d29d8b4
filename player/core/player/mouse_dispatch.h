// The player's end of pointer input: mouse samples, touch samples and gestures become the script events of
// the event model (down, up, click, double click, release outside, the over/out and roll-over/roll-out
// chains, touch begin/move/end/tap, proximity, gestures). `PointerDispatcher` keeps the per-pointer state;
// it sees the stage through `PointerScene` (the window's hit test and a few facts of nodes) and delivers
// events through `PointerEvents` (the event natives). Mouse moves, presses and releases, and the samples of
// the primary touch point, first reach the display list's button tracking
// (`DisplayListPart::updateButtonPoint`), which legacy buttons and clips acting as buttons react to whether
// or not a script object is under the pointer. A node without a script object receives no events, but the
// per-pointer state (pressed node, roll-over node, touch points) is kept for it all the same.
//
// Every stored node is a weak reference: it is re-read through `PointerScene::isLive` after each listener
// ran, since listeners may change or destroy the display list, and a dead node counts as absent. The owner
// tells the dispatcher of every node that goes (`forgetNode`), so no slot keeps a node past its life.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "player/core/player/player_parts.h"
#include "player/movie/geom/srect.h"

namespace coreplayer {

class CorePlayer;
struct PointerNode;    // a display node
struct PointerObject;  // a node's script display object

// Phase bits of a touch sample.
enum TouchPhase : uint8_t {
  kTouchMove = 0x01,
  kTouchBegin = 0x02,
  kTouchEnd = 0x04,
  kProximityMove = 0x08,
  kProximityBegin = 0x10,
  kProximityEnd = 0x20,
};

// One touch sample, as the platform's stage view fills it (field names as the shell's touch code uses them).
struct TouchEventData {
  uint64_t timestamp = 0;
  int32_t id = 0;
  bool primaryPoint = false;
  // The sample triples (x, y, pressure; x and y in stage twips) that the platform gathered since the last
  // sample; a TouchEvent built from the record takes them.
  std::vector<float> samples;
  float x = 0, y = 0;
  float contactX = 1, contactY = 1;
  float pressure = 1;
  uint8_t stage = 0;
  uint8_t buttonsDown = 0;
  uint8_t auxFlags = 0;
};

// One gesture sample. The shell's touch code names some fields differently; they are these:
//   stageX, stageY  -> x, y (stage pixels; for two fingers the midpoint of their first points)
//   isTransform     -> transformFlag (1 for zoom, rotate, pan and swipe, 0 for the two-finger tap)
//   velocity        -> swipeValue (view points a second)
//   the last flag   -> continuation (set by the platform player on dispatch unless phase is 2 or 8)
// `phase` is 1 update, 2 begin, 4 end, 8 all (a single-shot gesture).
struct GestureEventData {
  const char* type = nullptr;
  uint8_t phase = 0;
  int32_t x = 0, y = 0;
  int32_t transformFlag = 0;
  float scaleX = 1, scaleY = 1;
  float offsetX = 0, offsetY = 0;
  float rotation = 0;
  float swipeX = 0, swipeY = 0;
  double swipeValue = 0;
  bool continuation = false;
  void init() { *this = GestureEventData(); }
};

// One event handed to the event natives. Not cancelable; `bubbles` as the event type says.
struct PointerEvent {
  const char* type = nullptr;
  PointerObject* target = nullptr;
  PointerObject* related = nullptr;
  int32_t clickCount = 0;
  bool bubbles = true;
  int32_t x = 0, y = 0;
  bool movement = false;  // the point is also the movement values
  const TouchEventData* touch = nullptr;
  const GestureEventData* gesture = nullptr;
};

class PointerScene {
 public:
  virtual ~PointerScene() = default;
  // The topmost mouse-enabled node under a view point, or null.
  virtual PointerNode* hitTest(int32_t x, int32_t y) = 0;
  virtual PointerNode* stageRoot() = 0;
  // The node was not collected or destroyed since it was stored.
  virtual bool isLive(PointerNode* node) = 0;
  // The node is still in the display list under its stage root.
  virtual bool onStage(PointerNode* node) { return isLive(node); }
  virtual PointerObject* scriptObject(PointerNode* node) = 0;
  // A text field made from static text (its samples are dropped).
  virtual bool isStaticText(PointerNode* node) = 0;
  virtual bool trackAsMenu(PointerNode* node) = 0;
  // The object's own node first, then its ancestors up to the stage, stopped before the first ancestor
  // whose security domain and the object's cannot reach each other; empty when the object is no longer a
  // live display object.
  virtual std::vector<PointerNode*> ancestorChain(PointerObject* object) = 0;
  virtual int32_t contentVersion() = 0;
  virtual bool paused() = 0;
  virtual bool touchScreen() = 0;
};

class PointerEvents {
 public:
  virtual ~PointerEvents() = default;
  // Answers whether a listener prevented the default; a listener's script exception is reported by the
  // natives and never reaches here.
  virtual bool dispatch(const PointerEvent& event) = 0;
};

// Mouse event kinds.
enum MouseKind : int32_t {
  kMouseMove = 1,
  kMouseRecheck = 2,
  kMouseDown = 3,
  kMouseUp = 4,
  kMouseDoubleTap = 10,
  kMouseMoveWithMovement = 11,
};

// The per-pointer state of one player (`PlayerPointer` is the player's part that holds it).
class PointerDispatcher {
 public:
  // `buttons` (may be null) is the display list whose button tracking hears of every mouse move, press and
  // release, and of the primary touch point's begin, moves and end, before the script events are
  // dispatched. A finger is tracked as pointer kind `kPointerTouch`: its begin rolls over and presses, its
  // end releases and leaves.
  PointerDispatcher(PointerScene& scene, PointerEvents& events, DisplayListPart* buttons = nullptr)
      : scene_(scene), events_(events), buttons_(buttons) {}
  // The display list of the samples that follow (a player with several stages switches per sample).
  void setButtons(DisplayListPart* buttons) { buttons_ = buttons; }

  bool dispatchMouseEvent(int32_t kind, int32_t x, int32_t y, int32_t clickCount, bool* handled);
  bool dispatchTouchEvent(const TouchEventData& data, bool* handled);
  bool dispatchGestureEvent(const GestureEventData& data, bool* handled);
  // Clearing the player: no pressed or roll-over node, no button pressed.
  void clearPointerState();
  // The node goes: no pointer state keeps it (a touch drag of it ends).
  void forgetNode(PointerNode* node);

  // The script class Multitouch.
  uint8_t inputMode() const { return scene_.touchScreen() ? inputMode_ : 0; }
  bool setInputMode(uint8_t mode);
  int32_t maxTouchPoints() const { return scene_.touchScreen() ? 5 : 0; }
  // The six gesture names (a fresh copy); empty when gestures are not supported.
  std::vector<const char*> supportedGestures();
  // The platform emulates the mouse from the primary finger while this is set (as scripts find it at start).
  bool mapTouchToMouse = true;
  // Input kinds the player supports without a touch screen (bit 0 touch, bit 1 gesture).
  uint8_t supportedInputKinds = 0;

  // The over, out, roll-over and roll-out event names of touch or proximity points.
  struct Names {
    const char* over;
    const char* out;
    const char* rollOver;
    const char* rollOut;
  };
  size_t touchPointCount() const { return touchPoints_.size(); }

  // One tracked touch point: the node it is over, the node it began on, its last sample, and its drag (the
  // dragged node, the anchor in view pixels and the limits in twips, empty when unbounded).
  struct TouchPointState {
    PointerNode* over = nullptr;
    PointerNode* beginTarget = nullptr;
    TouchEventData data;
    PointerNode* dragNode = nullptr;
    bool dragging = false;
    SPOINT dragAnchor;
    SRECT dragBounds;
  };
  // The live touch point of an id, or null.
  TouchPointState* touchPoint(int32_t id);

 private:
  PointerNode* live(PointerNode* n) { return n && scene_.isLive(n) ? n : nullptr; }
  PointerObject* objectOf(PointerNode* n) { return live(n) ? scene_.scriptObject(n) : nullptr; }
  bool send(const char* type, PointerObject* target, PointerObject* related, int32_t count, int32_t x,
            int32_t y, bool bubbles = true, const TouchEventData* touch = nullptr);
  void trimCommon(std::vector<PointerNode*>& a, std::vector<PointerNode*>& b);
  void rollOverProcessing(PointerNode* hit, PointerObject* targetObject, int32_t x, int32_t y);
  void overOut(TouchPointState* state, int32_t id, bool proximity, PointerNode* hit, PointerObject* target,
               const TouchEventData& data, const Names& names);
  void endOut(TouchPointState* state, PointerNode* hit, const TouchEventData& data, const Names& names);
  void trackTouchButton(const TouchEventData& data);

  PointerScene& scene_;
  PointerEvents& events_;
  DisplayListPart* buttons_;
  bool buttonDown_ = false;  // the mouse is pressed, as the button tracking last heard
  // The primary finger the button tracking follows, from its begin to its end.
  std::optional<int32_t> buttonFinger_;
  PointerNode* rollOverTarget_ = nullptr;
  PointerNode* pressedTarget_ = nullptr;
  PointerNode* gestureTarget_ = nullptr;
  std::map<int32_t, std::unique_ptr<TouchPointState>> touchPoints_;
  std::unique_ptr<TouchPointState> proximity_;
  uint8_t inputMode_ = 0;
  bool dispatched_ = false;
  bool lastPrevented_ = false;
};

}  // namespace coreplayer
