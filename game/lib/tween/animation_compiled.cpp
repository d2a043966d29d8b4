// The compiled members of the timing core: Animation (construction, the two root timelines and their
// enter-frame beat, playback commands, the getter-setters of time, speed, pause and direction, callbacks)
// and SimpleTimeline (the child list and its render). Methods that subclasses override (render,
// invalidate, _enabled, _kill) and the getter-setters are called through the method table, as the script
// calls them; slots are read and written by their indices, and a child that is no Animation is refused
// with the script's coercion error before any slot of it is touched.
#include <cmath>

#include "game/kit/kit.h"
#include "game/lib/tween/tween_support.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "scripts/core/object_compiled.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_object.h"
#include "vm/lib/function_object.h"
#include "vm/lib/vm_string.h"

namespace game_block {

namespace ids = game_block_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::ScriptObject;
using scripts_core::callVirtual;

using namespace tween;

namespace compiled {

// ---- construction and the roots

void Animation_construct(ScriptObject* self, double duration, Atom vars, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  Anim a(&frame, self);
  Atom v = game::kit::truthy(vars) ? vars : korvex::aotNewObject(&frame, 0, nullptr)->toAtom();
  if (game::kit::truthy(game::kit::get(&frame, v, ids::kName__isQMVars)))
    v = game::kit::get(&frame, v, ids::kName_Animation_vars);
  a.setRef(ids::kSlot_Animation_vars, v);
  double d = duration == 0 || std::isnan(duration) ? 0 : duration;
  a.setNum(ids::kSlot_Animation__duration, d);
  a.setNum(ids::kSlot_Animation__totalDuration, d);
  double delay = game::kit::number(game::kit::get(&frame, v, ids::kName_delay));
  a.setNum(ids::kSlot_Animation__delay, delay == 0 || std::isnan(delay) ? 0 : delay);
  a.setNum(ids::kSlot_Animation__timeScale, 1);
  a.setNum(ids::kSlot_Animation__time, 0);
  a.setNum(ids::kSlot_Animation__totalTime, 0);
  a.setRef(ids::kSlot_Animation_data, game::kit::get(&frame, v, ids::kName_Animation_data));
  a.setNum(ids::kSlot_Animation__rawPrevTime, -1);

  korvex::ClassClosure* cls = animationClass(&frame);
  while (korvex::isNullOrUndefined(cls->getSlotAtom(ids::kSlot_Animation_static__rootTimeline))) {
    if (game::kit::number(cls->getSlotAtom(ids::kSlot_Animation_static__rootFrame)) != -1) return;
    // The roots are Animations themselves: built while the frame counter is 0 and the seconds root still
    // null, they take the return above and never enter a timeline.
    cls->coerceAndSetSlot(ids::kSlot_Animation_static__rootFrame, korvex::intToAtom(0));
    Atom timelineClass = game::kit::blockClass(&frame, ids::kClass_SimpleTimeline)->toAtom();
    Atom frames = game::kit::construct(&frame, timelineClass, {});
    cls->coerceAndSetSlot(ids::kSlot_Animation_static__rootFramesTimeline, frames);
    Atom seconds = game::kit::construct(&frame, timelineClass, {});
    cls->coerceAndSetSlot(ids::kSlot_Animation_static__rootTimeline, seconds);
    asAnim(&frame, seconds).setNum(ids::kSlot_Animation__startTime, timerSeconds(&frame));
    asAnim(&frame, frames).setNum(ids::kSlot_Animation__startTime, 0);
    asAnim(&frame, frames).setFlag(ids::kSlot_Animation__active, true);
    asAnim(&frame, seconds).setFlag(ids::kSlot_Animation__active, true);
    Atom ticker = cls->getSlotAtom(ids::kSlot_Animation_static_ticker);
    Atom listener = game::kit::get(&frame, cls->toAtom(), ids::kName_Animation_static__updateRoot);
    game::kit::call(&frame, ticker, ids::kName_addEventListener,
                    {game::kit::poolText(&frame, ids::kString_enterFrame), listener, korvex::kFalseAtom,
                     korvex::intToAtom(0), korvex::kTrueAtom});
  }
  uint32_t root = game::kit::truthy(game::kit::get(&frame, v, ids::kName_useFrames))
                      ? ids::kSlot_Animation_static__rootFramesTimeline
                      : ids::kSlot_Animation_static__rootTimeline;
  Atom parent = cls->getSlotAtom(root);
  callVirtual(&frame, ids::kDisp_SimpleTimeline_add, parent,
              {self->toAtom(), asAnim(&frame, parent).ref(ids::kSlot_Animation__time)});
  a.setFlag(
      ids::kSlot_Animation__reversed,
      korvex::aotEquals(&frame, game::kit::get(&frame, v, ids::kName_Animation_reversed), korvex::kTrueAtom));
  if (game::kit::truthy(game::kit::get(&frame, v, ids::kName_Animation_paused)))
    callVirtual(&frame, ids::kDisp_Animation_paused, self->toAtom(), {korvex::kTrueAtom});
}

void Animation_classInit(korvex::ClassClosure* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_Animation_static__rootFrame, korvex::intToAtom(-1));
  self->coerceAndSetSlot(
      ids::kSlot_Animation_static_ticker,
      game::kit::construct(&frame, game::kit::global(&frame, ids::kName_vexil_display_Shape), {}));
  self->coerceAndSetSlot(ids::kSlot_Animation_static__rootFrame, korvex::intToAtom(-1));
  self->coerceAndSetSlot(
      ids::kSlot_Animation_static__tickEvent,
      game::kit::construct(&frame, game::kit::global(&frame, ids::kName_vexil_events_Event),
                           {game::kit::poolText(&frame, ids::kString_tick)}));
  self->coerceAndSetSlot(ids::kSlot_Animation_static__tinyNum, num(&frame, 1e-10));
}

void Animation_static__updateRoot(korvex::ClassClosure* self, korvex::EventObject*, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double count = game::kit::number(self->getSlotAtom(ids::kSlot_Animation_static__rootFrame)) + 1;
  self->coerceAndSetSlot(ids::kSlot_Animation_static__rootFrame, num(&frame, count));
  Anim seconds = asAnim(&frame, self->getSlotAtom(ids::kSlot_Animation_static__rootTimeline));
  double t = (timerSeconds(&frame) - seconds.num(ids::kSlot_Animation__startTime)) *
             seconds.num(ids::kSlot_Animation__timeScale);
  callVirtual(&frame, ids::kDisp_Animation_render, seconds.atom(),
              {num(&frame, t), korvex::kFalseAtom, korvex::kFalseAtom});
  Anim frames = asAnim(&frame, self->getSlotAtom(ids::kSlot_Animation_static__rootFramesTimeline));
  double f =
      (count - frames.num(ids::kSlot_Animation__startTime)) * frames.num(ids::kSlot_Animation__timeScale);
  callVirtual(&frame, ids::kDisp_Animation_render, frames.atom(),
              {num(&frame, f), korvex::kFalseAtom, korvex::kFalseAtom});
  game::kit::call(&frame, self->getSlotAtom(ids::kSlot_Animation_static_ticker), ids::kName_dispatchEvent,
                  {self->getSlotAtom(ids::kSlot_Animation_static__tickEvent)});
}

// ---- playback commands

Atom Animation_play(ScriptObject* self, Atom from, bool suppressEvents, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!korvex::isNullOrUndefined(from))
    callVirtual(&frame, ids::kDisp_Animation_seek, self->toAtom(),
                {from, korvex::booleanAtom(suppressEvents)});
  callVirtual(&frame, ids::kDisp_Animation_reversed, self->toAtom(), {korvex::kFalseAtom});
  return callVirtual(&frame, ids::kDisp_Animation_paused, self->toAtom(), {korvex::kFalseAtom});
}

Atom Animation_pause(ScriptObject* self, Atom from, bool suppressEvents, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!korvex::isNullOrUndefined(from))
    callVirtual(&frame, ids::kDisp_Animation_seek, self->toAtom(),
                {from, korvex::booleanAtom(suppressEvents)});
  return callVirtual(&frame, ids::kDisp_Animation_paused, self->toAtom(), {korvex::kTrueAtom});
}

Atom Animation_resume(ScriptObject* self, Atom from, bool suppressEvents, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!korvex::isNullOrUndefined(from))
    callVirtual(&frame, ids::kDisp_Animation_seek, self->toAtom(),
                {from, korvex::booleanAtom(suppressEvents)});
  return callVirtual(&frame, ids::kDisp_Animation_paused, self->toAtom(), {korvex::kFalseAtom});
}

Atom Animation_seek(ScriptObject* self, Atom time, bool suppressEvents, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return callVirtual(&frame, ids::kDisp_Animation_totalTime, self->toAtom(),
                     {num(&frame, game::kit::number(time)), korvex::booleanAtom(suppressEvents)});
}

Atom Animation_restart(ScriptObject* self, bool includeDelay, bool suppressEvents, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim a(&frame, self);
  callVirtual(&frame, ids::kDisp_Animation_reversed, self->toAtom(), {korvex::kFalseAtom});
  callVirtual(&frame, ids::kDisp_Animation_paused, self->toAtom(), {korvex::kFalseAtom});
  double t = includeDelay ? -a.num(ids::kSlot_Animation__delay) : 0;
  return callVirtual(&frame, ids::kDisp_Animation_totalTime, self->toAtom(),
                     {num(&frame, t), korvex::booleanAtom(suppressEvents), korvex::kTrueAtom});
}

Atom Animation_reverse(ScriptObject* self, Atom from, bool suppressEvents, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!korvex::isNullOrUndefined(from)) {
    Atom to = game::kit::truthy(from)
                  ? from
                  : callVirtual(&frame, ids::kDisp_Animation_totalDuration, self->toAtom(), {});
    callVirtual(&frame, ids::kDisp_Animation_seek, self->toAtom(), {to, korvex::booleanAtom(suppressEvents)});
  }
  callVirtual(&frame, ids::kDisp_Animation_reversed, self->toAtom(), {korvex::kTrueAtom});
  return callVirtual(&frame, ids::kDisp_Animation_paused, self->toAtom(), {korvex::kFalseAtom});
}

void Animation_render(ScriptObject*, double, bool, bool, MethodEnv*) {}

Atom Animation_invalidate(ScriptObject* self, MethodEnv*) {
  return self->toAtom();
}

bool Animation_isActive(ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim a(&frame, self);
  Atom parent = a.ref(ids::kSlot_Animation__timeline);
  if (korvex::isNullOrUndefined(parent)) return true;
  if (a.flag(ids::kSlot_Animation__gc) || a.flag(ids::kSlot_Animation__paused)) return false;
  if (!game::kit::truthy(callVirtual(&frame, ids::kDisp_Animation_isActive, parent, {}))) return false;
  double raw = rawTimeOf(&frame, parent);
  double start = a.num(ids::kSlot_Animation__startTime);
  double total = virtualNumber(&frame, ids::kDisp_Animation_totalDuration, self->toAtom());
  return start <= raw && raw < start + total / a.num(ids::kSlot_Animation__timeScale);
}

bool Animation__enabled(ScriptObject* self, bool enabled, bool ignoreTimeline, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim a(&frame, self);
  a.setFlag(ids::kSlot_Animation__gc, !enabled);
  a.setFlag(ids::kSlot_Animation__active, enabled && !a.flag(ids::kSlot_Animation__paused) && inProgress(a));
  if (!ignoreTimeline) {
    Atom timeline = a.ref(ids::kSlot_Animation_timeline);
    if (enabled && korvex::isNullOrUndefined(timeline)) {
      Atom parent = a.ref(ids::kSlot_Animation__timeline);
      double at = a.num(ids::kSlot_Animation__startTime) - a.num(ids::kSlot_Animation__delay);
      callVirtual(&frame, ids::kDisp_SimpleTimeline_add, asAnim(&frame, parent).atom(),
                  {self->toAtom(), num(&frame, at)});
    } else if (!enabled && !korvex::isNullOrUndefined(timeline)) {
      callVirtual(&frame, ids::kDisp_SimpleTimeline__remove,
                  asAnim(&frame, a.ref(ids::kSlot_Animation__timeline)).atom(),
                  {self->toAtom(), korvex::kTrueAtom});
    }
  }
  return false;
}

bool Animation__kill(ScriptObject* self, Atom, Atom, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return game::kit::truthy(callVirtual(&frame, ids::kDisp_Animation__enabled, self->toAtom(),
                                       {korvex::kFalseAtom, korvex::kFalseAtom}));
}

Atom Animation_kill(ScriptObject* self, Atom vars, Atom target, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  callVirtual(&frame, ids::kDisp_Animation__kill, self->toAtom(), {vars, target});
  return self->toAtom();
}

Atom Animation_protected__uncache(ScriptObject* self, bool includeSelf, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom tl = includeSelf ? self->toAtom() : Anim(&frame, self).ref(ids::kSlot_Animation_timeline);
  while (!korvex::isNullOrUndefined(tl)) {
    Anim t = asAnim(&frame, tl);
    t.setFlag(ids::kSlot_Animation__dirty, true);
    tl = t.ref(ids::kSlot_Animation_timeline);
  }
  return self->toAtom();
}

korvex::ArrayObject* Animation_protected__swapSelfInParams(ScriptObject* self, korvex::ArrayObject* params,
                                                           MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!params) korvex::aotThrowNullReceiver(env, kNull);
  Atom copy = game::kit::call(&frame, params->toAtom(), ids::kName_concat, {});
  Atom token = game::kit::poolText(&frame, ids::kString_selfToken);
  auto* array = static_cast<ScriptObject*>(korvex::aotAtomToPointer(&frame, copy))->asArray();
  uint32_t n = array ? array->getLength() : 0;
  for (uint32_t i = 0; i < n; i++)
    if (korvex::aotStrictEquals(nullptr, korvex::aotGetUintIndex(&frame, i, copy), token))
      korvex::aotSetUintIndex(&frame, i, copy, self->toAtom());
  return array;
}

Atom Animation_eventCallback(ScriptObject* self, korvex::String* type, korvex::FunctionObject* callback,
                             korvex::ArrayObject* params, Atom*, uint32_t argumentsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!type) return kNull;
  Anim a(&frame, self);
  Atom prefix = game::kit::call(&frame, type->toAtom(), ids::kName_substr,
                                {korvex::intToAtom(0), korvex::intToAtom(2)});
  if (!korvex::aotStrictEquals(nullptr, prefix, game::kit::poolText(&frame, ids::kString_on)))
    return self->toAtom();
  Atom vars = a.ref(ids::kSlot_Animation_vars);
  korvex::Multiname key = game::kit::runtimeName(&frame, type);
  if (argumentsCount == 1) return korvex::aotGetProperty(&frame, &key, vars);
  Atom callbackAtom = callback ? callback->toAtom() : kNull;
  if (!callback) {
    korvex::aotDeletePropertyLate(&frame, &key, type->toAtom(), vars);
  } else {
    korvex::aotSetProperty(&frame, &key, vars, callbackAtom);
    Atom stored = params ? params->toAtom() : kNull;
    if (params) {
      korvex::String* joined =
          korvex::aotToString(&frame, game::kit::call(&frame, params->toAtom(), ids::kName_join,
                                                      {game::kit::poolText(&frame, ids::kString_empty)}));
      korvex::String* token =
          korvex::aotToString(&frame, game::kit::poolText(&frame, ids::kString_selfToken));
      if (joined->indexOf(token) != -1)
        stored =
            callVirtual(&frame, ids::kDisp_Animation_protected__swapSelfInParams, self->toAtom(), {stored});
    }
    korvex::String* paramsName = korvex::aotConcatStrings(
        &frame, type, korvex::aotToString(&frame, game::kit::poolText(&frame, ids::kString_paramsSuffix)));
    korvex::Multiname paramsKey = game::kit::runtimeName(&frame, paramsName);
    korvex::aotSetProperty(&frame, &paramsKey, vars, stored);
  }
  if (type->equalsLatin1("onUpdate")) a.setRef(ids::kSlot_Animation_protected__onUpdate, callbackAtom);
  return self->toAtom();
}

// ---- getter-setters: without an argument they answer the value

Atom Animation_totalTime(ScriptObject* self, double time, bool suppressEvents, bool uncapped, Atom*,
                         uint32_t argumentsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim a(&frame, self);
  if (argumentsCount == 0) return a.ref(ids::kSlot_Animation__totalTime);
  Atom parentAtom = a.ref(ids::kSlot_Animation__timeline);
  if (korvex::isNullOrUndefined(parentAtom)) return self->toAtom();
  Anim parent = asAnim(&frame, parentAtom);
  if (time < 0 && !uncapped)
    time += virtualNumber(&frame, ids::kDisp_Animation_totalDuration, self->toAtom());
  if (smooths(&frame, parentAtom)) {
    if (a.flag(ids::kSlot_Animation__dirty))
      callVirtual(&frame, ids::kDisp_Animation_totalDuration, self->toAtom(), {});
    double dur = a.num(ids::kSlot_Animation__totalDuration);
    if (time > dur && !uncapped) time = dur;
    double t = a.flag(ids::kSlot_Animation__paused) ? a.num(ids::kSlot_Animation__pauseTime)
                                                    : parent.num(ids::kSlot_Animation__time);
    double local = a.flag(ids::kSlot_Animation__reversed) ? dur - time : time;
    a.setNum(ids::kSlot_Animation__startTime, t - local / a.num(ids::kSlot_Animation__timeScale));
    if (!parent.flag(ids::kSlot_Animation__dirty)) uncache(&frame, self->toAtom(), false);
    Atom tlAtom = parentAtom;
    while (true) {
      Anim tl = asAnim(&frame, tlAtom);
      Atom up = tl.ref(ids::kSlot_Animation__timeline);
      if (korvex::isNullOrUndefined(up)) break;
      double expected = (tl.num(ids::kSlot_Animation__startTime) + tl.num(ids::kSlot_Animation__totalTime)) /
                        tl.num(ids::kSlot_Animation__timeScale);
      if (asAnim(&frame, up).num(ids::kSlot_Animation__time) != expected)
        callVirtual(&frame, ids::kDisp_Animation_totalTime, tlAtom,
                    {tl.ref(ids::kSlot_Animation__totalTime), korvex::kTrueAtom});
      tlAtom = up;
    }
  }
  if (a.flag(ids::kSlot_Animation__gc))
    callVirtual(&frame, ids::kDisp_Animation__enabled, self->toAtom(),
                {korvex::kTrueAtom, korvex::kFalseAtom});
  if (a.num(ids::kSlot_Animation__totalTime) != time || a.num(ids::kSlot_Animation__duration) == 0)
    callVirtual(&frame, ids::kDisp_Animation_render, self->toAtom(),
                {num(&frame, time), korvex::booleanAtom(suppressEvents), korvex::kFalseAtom});
  return self->toAtom();
}

Atom Animation_time(ScriptObject* self, double value, bool suppressEvents, Atom*, uint32_t argumentsCount,
                    MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim a(&frame, self);
  if (argumentsCount == 0) return a.ref(ids::kSlot_Animation__time);
  if (a.flag(ids::kSlot_Animation__dirty))
    callVirtual(&frame, ids::kDisp_Animation_totalDuration, self->toAtom(), {});
  double duration = a.num(ids::kSlot_Animation__duration);
  if (value > duration) value = duration;
  return callVirtual(&frame, ids::kDisp_Animation_totalTime, self->toAtom(),
                     {num(&frame, value), korvex::booleanAtom(suppressEvents)});
}

Atom Animation_progress(ScriptObject* self, double value, bool suppressEvents, Atom*, uint32_t argumentsCount,
                        MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim a(&frame, self);
  double duration = virtualNumber(&frame, ids::kDisp_Animation_duration, self->toAtom());
  if (argumentsCount == 0) return num(&frame, a.num(ids::kSlot_Animation__time) / duration);
  return callVirtual(&frame, ids::kDisp_Animation_totalTime, self->toAtom(),
                     {num(&frame, duration * value), korvex::booleanAtom(suppressEvents)});
}

Atom Animation_totalProgress(ScriptObject* self, double value, bool suppressEvents, Atom* arguments,
                             uint32_t argumentsCount, MethodEnv* env) {
  return Animation_progress(self, value, suppressEvents, arguments, argumentsCount, env);
}

Atom Animation_duration(ScriptObject* self, double value, Atom*, uint32_t argumentsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim a(&frame, self);
  if (argumentsCount == 0) {
    a.setFlag(ids::kSlot_Animation__dirty, false);
    return a.ref(ids::kSlot_Animation__duration);
  }
  a.setNum(ids::kSlot_Animation__duration, value);
  a.setNum(ids::kSlot_Animation__totalDuration, value);
  uncache(&frame, self->toAtom(), true);
  double t = a.num(ids::kSlot_Animation__time);
  if (smooths(&frame, a.ref(ids::kSlot_Animation__timeline)) && t > 0 && t < value && value != 0) {
    double total = a.num(ids::kSlot_Animation__totalTime) * (value / a.num(ids::kSlot_Animation__duration));
    callVirtual(&frame, ids::kDisp_Animation_totalTime, self->toAtom(),
                {num(&frame, total), korvex::kTrueAtom});
  }
  return self->toAtom();
}

Atom Animation_totalDuration(ScriptObject* self, double value, Atom*, uint32_t argumentsCount,
                             MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim a(&frame, self);
  a.setFlag(ids::kSlot_Animation__dirty, false);
  if (argumentsCount == 0) return a.ref(ids::kSlot_Animation__totalDuration);
  return callVirtual(&frame, ids::kDisp_Animation_duration, self->toAtom(), {num(&frame, value)});
}

Atom Animation_delay(ScriptObject* self, double value, Atom*, uint32_t argumentsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim a(&frame, self);
  if (argumentsCount == 0) return a.ref(ids::kSlot_Animation__delay);
  if (smooths(&frame, a.ref(ids::kSlot_Animation__timeline))) {
    double start = a.num(ids::kSlot_Animation__startTime) + value - a.num(ids::kSlot_Animation__delay);
    callVirtual(&frame, ids::kDisp_Animation_startTime, self->toAtom(), {num(&frame, start)});
  }
  a.setNum(ids::kSlot_Animation__delay, value);
  return self->toAtom();
}

Atom Animation_startTime(ScriptObject* self, double value, Atom*, uint32_t argumentsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim a(&frame, self);
  if (argumentsCount == 0) return a.ref(ids::kSlot_Animation__startTime);
  if (value != a.num(ids::kSlot_Animation__startTime)) {
    a.setNum(ids::kSlot_Animation__startTime, value);
    Atom timeline = a.ref(ids::kSlot_Animation_timeline);
    if (!korvex::isNullOrUndefined(timeline) &&
        asAnim(&frame, timeline).flag(ids::kSlot_SimpleTimeline__sortChildren))
      callVirtual(&frame, ids::kDisp_SimpleTimeline_add, timeline,
                  {self->toAtom(), num(&frame, value - a.num(ids::kSlot_Animation__delay))});
  }
  return self->toAtom();
}

Atom Animation_timeScale(ScriptObject* self, double value, Atom*, uint32_t argumentsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim a(&frame, self);
  if (argumentsCount == 0) return a.ref(ids::kSlot_Animation__timeScale);
  if (value == 0 || std::isnan(value)) value = 0.000001;
  Atom parentAtom = a.ref(ids::kSlot_Animation__timeline);
  if (!korvex::isNullOrUndefined(parentAtom) && smooths(&frame, parentAtom)) {
    double pause = a.num(ids::kSlot_Animation__pauseTime);
    double t = !std::isnan(pause) ? pause : asAnim(&frame, parentAtom).num(ids::kSlot_Animation__totalTime);
    double start = a.num(ids::kSlot_Animation__startTime);
    a.setNum(ids::kSlot_Animation__startTime,
             t - (t - start) * a.num(ids::kSlot_Animation__timeScale) / value);
  }
  a.setNum(ids::kSlot_Animation__timeScale, value);
  return uncache(&frame, self->toAtom(), false);
}

Atom Animation_reversed(ScriptObject* self, bool value, Atom*, uint32_t argumentsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim a(&frame, self);
  if (argumentsCount == 0) return a.ref(ids::kSlot_Animation__reversed);
  if (value != a.flag(ids::kSlot_Animation__reversed)) {
    a.setFlag(ids::kSlot_Animation__reversed, value);
    Atom parentAtom = a.ref(ids::kSlot_Animation__timeline);
    double t = a.num(ids::kSlot_Animation__totalTime);
    if (!korvex::isNullOrUndefined(parentAtom) && !smooths(&frame, parentAtom))
      t = virtualNumber(&frame, ids::kDisp_Animation_totalDuration, self->toAtom()) - t;
    callVirtual(&frame, ids::kDisp_Animation_totalTime, self->toAtom(), {num(&frame, t), korvex::kTrueAtom});
  }
  return self->toAtom();
}

Atom Animation_paused(ScriptObject* self, bool value, Atom*, uint32_t argumentsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim a(&frame, self);
  if (argumentsCount == 0) return a.ref(ids::kSlot_Animation__paused);
  Atom parentAtom = a.ref(ids::kSlot_Animation__timeline);
  if (value != a.flag(ids::kSlot_Animation__paused) && !korvex::isNullOrUndefined(parentAtom)) {
    double raw = rawTimeOf(&frame, parentAtom);
    double elapsed = raw - a.num(ids::kSlot_Animation__pauseTime);
    bool smooth = smooths(&frame, parentAtom);
    if (!value && smooth) {
      a.setNum(ids::kSlot_Animation__startTime, a.num(ids::kSlot_Animation__startTime) + elapsed);
      uncache(&frame, self->toAtom(), false);
    }
    a.setNum(ids::kSlot_Animation__pauseTime, value ? raw : std::nan(""));
    a.setFlag(ids::kSlot_Animation__paused, value);
    a.setFlag(ids::kSlot_Animation__active, !value && inProgress(a));
    if (!value && elapsed != 0 && a.flag(ids::kSlot_Animation__initted) &&
        virtualNumber(&frame, ids::kDisp_Animation_duration, self->toAtom()) != 0) {
      double t =
          smooth ? a.num(ids::kSlot_Animation__totalTime)
                 : (raw - a.num(ids::kSlot_Animation__startTime)) / a.num(ids::kSlot_Animation__timeScale);
      callVirtual(&frame, ids::kDisp_Animation_render, self->toAtom(),
                  {num(&frame, t), korvex::kTrueAtom, korvex::kTrueAtom});
    }
  }
  if (a.flag(ids::kSlot_Animation__gc) && !value)
    callVirtual(&frame, ids::kDisp_Animation__enabled, self->toAtom(),
                {korvex::kTrueAtom, korvex::kFalseAtom});
  return self->toAtom();
}

// ---- SimpleTimeline

void SimpleTimeline_construct(ScriptObject* self, Atom vars, MethodEnv* env) {
  Animation_construct(self, 0, vars, env);
  MethodFrame frame(env->core(), env);
  Anim a(&frame, self);
  a.setFlag(ids::kSlot_SimpleTimeline_autoRemoveChildren, true);
  a.setFlag(ids::kSlot_SimpleTimeline_smoothChildTiming, true);
}

Atom SimpleTimeline_add(ScriptObject* self, Atom value, Atom position, korvex::String*, double,
                        MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim tl(&frame, self);
  Anim child = asAnim(&frame, value);
  double at = game::kit::number(game::kit::truthy(position) ? position : korvex::intToAtom(0));
  child.setNum(ids::kSlot_Animation__startTime, at + child.num(ids::kSlot_Animation__delay));
  if (child.flag(ids::kSlot_Animation__paused) &&
      child.ref(ids::kSlot_Animation__timeline) != self->toAtom()) {
    double start = child.num(ids::kSlot_Animation__startTime);
    child.setNum(ids::kSlot_Animation__pauseTime, start + (rawTimeOf(&frame, self->toAtom()) - start) /
                                                              child.num(ids::kSlot_Animation__timeScale));
  }
  Atom old = child.ref(ids::kSlot_Animation_timeline);
  if (!korvex::isNullOrUndefined(old))
    callVirtual(&frame, ids::kDisp_SimpleTimeline__remove, old, {value, korvex::kTrueAtom});
  child.setRef(ids::kSlot_Animation__timeline, self->toAtom());
  child.setRef(ids::kSlot_Animation_timeline, self->toAtom());
  if (child.flag(ids::kSlot_Animation__gc))
    callVirtual(&frame, ids::kDisp_Animation__enabled, value, {korvex::kTrueAtom, korvex::kTrueAtom});
  Atom prev = tl.ref(ids::kSlot_SimpleTimeline__last);
  if (tl.flag(ids::kSlot_SimpleTimeline__sortChildren)) {
    double start = child.num(ids::kSlot_Animation__startTime);
    while (!korvex::isNullOrUndefined(prev) &&
           asAnim(&frame, prev).num(ids::kSlot_Animation__startTime) > start)
      prev = asAnim(&frame, prev).ref(ids::kSlot_Animation__prev);
  }
  if (!korvex::isNullOrUndefined(prev)) {
    Anim p = asAnim(&frame, prev);
    child.setRef(ids::kSlot_Animation__next, p.ref(ids::kSlot_Animation__next));
    p.setRef(ids::kSlot_Animation__next, value);
  } else {
    child.setRef(ids::kSlot_Animation__next, tl.ref(ids::kSlot_SimpleTimeline__first));
    tl.setRef(ids::kSlot_SimpleTimeline__first, value);
  }
  Atom next = child.ref(ids::kSlot_Animation__next);
  if (!korvex::isNullOrUndefined(next))
    asAnim(&frame, next).setRef(ids::kSlot_Animation__prev, value);
  else
    tl.setRef(ids::kSlot_SimpleTimeline__last, value);
  child.setRef(ids::kSlot_Animation__prev, prev);
  if (!korvex::isNullOrUndefined(tl.ref(ids::kSlot_Animation__timeline)))
    uncache(&frame, self->toAtom(), true);
  return self->toAtom();
}

Atom SimpleTimeline_insert(ScriptObject* self, Atom value, Atom position, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return callVirtual(&frame, ids::kDisp_SimpleTimeline_add, self->toAtom(),
                     {value, game::kit::truthy(position) ? position : korvex::intToAtom(0),
                      game::kit::poolText(&frame, ids::kString_normal), korvex::intToAtom(0)});
}

Atom SimpleTimeline__remove(ScriptObject* self, ScriptObject* tween, bool skipDisable, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim tl(&frame, self);
  Anim child = asAnim(&frame, tween ? tween->toAtom() : kNull);
  if (child.ref(ids::kSlot_Animation_timeline) != self->toAtom()) return self->toAtom();
  if (!skipDisable)
    callVirtual(&frame, ids::kDisp_Animation__enabled, child.atom(), {korvex::kFalseAtom, korvex::kTrueAtom});
  child.setRef(ids::kSlot_Animation_timeline, kNull);
  Atom prev = child.ref(ids::kSlot_Animation__prev), next = child.ref(ids::kSlot_Animation__next);
  if (!korvex::isNullOrUndefined(prev))
    asAnim(&frame, prev).setRef(ids::kSlot_Animation__next, next);
  else if (tl.ref(ids::kSlot_SimpleTimeline__first) == child.atom())
    tl.setRef(ids::kSlot_SimpleTimeline__first, next);
  if (!korvex::isNullOrUndefined(next))
    asAnim(&frame, next).setRef(ids::kSlot_Animation__prev, prev);
  else if (tl.ref(ids::kSlot_SimpleTimeline__last) == child.atom())
    tl.setRef(ids::kSlot_SimpleTimeline__last, prev);
  if (!korvex::isNullOrUndefined(tl.ref(ids::kSlot_Animation__timeline)))
    uncache(&frame, self->toAtom(), true);
  return self->toAtom();
}

void SimpleTimeline_render(ScriptObject* self, double time, bool suppressEvents, bool force, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim tl(&frame, self);
  tl.setNum(ids::kSlot_Animation__totalTime, time);
  tl.setNum(ids::kSlot_Animation__time, time);
  tl.setNum(ids::kSlot_Animation__rawPrevTime, time);
  Atom next = tl.ref(ids::kSlot_SimpleTimeline__first);
  while (!korvex::isNullOrUndefined(next)) {
    Anim child = asAnim(&frame, next);
    // The successor is read first: the child may take itself out of the list while it renders.
    next = child.ref(ids::kSlot_Animation__next);
    double start = child.num(ids::kSlot_Animation__startTime);
    if (child.flag(ids::kSlot_Animation__active) ||
        (time >= start && !child.flag(ids::kSlot_Animation__paused))) {
      double local = (time - start) * child.num(ids::kSlot_Animation__timeScale);
      if (child.flag(ids::kSlot_Animation__reversed)) {
        double d = child.flag(ids::kSlot_Animation__dirty)
                       ? virtualNumber(&frame, ids::kDisp_Animation_totalDuration, child.atom())
                       : child.num(ids::kSlot_Animation__totalDuration);
        local = d - local;
      }
      callVirtual(&frame, ids::kDisp_Animation_render, child.atom(),
                  {num(&frame, local), korvex::booleanAtom(suppressEvents), korvex::booleanAtom(force)});
    }
  }
}

double SimpleTimeline_rawTime(ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return Anim(&frame, self).num(ids::kSlot_Animation__totalTime);
}

}  // namespace compiled

}  // namespace game_block
