// The kinetic scroll controller: the content's scrollRect is the window onto it; touches on the container
// move the window, a released window glides with friction or springs back from beyond an edge, animated
// scrolls run at a capped speed to their target, paging snaps to window-sized tiles, and two scroll bars
// in the container show the window's place and fade out after the motion. Timed by getTimer only.
#include <algorithm>
#include <cmath>

#include "game/kit/kit.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "scripts/core/object_compiled.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/exec/aot_support.h"

namespace game_block::compiled {

namespace ids = game_block_ids;
namespace kit = game::kit;
using korvex::Atom;
using korvex::EventDispatcherObject;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace {

constexpr double kMinAmplitude = 1;
constexpr double kMinSpeed = 0.01;
constexpr double kMaxSpeed = 4;
constexpr double kFreeFriction = 0.0015;
constexpr double kBouncingFriction = 3;
constexpr double kSpringRate = 0.02;
constexpr double kBouncingRestInset = 10;
constexpr double kFingerSlowDown = 0.5;
constexpr double kAnimatedMinDuration = 150;
constexpr double kAnimatedMaxSpeed = 8;
constexpr double kBarThickness = 8;
constexpr double kBarMinLengthFree = 100;
constexpr double kBarMinLengthBouncing = 10;
constexpr double kBarCornerRadius = 10;
constexpr double kBarSideMargin = 2;
constexpr double kBarColor = 0;
constexpr double kBarAlpha = 0.5;
constexpr double kBarFadeOutDelay = 250;
constexpr double kBarFadeStep = 0.2;
constexpr double kContentBoundsWidth = 5175;

struct Rect {
  double x, y, w, h;
  double right() const { return x + w; }
  double bottom() const { return y + h; }
};
struct Vec {
  double x, y;
};

template <class T>
T* as(Atom a) {
  return kit::truthy(a) ? reinterpret_cast<T*>(korvex::atomPointer(a)) : nullptr;
}
Atom valueOf(void* object) {
  return object ? kit::atomOf(object) : korvex::kNullObjectAtom;
}

// One call's view of the controller: its slots, and the script operations on the objects it works with.
struct Controller {
  Controller(EventDispatcherObject* s, MethodEnv* e)
      : frame(e->core(), e), self(reinterpret_cast<korvex::ScriptObject*>(s)), env(e), me(self->toAtom()) {}

  Atom slot(uint32_t id) { return self->getSlotAtom(id); }
  void put(uint32_t id, Atom v) { self->coerceAndSetSlot(id, v); }
  bool flag(uint32_t id) { return kit::truthy(slot(id)); }
  void setFlag(uint32_t id, bool b) { put(id, korvex::booleanAtom(b)); }
  void putNumber(uint32_t id, double d) { put(id, kit::numberAtom(&frame, d)); }

  Atom get(Atom o, uint32_t name) { return kit::get(&frame, o, name); }
  double number(Atom o, uint32_t name) { return kit::number(get(o, name)); }
  void set(Atom o, uint32_t name, Atom v) { kit::set(&frame, o, name, v); }
  void setNumber(Atom o, uint32_t name, double d) { set(o, name, kit::numberAtom(&frame, d)); }
  Atom call(Atom o, uint32_t name, std::initializer_list<Atom> args = {}) {
    return kit::call(&frame, o, name, args);
  }
  Atom num(double d) { return kit::numberAtom(&frame, d); }
  Atom text(uint32_t stringId) { return kit::poolText(&frame, stringId); }

  Atom point(double x, double y) {
    return kit::construct(&frame, kit::global(&frame, ids::kName_vexil_geom_Point), {num(x), num(y)});
  }
  Atom rectangle(double x, double y, double w, double h) {
    return kit::construct(&frame, kit::global(&frame, ids::kName_vexil_geom_Rectangle),
                          {num(x), num(y), num(w), num(h)});
  }
  Vec vec(Atom p) { return {number(p, ids::kName_x), number(p, ids::kName_y)}; }
  Rect rect(Atom r) {
    return {number(r, ids::kName_x), number(r, ids::kName_y), number(r, ids::kName_width),
            number(r, ids::kName_height)};
  }
  double now() { return kit::number(kit::callGlobal(&frame, ids::kName_vexil_utils_getTimer, {})); }
  void trace(uint32_t stringId) { kit::callGlobal(&frame, ids::kName_trace, {text(stringId)}); }
  void dispatch(uint32_t typeId) {
    Atom event = kit::construct(&frame, kit::global(&frame, ids::kName_vexil_events_Event), {text(typeId)});
    call(me, ids::kName_dispatchEvent, {event});
  }

  // The controller's method nameId as a listener on target for the event type typeId: capture false,
  // priority 0, weak reference.
  void listen(Atom target, uint32_t typeId, uint32_t methodName) {
    call(target, ids::kName_addEventListener,
         {text(typeId), get(me, methodName), korvex::kFalseAtom, korvex::intToAtom(0), korvex::kTrueAtom});
  }
  void unlisten(Atom target, uint32_t typeId, uint32_t methodName) {
    call(target, ids::kName_removeEventListener, {text(typeId), get(me, methodName), korvex::kFalseAtom});
  }

  Atom content() { return slot(ids::kSlot_ScrollController_private__content); }
  Atom container() { return slot(ids::kSlot_ScrollController_private__container); }
  Atom window() { return get(content(), ids::kName_scrollRect); }
  Atom speed() { return slot(ids::kSlot_ScrollController_private__speed); }
  Atom history(uint32_t key) {
    return kit::getKey(&frame, slot(ids::kSlot_ScrollController_private__previousScrollPositions), text(key));
  }
  void setHistory(uint32_t key, Atom p) {
    kit::setKey(&frame, slot(ids::kSlot_ScrollController_private__previousScrollPositions), text(key), p);
  }
  void setBoth(Atom p) {
    setHistory(ids::kString_latest, p);
    setHistory(ids::kString_before, p);
  }

  MethodFrame frame;
  korvex::ScriptObject* self;
  MethodEnv* env;
  Atom me;
};

Atom contentRectOf(Controller& c) {
  return valueOf(ScrollController_get_contentRect(reinterpret_cast<EventDispatcherObject*>(c.self), c.env));
}
Atom viewportOf(Controller& c) {
  return valueOf(
      ScrollController_get_containerViewport(reinterpret_cast<EventDispatcherObject*>(c.self), c.env));
}
Vec positionOf(Controller& c) {
  return c.vec(
      valueOf(ScrollController_get_scrollPosition(reinterpret_cast<EventDispatcherObject*>(c.self), c.env)));
}
EventDispatcherObject* selfOf(Controller& c) {
  return reinterpret_cast<EventDispatcherObject*>(c.self);
}

// The relative position on one axis: 0 at the start of the range, 1 at its end; for a content no longer
// than the window 0 on its start, -1 before it, 2 after it.
double relativeOn(double position, double start, double contentLength, double windowLength) {
  if (contentLength > windowLength) return (position - start) / (contentLength - windowLength);
  if (position == start) return 0;
  return position < start ? -1 : 2;
}
Vec relativePosition(Controller& c) {
  Rect window = c.rect(c.window());
  Rect content = c.rect(contentRectOf(c));
  return {relativeOn(window.x, content.x, content.w, window.w),
          relativeOn(window.y, content.y, content.h, window.h)};
}

void stop(Controller& c) {
  ScrollController_private_stopMovement(selfOf(c), c.env);
}
void updateBars(Controller& c) {
  ScrollController_private_updateScrollBars(selfOf(c), c.env);
}

// The implicit step of x'' + f x' + k (x - r) = 0 over the last two positions p1 (latest) and p2.
double freeStep(double p1, double p2, double dt, double f, double k, double r) {
  const double dt2 = std::pow(dt, 2);
  return (p1 * (f / dt + 2 / dt2) - p2 / dt2 + k * r) / (k + 1 / dt2 + f / dt);
}

// One axis of the move step's small-step rule and speed limit.
double limitedStep(double d, double position, double start, double end, bool forced, double limit,
                   double timeStep) {
  if (std::fabs(d) < kMinAmplitude && position + d != start && position + d != end && !forced) d = 0;
  if (std::fabs(d / timeStep) > limit) d = d / std::fabs(d) * limit * timeStep;
  return d;
}
double smoothedSpeed(double d, double timeStep, double previous) {
  const double s = (d / timeStep + previous) * 0.5;
  return std::fabs(s) < kMinSpeed ? 0 : s;
}

void drawBar(Controller& c, uint32_t barSlot, double width, double height) {
  Atom bar = c.slot(barSlot);
  Atom alpha = c.get(bar, ids::kName_alpha);
  c.set(bar, ids::kName_transform, c.get(c.content(), ids::kName_transform));
  c.set(bar, ids::kName_alpha, alpha);
  Atom graphics = c.get(bar, ids::kName_graphics);
  c.call(graphics, ids::kName_clear);
  c.call(graphics, ids::kName_beginFill, {c.num(kBarColor), c.num(kBarAlpha)});
  c.call(graphics, ids::kName_drawRoundRect,
         {c.num(0), c.num(0), c.num(width), c.num(height), c.num(kBarCornerRadius), c.num(kBarCornerRadius)});
  c.call(graphics, ids::kName_endFill);
}

Atom newShape(Controller& c) {
  Atom shape = kit::construct(&c.frame, kit::global(&c.frame, ids::kName_vexil_display_Shape), {});
  c.set(shape, ids::kName_cacheAsBitmap, korvex::kTrueAtom);
  c.setNumber(shape, ids::kName_alpha, 0);
  return shape;
}

bool bothBars(Controller& c) {
  return kit::truthy(c.slot(ids::kSlot_ScrollController__verticalScrollBar)) &&
         kit::truthy(c.slot(ids::kSlot_ScrollController_private__horizontalScrollBar));
}

}  // namespace

// ---- construction, attaching and the model

void ScrollController_construct(EventDispatcherObject* self, MethodEnv* env) {
  Controller c(self, env);
  c.setFlag(ids::kSlot_ScrollController_verticalScrollingEnabled, true);
  c.setFlag(ids::kSlot_ScrollController_horizontalScrollingEnabled, true);
  c.setFlag(ids::kSlot_ScrollController_displayVerticalScrollbar, true);
  c.setFlag(ids::kSlot_ScrollController_displayHorizontalScrollbar, true);
  c.put(ids::kSlot_ScrollController_currentPage, c.point(0, 0));
  c.putNumber(ids::kSlot_ScrollController_private__scaleRatio, 1);
  c.put(ids::kSlot_ScrollController_private__previousFingerPosition, c.point(0, 0));
  c.put(ids::kSlot_ScrollController_private__currentFingerPosition, c.point(0, 0));
  c.putNumber(ids::kSlot_ScrollController_private__timeOfLastFrame, 0);
  c.putNumber(ids::kSlot_ScrollController_private__timeOfLastMouseDown, 0);
  c.put(ids::kSlot_ScrollController_private__speed, c.point(0, 0));
  c.put(ids::kSlot_ScrollController_private__previousScrollPositions,
        kit::construct(&c.frame, kit::global(&c.frame, ids::kName_Object), {}));
  c.setHistory(ids::kString_latest, c.point(0, 0));
  c.setHistory(ids::kString_before, c.point(0, 0));
  c.put(ids::kSlot_ScrollController_private__forcedAnimatedScrollingSpeed, c.point(0, 0));
  c.put(ids::kSlot_ScrollController_private__forcedAnimatedScrollingTarget, c.point(0, 0));
  scripts_core::constructBase(env, c.me);
}

void ScrollController_addScrollControll(EventDispatcherObject* self, korvex::DisplayObject* content,
                                        korvex::ContainerObject* container,
                                        korvex::RectangleObject* containerViewport,
                                        korvex::RectangleObject* contentRect, double scaleRatio,
                                        MethodEnv* env) {
  Controller c(self, env);
  if (scaleRatio > 0) c.putNumber(ids::kSlot_ScrollController_private__scaleRatio, scaleRatio);
  if (kit::truthy(c.content()) || kit::truthy(c.container())) return c.trace(ids::kString_inUse);
  if (!content || !container) return c.trace(ids::kString_nullArguments);
  c.put(ids::kSlot_ScrollController_private__container, kit::atomOf(container));
  c.put(ids::kSlot_ScrollController_private__content, kit::atomOf(content));
  c.put(ids::kSlot_ScrollController_private__cachedContentBounds, korvex::kNullObjectAtom);
  ScrollController_setContentRect(self, contentRect, false, env);
  ScrollController_set_containerViewport(self, containerViewport, env);
  ScrollController_private_initScrollBars(self, env);
  c.listen(c.container(), ids::kString_mouseDown, ids::kName_ScrollController_private_onMouseDown);
}

void ScrollController_removeScrollControll(EventDispatcherObject* self, MethodEnv* env) {
  Controller c(self, env);
  Atom content = c.content();
  Atom container = c.container();
  if (kit::truthy(content)) c.set(content, ids::kName_scrollRect, korvex::kNullObjectAtom);
  if (kit::truthy(container)) {
    c.unlisten(container, ids::kString_mouseDown, ids::kName_ScrollController_private_onMouseDown);
    c.unlisten(container, ids::kString_mouseMove, ids::kName_ScrollController_private_onMouseMove);
    c.unlisten(container, ids::kString_mouseOut, ids::kName_ScrollController_private_onMouseOut);
    c.unlisten(container, ids::kString_mouseUp, ids::kName_ScrollController_private_onMouseUp);
    c.unlisten(container, ids::kString_enterFrame, ids::kName_ScrollController_private_onEnterFrame);
    c.set(container, ids::kName_mouseChildren, korvex::kTrueAtom);
  }
  c.unlisten(valueOf(ScrollController_private_get_scrollBarFadeOutTimer(self, env)),
             ids::kString_timerComplete, ids::kName_ScrollController_private_onScrollBarFadeOutTimerComplete);
  for (uint32_t barSlot : {ids::kSlot_ScrollController__verticalScrollBar,
                           ids::kSlot_ScrollController_private__horizontalScrollBar}) {
    Atom bar = c.slot(barSlot);
    if (kit::truthy(bar) && kit::truthy(container) &&
        kit::truthy(c.call(container, ids::kName_contains, {bar})))
      c.call(container, ids::kName_removeChild, {bar});
  }
  for (uint32_t s :
       {ids::kSlot_ScrollController_private__content, ids::kSlot_ScrollController_private__container,
        ids::kSlot_ScrollController__verticalScrollBar,
        ids::kSlot_ScrollController_private__horizontalScrollBar,
        ids::kSlot_ScrollController_private__containerViewport,
        ids::kSlot_ScrollController_private__contentRect})
    c.put(s, korvex::kNullObjectAtom);
  c.setFlag(ids::kSlot_ScrollController__forcedAnimatedScrolling, false);
  c.setFlag(ids::kSlot_ScrollController_private__scrollingLockedForPaging, false);
  c.setFlag(ids::kSlot_ScrollController_private_enterFrameAdded, false);
}

korvex::PointObject* ScrollController_get_scrollPosition(EventDispatcherObject* self, MethodEnv* env) {
  Controller c(self, env);
  Atom content = c.content();
  if (kit::truthy(content)) {
    Atom window = c.window();
    if (kit::truthy(window)) return as<korvex::PointObject>(c.get(window, ids::kName_topLeft));
  }
  return as<korvex::PointObject>(c.point(0, 0));
}

bool ScrollController_get_touchingScreen(EventDispatcherObject* self, MethodEnv* env) {
  return Controller(self, env).flag(ids::kSlot_ScrollController_private__touchingScreen);
}

korvex::PointObject* ScrollController_get_speed(EventDispatcherObject* self, MethodEnv* env) {
  return as<korvex::PointObject>(Controller(self, env).speed());
}

bool ScrollController_get_movementStopped(EventDispatcherObject* self, MethodEnv* env) {
  return Controller(self, env).flag(ids::kSlot_ScrollController_private__movementStopped);
}

korvex::RectangleObject* ScrollController_get_contentBounds(EventDispatcherObject* self, MethodEnv* env) {
  Controller c(self, env);
  Atom content = c.content();
  if (!kit::truthy(content)) return nullptr;
  Atom cached = c.slot(ids::kSlot_ScrollController_private__cachedContentBounds);
  if (!kit::truthy(cached)) {
    Atom pixels = c.get(c.get(content, ids::kName_transform), ids::kName_pixelBounds);
    Vec top = c.vec(c.call(content, ids::kName_globalToLocal, {c.point(0, 0)}));
    Vec bottom =
        c.vec(c.call(content, ids::kName_globalToLocal, {c.point(0, c.number(pixels, ids::kName_height))}));
    cached = c.rectangle(0, 0, kContentBoundsWidth, std::trunc(bottom.y - top.y));
    c.put(ids::kSlot_ScrollController_private__cachedContentBounds, cached);
  }
  return as<korvex::RectangleObject>(c.call(cached, ids::kName_clone));
}

korvex::RectangleObject* ScrollController_get_contentRect(EventDispatcherObject* self, MethodEnv* env) {
  Controller c(self, env);
  if (!kit::truthy(c.content())) return nullptr;
  Atom explicitRect = c.slot(ids::kSlot_ScrollController_private__contentRect);
  if (kit::truthy(explicitRect)) return as<korvex::RectangleObject>(explicitRect);
  return ScrollController_get_contentBounds(self, env);
}

void ScrollController_setContentRect(EventDispatcherObject* self, korvex::RectangleObject* rect,
                                     bool animated, MethodEnv* env) {
  Controller c(self, env);
  if (rect) {
    Rect r = c.rect(kit::atomOf(rect));
    c.put(ids::kSlot_ScrollController_private__contentRect,
          c.rectangle(kit::toInt(r.x), kit::toInt(r.y), kit::toInt(r.w), kit::toInt(r.h)));
  } else {
    c.put(ids::kSlot_ScrollController_private__contentRect, korvex::kNullObjectAtom);
  }
  c.put(ids::kSlot_ScrollController_private__cachedContentBounds, korvex::kNullObjectAtom);
  Atom content = contentRectOf(c);
  Rect viewport = c.rect(viewportOf(c));
  const double ratio = kit::number(c.slot(ids::kSlot_ScrollController_private__scaleRatio));
  c.setNumber(content, ids::kName_width, std::max(c.number(content, ids::kName_width), viewport.w / ratio));
  c.setNumber(content, ids::kName_height, std::max(c.number(content, ids::kName_height), viewport.h / ratio));
  if (animated) {
    c.putNumber(ids::kSlot_ScrollController_private__timeOfLastFrame, c.now());
    c.listen(c.container(), ids::kString_enterFrame, ids::kName_ScrollController_private_onEnterFrame);
  } else if (!kit::truthy(c.call(contentRectOf(c), ids::kName_containsPoint,
                                 {valueOf(ScrollController_get_scrollPosition(self, env))}))) {
    ScrollController_scrollToOrigin(self, false, env);
  }
}

korvex::RectangleObject* ScrollController_get_containerViewport(EventDispatcherObject* self, MethodEnv* env) {
  Controller c(self, env);
  Atom container = c.container();
  if (!kit::truthy(container)) return nullptr;
  Atom stored = c.slot(ids::kSlot_ScrollController_private__containerViewport);
  if (!kit::truthy(stored)) {
    Rect b = c.rect(c.call(container, ids::kName_getBounds, {container}));
    stored = c.rectangle(kit::toInt(b.x), kit::toInt(b.y), kit::toInt(b.w), kit::toInt(b.h));
    c.put(ids::kSlot_ScrollController_private__containerViewport, stored);
  }
  return as<korvex::RectangleObject>(stored);
}

void ScrollController_set_containerViewport(EventDispatcherObject* self, korvex::RectangleObject* value,
                                            MethodEnv* env) {
  Controller c(self, env);
  Atom previous = c.slot(ids::kSlot_ScrollController_private__containerViewport);
  c.put(ids::kSlot_ScrollController_private__containerViewport,
        value ? c.call(kit::atomOf(value), ids::kName_clone) : korvex::kNullObjectAtom);
  Atom content = contentRectOf(c);
  Atom viewportAtom = viewportOf(c);
  Rect viewport = c.rect(viewportAtom);
  c.setNumber(content, ids::kName_width, std::max(c.number(content, ids::kName_width), viewport.w));
  c.setNumber(content, ids::kName_height, std::max(c.number(content, ids::kName_height), viewport.h));
  if (kit::truthy(c.window()) && kit::truthy(previous)) {
    Rect before = c.rect(previous);
    if (before.x == viewport.x && before.y == viewport.y && before.w == viewport.w && before.h == viewport.h)
      return;
  }
  Atom container = c.container();
  Atom scrolled = c.content();
  auto toContent = [&](uint32_t corner) {
    Atom global = c.call(container, ids::kName_localToGlobal, {c.get(viewportAtom, corner)});
    return c.vec(c.call(scrolled, ids::kName_globalToLocal, {global}));
  };
  Vec topLeft = toContent(ids::kName_topLeft);
  Vec bottomRight = toContent(ids::kName_bottomRight);
  Rect origin = c.rect(content);
  c.set(scrolled, ids::kName_scrollRect,
        c.rectangle(origin.x, origin.y, kit::toInt(bottomRight.x - topLeft.x),
                    kit::toInt(bottomRight.y - topLeft.y)));
}

void ScrollController_pauseScrolling(EventDispatcherObject* self, MethodEnv* env) {
  Controller c(self, env);
  if (kit::truthy(c.container()))
    c.unlisten(c.container(), ids::kString_mouseDown, ids::kName_ScrollController_private_onMouseDown);
}

void ScrollController_resumeScrolling(EventDispatcherObject* self, MethodEnv* env) {
  Controller c(self, env);
  if (kit::truthy(c.container()))
    c.listen(c.container(), ids::kString_mouseDown, ids::kName_ScrollController_private_onMouseDown);
}

korvex::PointObject* ScrollController_private_get_scrollingRelativePosition(EventDispatcherObject* self,
                                                                            MethodEnv* env) {
  Controller c(self, env);
  Vec r = relativePosition(c);
  return as<korvex::PointObject>(c.point(r.x, r.y));
}

bool ScrollController_private_get_bouncingLeftFromContent(EventDispatcherObject* self, MethodEnv* env) {
  Controller c(self, env);
  return relativePosition(c).x < 0;
}
bool ScrollController_private_get_bouncingRightFromContent(EventDispatcherObject* self, MethodEnv* env) {
  Controller c(self, env);
  return relativePosition(c).x > 1;
}
bool ScrollController_private_get_bouncingAboveContent(EventDispatcherObject* self, MethodEnv* env) {
  Controller c(self, env);
  return relativePosition(c).y < 0;
}
bool ScrollController_private_get_bouncingUnderContent(EventDispatcherObject* self, MethodEnv* env) {
  Controller c(self, env);
  return relativePosition(c).y > 1;
}
bool ScrollController_private_get_scrollingWithinContentArea(EventDispatcherObject* self, MethodEnv* env) {
  Controller c(self, env);
  Vec r = relativePosition(c);
  return r.x >= 0 && r.x <= 1 && r.y >= 0 && r.y <= 1;
}

// ---- touches and the motion loop

void ScrollController_private_onMouseDown(EventDispatcherObject* self, korvex::MouseEventObject* event,
                                          MethodEnv* env) {
  Controller c(self, env);
  if (c.flag(ids::kSlot_ScrollController_private__scrollingLockedForPaging)) return;
  c.setFlag(ids::kSlot_ScrollController_private__touchingScreen, true);
  c.putNumber(ids::kSlot_ScrollController_private__timeOfLastMouseDown, c.now());
  Atom e = kit::atomOf(event);
  Atom finger = c.point(c.number(e, ids::kName_stageX), c.number(e, ids::kName_stageY));
  c.put(ids::kSlot_ScrollController_private__previousFingerPosition, finger);
  c.put(ids::kSlot_ScrollController_private__currentFingerPosition, finger);
  Atom container = c.container();
  c.listen(container, ids::kString_mouseMove, ids::kName_ScrollController_private_onMouseMove);
  c.listen(container, ids::kString_mouseOut, ids::kName_ScrollController_private_onMouseOut);
  c.listen(container, ids::kString_mouseUp, ids::kName_ScrollController_private_onMouseUp);
  if (!c.flag(ids::kSlot_ScrollController_private_enterFrameAdded)) {
    c.setFlag(ids::kSlot_ScrollController_private_enterFrameAdded, true);
    c.listen(container, ids::kString_enterFrame, ids::kName_ScrollController_private_onEnterFrame);
  }
}

void ScrollController_private_onMouseMove(EventDispatcherObject* self, korvex::MouseEventObject* event,
                                          MethodEnv* env) {
  Controller c(self, env);
  Atom e = kit::atomOf(event);
  c.setFlag(ids::kSlot_ScrollController_private__pendingTouch, true);
  c.put(ids::kSlot_ScrollController_private__currentFingerPosition,
        c.point(c.number(e, ids::kName_stageX), c.number(e, ids::kName_stageY)));
}

void ScrollController_private_onMouseOut(EventDispatcherObject* self, korvex::MouseEventObject* event,
                                         MethodEnv* env) {
  Controller c(self, env);
  Atom e = kit::atomOf(event);
  Atom container = c.container();
  Atom bounds = c.call(container, ids::kName_getBounds, {c.get(container, ids::kName_stage)});
  if (!kit::truthy(
          c.call(bounds, ids::kName_contains, {c.get(e, ids::kName_stageX), c.get(e, ids::kName_stageY)})))
    ScrollController_private_onMouseUp(self, event, env);
}

void ScrollController_private_onMouseUp(EventDispatcherObject* self, korvex::MouseEventObject* event,
                                        MethodEnv* env) {
  Controller c(self, env);
  Atom e = kit::atomOf(event);
  c.setFlag(ids::kSlot_ScrollController_private__touchingScreen, false);
  Atom container = c.container();
  c.unlisten(container, ids::kString_mouseMove, ids::kName_ScrollController_private_onMouseMove);
  c.unlisten(container, ids::kString_mouseOut, ids::kName_ScrollController_private_onMouseOut);
  c.unlisten(container, ids::kString_mouseUp, ids::kName_ScrollController_private_onMouseUp);
  const bool noFrameSinceDown = kit::number(c.slot(ids::kSlot_ScrollController_private__timeOfLastFrame)) <
                                kit::number(c.slot(ids::kSlot_ScrollController_private__timeOfLastMouseDown));
  if (noFrameSinceDown &&
      kit::truthy(c.call(c.slot(ids::kSlot_ScrollController_private__currentFingerPosition),
                         ids::kName_equals,
                         {c.point(c.number(e, ids::kName_stageX), c.number(e, ids::kName_stageY))})))
    stop(c);
  if (c.flag(ids::kSlot_ScrollController_pagingEnabled)) {
    c.setFlag(ids::kSlot_ScrollController_private__pendingTouch, false);
    ScrollController_private_managePaging(self, env);
  }
}

void ScrollController_private_onEnterFrame(EventDispatcherObject* self, korvex::EventObject*,
                                           MethodEnv* env) {
  Controller c(self, env);
  if (!kit::truthy(c.window())) return;
  const double last = kit::number(c.slot(ids::kSlot_ScrollController_private__timeOfLastFrame));
  const double step = c.now() - last;
  if (step == 0) return;
  c.putNumber(ids::kSlot_ScrollController_private__timeOfLastFrame, last + step);
  if (c.flag(ids::kSlot_ScrollController__forcedAnimatedScrolling))
    ScrollController_private_manageForcedAnimatedScrolling(self, step, env);
  else if (c.flag(ids::kSlot_ScrollController_private__touchingScreen) ||
           c.flag(ids::kSlot_ScrollController_private__pendingTouch))
    ScrollController_private_manageFingerScrolling(self, step, env);
  else
    ScrollController_private_manageFreeScrolling(self, step, env);
  Vec speed = c.vec(c.speed());
  const bool still = speed.x == 0 && speed.y == 0;
  if (!c.flag(ids::kSlot_ScrollController__forcedAnimatedScrolling) &&
      !c.flag(ids::kSlot_ScrollController_private__touchingScreen) &&
      ScrollController_private_get_scrollingWithinContentArea(self, env) && still) {
    c.setFlag(ids::kSlot_ScrollController_private__scrollingLockedForPaging, false);
    c.unlisten(c.container(), ids::kString_enterFrame, ids::kName_ScrollController_private_onEnterFrame);
    c.setFlag(ids::kSlot_ScrollController_private_enterFrameAdded, false);
    ScrollController_private_hideScrollBars(self, env);
  }
  c.set(c.container(), ids::kName_mouseChildren, korvex::booleanAtom(still));
}

void ScrollController_private_manageFingerScrolling(EventDispatcherObject* self, double timeStep,
                                                    MethodEnv* env) {
  Controller c(self, env);
  Atom content = c.content();
  Atom current = c.slot(ids::kSlot_ScrollController_private__currentFingerPosition);
  Vec from = c.vec(c.call(content, ids::kName_globalToLocal,
                          {c.slot(ids::kSlot_ScrollController_private__previousFingerPosition)}));
  Vec to = c.vec(c.call(content, ids::kName_globalToLocal, {current}));
  Vec d{from.x - to.x, from.y - to.y};
  if (!c.flag(ids::kSlot_ScrollController_horizontalScrollingEnabled)) d.x = 0;
  if (!c.flag(ids::kSlot_ScrollController_verticalScrollingEnabled)) d.y = 0;
  Vec r = relativePosition(c);
  if (r.x < 0 || r.x > 1) d.x *= kFingerSlowDown;
  if (r.y < 0 || r.y > 1) d.y *= kFingerSlowDown;
  ScrollController_private_moveContentFromDelta(self, as<korvex::PointObject>(c.point(d.x, d.y)), timeStep,
                                                kMaxSpeed, kMaxSpeed, false, env);
  c.put(ids::kSlot_ScrollController_private__previousFingerPosition, current);
  c.setFlag(ids::kSlot_ScrollController_private__pendingTouch, false);
}

void ScrollController_private_manageFreeScrolling(EventDispatcherObject* self, double timeStep,
                                                  MethodEnv* env) {
  Controller c(self, env);
  Rect window = c.rect(c.window());
  Rect content = c.rect(contentRectOf(c));
  Vec r = relativePosition(c);
  Vec p1 = c.vec(c.history(ids::kString_latest));
  Vec p2 = c.vec(c.history(ids::kString_before));
  bool stopAfterwards = false;
  // One axis: the spring pulls towards a rest point 10 px inside the range while beyond an end.
  auto axis = [&](double relative, double q1, double q2, double start, double end, double windowLength) {
    double f = kFreeFriction, k = 0, rest = 0;
    if (relative < 0 || relative > 1) {
      f = kBouncingFriction;
      k = kSpringRate;
      rest = relative < 0 ? start + kBouncingRestInset : end - windowLength - kBouncingRestInset;
    }
    double next = freeStep(q1, q2, timeStep, f, k, rest);
    if (q1 < start && next > start) {
      next = start;
      stopAfterwards = true;
    }
    if (end < q1 + windowLength && next + windowLength < end) {
      next = end - windowLength;
      stopAfterwards = true;
    }
    return next;
  };
  const double x = axis(r.x, p1.x, p2.x, content.x, content.right(), window.w);
  const double y = axis(r.y, p1.y, p2.y, content.y, content.bottom(), window.h);
  ScrollController_private_moveContentFromDelta(self,
                                                as<korvex::PointObject>(c.point(x - window.x, y - window.y)),
                                                timeStep, kMaxSpeed, kMaxSpeed, stopAfterwards, env);
}

void ScrollController_private_manageForcedAnimatedScrolling(EventDispatcherObject* self, double timeStep,
                                                            MethodEnv* env) {
  Controller c(self, env);
  Vec target = c.vec(c.slot(ids::kSlot_ScrollController_private__forcedAnimatedScrollingTarget));
  Vec position = positionOf(c);
  Vec d{target.x - position.x, target.y - position.y};
  if (d.x == 0 && d.y == 0) {
    stop(c);
    c.setFlag(ids::kSlot_ScrollController__forcedAnimatedScrolling, false);
    return;
  }
  Rect window = c.rect(c.window());
  Rect content = c.rect(contentRectOf(c));
  Vec p1 = c.vec(c.history(ids::kString_latest));
  bool stopAfterwards = false;
  auto clip = [&](double& delta, double pos, double latest, double start, double end, double windowLength) {
    if (start < latest && pos + delta < start) {
      delta = start - pos;
      stopAfterwards = true;
    }
    if (latest + windowLength < end && pos + delta + windowLength > end) {
      delta = end - windowLength - pos;
      stopAfterwards = true;
    }
  };
  clip(d.x, position.x, p1.x, content.x, content.right(), window.w);
  clip(d.y, position.y, p1.y, content.y, content.bottom(), window.h);
  Vec limits = c.vec(c.slot(ids::kSlot_ScrollController_private__forcedAnimatedScrollingSpeed));
  ScrollController_private_moveContentFromDelta(self, as<korvex::PointObject>(c.point(d.x, d.y)), timeStep,
                                                limits.x, limits.y, stopAfterwards, env);
}

void ScrollController_private_moveContentFromDelta(EventDispatcherObject* self, korvex::PointObject* delta,
                                                   double timeStep, double maxSpeedX, double maxSpeedY,
                                                   bool stopAfterwards, MethodEnv* env) {
  Controller c(self, env);
  Atom deltaAtom = valueOf(delta);
  Vec d = c.vec(deltaAtom);
  Atom windowAtom = c.window();
  Rect window = c.rect(windowAtom);
  Rect content = c.rect(contentRectOf(c));
  const bool forced = c.flag(ids::kSlot_ScrollController__forcedAnimatedScrolling);
  d.x = limitedStep(d.x, window.x, content.x, content.right() - window.w, forced, maxSpeedX, timeStep);
  d.y = limitedStep(d.y, window.y, content.y, content.bottom() - window.h, forced, maxSpeedY, timeStep);
  c.setNumber(deltaAtom, ids::kName_x, d.x);
  c.setNumber(deltaAtom, ids::kName_y, d.y);
  const bool moves = d.x != 0 || d.y != 0;
  if (moves && c.flag(ids::kSlot_ScrollController_private__touchingScreen))
    ScrollController_private_showScrollBars(self, env);
  Atom moved = c.call(windowAtom, ids::kName_clone);
  c.setNumber(moved, ids::kName_x, window.x + d.x);
  c.setNumber(moved, ids::kName_y, window.y + d.y);
  if (moves) c.set(c.content(), ids::kName_scrollRect, moved);
  if (stopAfterwards) {
    stop(c);
  } else {
    Vec previous = c.vec(c.speed());
    const double sx = smoothedSpeed(d.x, timeStep, previous.x);
    const double sy = smoothedSpeed(d.y, timeStep, previous.y);
    c.put(ids::kSlot_ScrollController_private__speed, c.point(sx, sy));
    c.setFlag(ids::kSlot_ScrollController_private__movementStopped, sy == 0);
    c.setHistory(ids::kString_before, c.history(ids::kString_latest));
    c.setHistory(ids::kString_latest, c.point(window.x + d.x, window.y + d.y));
  }
  updateBars(c);
  if (moves) c.dispatch(ids::kString_scrollPositionChange);
}

void ScrollController_private_stopMovement(EventDispatcherObject* self, MethodEnv* env) {
  Controller c(self, env);
  c.setFlag(ids::kSlot_ScrollController_private__movementStopped, true);
  c.setBoth(valueOf(ScrollController_get_scrollPosition(self, env)));
  c.put(ids::kSlot_ScrollController_private__speed, c.point(0, 0));
}

// ---- scroll commands and paging

void ScrollController_scrollTo(EventDispatcherObject* self, korvex::PointObject* position, bool animated,
                               MethodEnv* env) {
  Controller c(self, env);
  Atom target = valueOf(position);
  if (!animated) {
    if (!kit::truthy(c.window())) return;
    Atom window = c.window();
    c.set(window, ids::kName_x, c.get(target, ids::kName_x));
    c.set(window, ids::kName_y, c.get(target, ids::kName_y));
    c.set(c.content(), ids::kName_scrollRect, window);
    c.setBoth(valueOf(ScrollController_get_scrollPosition(self, env)));
    updateBars(c);
    return;
  }
  Vec to = c.vec(target);
  Vec from = positionOf(c);
  c.put(ids::kSlot_ScrollController_private__forcedAnimatedScrollingTarget, target);
  c.put(ids::kSlot_ScrollController_private__forcedAnimatedScrollingSpeed,
        c.point(std::min(kAnimatedMaxSpeed, std::fabs(to.x - from.x) / kAnimatedMinDuration),
                std::min(kAnimatedMaxSpeed, std::fabs(to.y - from.y) / kAnimatedMinDuration)));
  c.setFlag(ids::kSlot_ScrollController__forcedAnimatedScrolling, true);
  c.putNumber(ids::kSlot_ScrollController_private__timeOfLastFrame, c.now());
  if (!c.flag(ids::kSlot_ScrollController_private_enterFrameAdded)) {
    c.setFlag(ids::kSlot_ScrollController_private_enterFrameAdded, true);
    c.listen(c.container(), ids::kString_enterFrame, ids::kName_ScrollController_private_onEnterFrame);
  }
}

namespace {

void scrollToPoint(Controller& c, double x, double y, bool animated) {
  ScrollController_scrollTo(selfOf(c), as<korvex::PointObject>(c.point(x, y)), animated, c.env);
}

}  // namespace

void ScrollController_scrollToOrigin(EventDispatcherObject* self, bool animated, MethodEnv* env) {
  Controller c(self, env);
  ScrollController_scrollTo(self, as<korvex::PointObject>(c.get(contentRectOf(c), ids::kName_topLeft)),
                            animated, env);
}

void ScrollController_scrollToTop(EventDispatcherObject* self, bool animated, MethodEnv* env) {
  Controller c(self, env);
  scrollToPoint(c, positionOf(c).x, c.number(contentRectOf(c), ids::kName_top), animated);
}

void ScrollController_scrollToBottom(EventDispatcherObject* self, bool animated, MethodEnv* env) {
  Controller c(self, env);
  c.put(ids::kSlot_ScrollController_private__cachedContentBounds, korvex::kNullObjectAtom);
  scrollToPoint(c, positionOf(c).x,
                c.number(contentRectOf(c), ids::kName_bottom) - c.number(c.window(), ids::kName_height),
                animated);
}

void ScrollController_scrollToLeft(EventDispatcherObject* self, bool animated, MethodEnv* env) {
  Controller c(self, env);
  scrollToPoint(c, c.number(contentRectOf(c), ids::kName_left), positionOf(c).y, animated);
}

void ScrollController_scrollToRight(EventDispatcherObject* self, bool animated, MethodEnv* env) {
  Controller c(self, env);
  scrollToPoint(c, c.number(contentRectOf(c), ids::kName_right) - c.number(c.window(), ids::kName_width),
                positionOf(c).y, animated);
}

void ScrollController_scrollToPage(EventDispatcherObject* self, int32_t pageIndex, bool animated,
                                   MethodEnv* env) {
  Controller c(self, env);
  const bool horizontal = c.flag(ids::kSlot_ScrollController_horizontalScrollingEnabled);
  const bool vertical = c.flag(ids::kSlot_ScrollController_verticalScrollingEnabled);
  if (horizontal == vertical) return;
  Vec current = c.vec(c.slot(ids::kSlot_ScrollController_currentPage));
  Atom page = horizontal ? c.point(pageIndex, current.y) : c.point(current.x, pageIndex);
  ScrollController_private_setCurrentPage(self, as<korvex::PointObject>(page), animated, env);
}

void ScrollController_private_managePaging(EventDispatcherObject* self, MethodEnv* env) {
  Controller c(self, env);
  if (!c.flag(ids::kSlot_ScrollController_pagingEnabled) ||
      !ScrollController_private_get_scrollingWithinContentArea(self, env) ||
      c.flag(ids::kSlot_ScrollController_private__scrollingLockedForPaging))
    return;
  c.setFlag(ids::kSlot_ScrollController_private__scrollingLockedForPaging, true);
  Vec position = positionOf(c);
  Rect content = c.rect(contentRectOf(c));
  Rect window = c.rect(c.window());
  Vec current = c.vec(c.slot(ids::kSlot_ScrollController_currentPage));
  Vec speed = c.vec(c.speed());
  auto page = [](double pos, double start, double length, double speedOn, double currentPage) {
    double p = kit::toInt(std::floor((pos - start + length * 0.5) / length));
    if (speedOn > 0 && p == currentPage)
      p += 1;
    else if (speedOn < 0 && p == currentPage)
      p -= 1;
    return p;
  };
  Atom next = c.point(page(position.x, content.x, window.w, speed.x, current.x),
                      page(position.y, content.y, window.h, speed.y, current.y));
  ScrollController_private_setCurrentPage(self, as<korvex::PointObject>(next), true, env);
}

void ScrollController_private_setCurrentPage(EventDispatcherObject* self, korvex::PointObject* page,
                                             bool animated, MethodEnv* env) {
  Controller c(self, env);
  Atom content = contentRectOf(c);
  if (!page || !kit::truthy(content)) return;
  Vec wanted = c.vec(kit::atomOf(page));
  Vec current = c.vec(c.slot(ids::kSlot_ScrollController_currentPage));
  if (wanted.x != current.x || wanted.y != current.y) {
    c.put(ids::kSlot_ScrollController_currentPage, kit::atomOf(page));
    c.dispatch(ids::kString_pageChange);
  }
  Vec at = c.vec(c.slot(ids::kSlot_ScrollController_currentPage));
  Rect r = c.rect(content);
  Rect window = c.rect(c.window());
  scrollToPoint(c, r.x + at.x * window.w, r.y + at.y * window.h, animated);
}

// ---- scroll bars

void ScrollController_private_initScrollBars(EventDispatcherObject* self, MethodEnv* env) {
  Controller c(self, env);
  c.put(ids::kSlot_ScrollController__verticalScrollBar, newShape(c));
  c.put(ids::kSlot_ScrollController_private__horizontalScrollBar, newShape(c));
  updateBars(c);
}

void ScrollController_private_updateScrollBars(EventDispatcherObject* self, MethodEnv* env) {
  Controller c(self, env);
  Atom container = c.container();
  Atom vertical = c.slot(ids::kSlot_ScrollController__verticalScrollBar);
  Atom horizontal = c.slot(ids::kSlot_ScrollController_private__horizontalScrollBar);
  for (Atom bar : {vertical, horizontal})
    if (!kit::truthy(c.call(container, ids::kName_contains, {bar})))
      c.call(container, ids::kName_addChild, {bar});
  Rect window = c.rect(c.window());
  Rect content = c.rect(contentRectOf(c));
  const bool showVertical = c.flag(ids::kSlot_ScrollController_verticalScrollingEnabled) &&
                            c.flag(ids::kSlot_ScrollController_displayVerticalScrollbar) &&
                            content.h > window.h;
  const bool showHorizontal = c.flag(ids::kSlot_ScrollController_horizontalScrollingEnabled) &&
                              c.flag(ids::kSlot_ScrollController_displayHorizontalScrollbar) &&
                              content.w > window.w;
  c.set(vertical, ids::kName_visible, korvex::booleanAtom(showVertical));
  c.set(horizontal, ids::kName_visible, korvex::booleanAtom(showHorizontal));
  if (!showVertical && !showHorizontal) return;
  Vec r = relativePosition(c);
  const double ry = std::min(std::max(r.y, 0.0), 1.0);
  const double rx = std::min(std::max(r.x, 0.0), 1.0);
  double verticalLength = std::max(kBarMinLengthFree, window.h * (window.h / content.h));
  double horizontalLength = std::max(kBarMinLengthFree, window.w * (window.w / content.w));
  Vec overshoot{0, 0};
  if (r.y < 0)
    overshoot.y = window.h * std::fabs(r.y);
  else if (r.y > 1)
    overshoot.y = window.h * (r.y - 1);
  if (r.x < 0)
    overshoot.x = window.w * std::fabs(r.x);
  else if (r.x > 1)
    overshoot.x = window.w * std::fabs(r.x - 1);
  if (overshoot.y != 0) verticalLength = std::max(kBarMinLengthBouncing, verticalLength - overshoot.y);
  if (overshoot.x != 0) horizontalLength = std::max(kBarMinLengthBouncing, horizontalLength - overshoot.x);
  ScrollController_private_set_verticalScrollBarLength(self, verticalLength, env);
  ScrollController_private_set_horizontalScrollBarLength(self, horizontalLength, env);
  Rect viewport = c.rect(viewportOf(c));
  c.setNumber(vertical, ids::kName_x,
              viewport.right() - c.number(vertical, ids::kName_width) - kBarSideMargin);
  c.setNumber(vertical, ids::kName_y,
              viewport.y + ry * (viewport.h - verticalLength * c.number(vertical, ids::kName_scaleY)));
  c.setNumber(horizontal, ids::kName_x,
              viewport.x + rx * (viewport.w - horizontalLength * c.number(horizontal, ids::kName_scaleX)));
  c.setNumber(horizontal, ids::kName_y,
              viewport.bottom() - c.number(horizontal, ids::kName_height) - kBarSideMargin);
}

void ScrollController_private_set_verticalScrollBarLength(EventDispatcherObject* self, double length,
                                                          MethodEnv* env) {
  Controller c(self, env);
  drawBar(c, ids::kSlot_ScrollController__verticalScrollBar, kBarThickness, length);
}

void ScrollController_private_set_horizontalScrollBarLength(EventDispatcherObject* self, double length,
                                                            MethodEnv* env) {
  Controller c(self, env);
  drawBar(c, ids::kSlot_ScrollController_private__horizontalScrollBar, length, kBarThickness);
}

korvex::TimerObject* ScrollController_private_get_scrollBarFadeOutTimer(EventDispatcherObject* self,
                                                                        MethodEnv* env) {
  Controller c(self, env);
  Atom timer = c.slot(ids::kSlot_ScrollController_private__scrollBarFadeOutTimer);
  if (!kit::truthy(timer)) {
    timer = kit::construct(&c.frame, kit::global(&c.frame, ids::kName_vexil_utils_Timer),
                           {c.num(kBarFadeOutDelay), korvex::intToAtom(1)});
    c.listen(timer, ids::kString_timerComplete,
             ids::kName_ScrollController_private_onScrollBarFadeOutTimerComplete);
    c.put(ids::kSlot_ScrollController_private__scrollBarFadeOutTimer, timer);
  }
  return as<korvex::TimerObject>(timer);
}

void ScrollController_private_showScrollBars(EventDispatcherObject* self, MethodEnv* env) {
  Controller c(self, env);
  if (!bothBars(c)) return;
  c.call(valueOf(ScrollController_private_get_scrollBarFadeOutTimer(self, env)), ids::kName_reset);
  for (uint32_t barSlot : {ids::kSlot_ScrollController__verticalScrollBar,
                           ids::kSlot_ScrollController_private__horizontalScrollBar}) {
    Atom bar = c.slot(barSlot);
    c.unlisten(bar, ids::kString_enterFrame, ids::kName_ScrollController_private_fadeOutScrollBar);
    c.setNumber(bar, ids::kName_alpha, 1);
  }
}

void ScrollController_private_hideScrollBars(EventDispatcherObject* self, MethodEnv* env) {
  Controller c(self, env);
  if (!bothBars(c)) return;
  c.call(valueOf(ScrollController_private_get_scrollBarFadeOutTimer(self, env)), ids::kName_start);
}

void ScrollController_private_onScrollBarFadeOutTimerComplete(EventDispatcherObject* self,
                                                              korvex::TimerEventObject*, MethodEnv* env) {
  Controller c(self, env);
  for (uint32_t barSlot : {ids::kSlot_ScrollController__verticalScrollBar,
                           ids::kSlot_ScrollController_private__horizontalScrollBar}) {
    Atom bar = c.slot(barSlot);
    if (kit::truthy(bar))
      c.listen(bar, ids::kString_enterFrame, ids::kName_ScrollController_private_fadeOutScrollBar);
  }
}

void ScrollController_private_fadeOutScrollBar(EventDispatcherObject* self, korvex::EventObject* event,
                                               MethodEnv* env) {
  Controller c(self, env);
  Atom bar = korvex::aotAsType(&c.frame, c.get(kit::atomOf(event), ids::kName_target),
                               kit::global(&c.frame, ids::kName_vexil_display_Shape));
  if (!kit::truthy(bar)) return;
  c.setNumber(bar, ids::kName_alpha, std::max(0.0, c.number(bar, ids::kName_alpha) - kBarFadeStep));
  if (c.number(bar, ids::kName_alpha) == 0)
    c.unlisten(bar, ids::kString_enterFrame, ids::kName_ScrollController_private_fadeOutScrollBar);
}

}  // namespace game_block::compiled
