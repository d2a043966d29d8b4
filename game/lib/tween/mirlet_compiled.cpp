// The compiled members of the tween, com.quillmoss::Mirlet, and of its property records: construction and
// the creation calls, reading the start values (plain properties, "setX"/"getX" pairs, relative texts and
// plugins), the render with its inline power ease and callbacks, kills of properties and invalidation; and
// the registry of every target's tweens with its overwrite modes and its sweep.
#include <cmath>

#include "game/kit/kit.h"
#include "game/lib/tween/tween_support.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "scripts/core/object_compiled.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/exec/aot_support.h"
#include "vm/gc/alloca_array.h"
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
namespace kit = game::kit;

namespace {

constexpr uint32_t kReserved[] = {
    ids::kString_reserved0,  ids::kString_reserved1,  ids::kString_reserved2,  ids::kString_reserved3,
    ids::kString_reserved4,  ids::kString_reserved5,  ids::kString_reserved6,  ids::kString_reserved7,
    ids::kString_reserved8,  ids::kString_reserved9,  ids::kString_reserved10, ids::kString_reserved11,
    ids::kString_reserved12, ids::kString_reserved13, ids::kString_reserved14, ids::kString_reserved15,
    ids::kString_reserved16, ids::kString_reserved17, ids::kString_reserved18, ids::kString_reserved19,
    ids::kString_reserved20, ids::kString_reserved21, ids::kString_reserved22, ids::kString_reserved23,
    ids::kString_reserved24, ids::kString_reserved25, ids::kString_reserved26, ids::kString_reserved27,
    ids::kString_reserved28, ids::kString_reserved29, ids::kString_reserved30, ids::kString_reserved31,
    ids::kString_reserved32, ids::kString_reserved33, ids::kString_reserved34,
};

// The overwrite modes by name (Part of the registry): none/false 0, all/true 1, auto 2, concurrent 3,
// allOnStart 4, preexisting 5.
struct Mode {
  uint32_t name;
  int32_t value;
};
constexpr Mode kModes[] = {
    {ids::kString_modeNone, 0},       {ids::kString_modeAll, 1},        {ids::kString_modeAuto, 2},
    {ids::kString_modeConcurrent, 3}, {ids::kString_modeAllOnStart, 4}, {ids::kString_modePreexisting, 5},
    {ids::kString_modeTrue, 1},       {ids::kString_modeFalse, 0},
};

Atom text(MethodFrame* frame, uint32_t id) {
  return kit::poolText(frame, id);
}

korvex::ClassClosure* mirletClass(MethodFrame* frame) {
  return kit::blockClass(frame, ids::kClass_Mirlet);
}

Atom statics(MethodFrame* frame, uint32_t slot) {
  return mirletClass(frame)->getSlotAtom(slot);
}

Atom newObject(MethodFrame* frame) {
  return korvex::aotNewObject(frame, 0, nullptr)->toAtom();
}

Atom newArray(MethodFrame* frame) {
  return korvex::aotNewArray(frame, 0, nullptr)->toAtom();
}

Atom boolAtom(bool b) {
  return korvex::booleanAtom(b);
}

// An array whose element 0 has the type "object" (null included): a tween of several targets.
bool isTargetArray(MethodFrame* frame, Atom value) {
  return kit::asArray(frame, value) && kit::typeIs(frame, kit::at(frame, value, 0), ids::kString_typeObject);
}

// f.apply(null, params) for a callback value that converts to true.
void fire(MethodFrame* frame, Atom callback, Atom params) {
  kit::applyNull(frame, callback, params);
}

Atom callStatic(MethodFrame* frame, uint32_t disp, std::initializer_list<Atom> args) {
  return callVirtual(frame, disp, mirletClass(frame)->toAtom(), args);
}

Atom registerTween(MethodFrame* frame, Atom target, Atom tween, bool scrub) {
  return callStatic(frame, ids::kDisp_Mirlet_static_protected__register, {target, tween, boolAtom(scrub)});
}

bool applyOverwrite(MethodFrame* frame, Atom target, Atom tween, Atom props, int32_t mode, Atom siblings) {
  return kit::truthy(callStatic(frame, ids::kDisp_Mirlet_static_protected__applyOverwrite,
                                {target, tween, props, korvex::intToAtom(mode), siblings}));
}

bool enabled(MethodFrame* frame, Atom tween, bool enable, bool ignoreTimeline) {
  return kit::truthy(
      callVirtual(frame, ids::kDisp_Animation__enabled, tween, {boolAtom(enable), boolAtom(ignoreTimeline)}));
}

void renderAt(MethodFrame* frame, Atom animation, double time, bool suppressEvents, bool force = false) {
  callVirtual(frame, ids::kDisp_Animation_render, animation,
              {num(frame, time), boolAtom(suppressEvents), boolAtom(force)});
}

Atom onPluginEvent(MethodFrame* frame, uint32_t typeId, Atom tween) {
  Atom handler = statics(frame, ids::kSlot_Mirlet_static__onPluginEvent);
  if (korvex::isNullOrUndefined(handler)) return korvex::kFalseAtom;
  Atom argv[] = {kNull, text(frame, typeId), tween};
  return korvex::aotCallValue(frame, handler, 3, argv);
}

// Every key of an object in its enumeration order (the own dynamic properties a for-in visits).
template <class Each>
void eachKey(MethodFrame* frame, Atom obj, Each&& each) {
  if (!korvex::isObject(obj)) return;
  auto* o = static_cast<ScriptObject*>(korvex::aotAtomToPointer(frame, obj));
  size_t count = 0;
  for (int32_t i = o->nextNameIndex(0); i > 0; i = o->nextNameIndex(i)) count++;
  // The keys wait where collections see them: `each` runs script code.
  QZgc::AllocaArray<Atom> keys(frame->core()->gc(), count);
  size_t n = 0;
  for (int32_t i = o->nextNameIndex(0); i > 0 && n < count; i = o->nextNameIndex(i))
    keys[n++] = korvex::aotNextName(frame, obj, i);
  for (size_t k = 0; k < n; k++) each(keys[k]);
}

// "{self}" among the elements of an array value.
bool holdsSelfToken(MethodFrame* frame, Atom value) {
  if (!kit::asArray(frame, value)) return false;
  korvex::String* joined =
      korvex::aotToString(frame, kit::call(frame, value, ids::kName_join, {text(frame, ids::kString_empty)}));
  return joined->indexOf(korvex::aotToString(frame, text(frame, ids::kString_selfToken))) != -1;
}

// The start value of a record: f: target[m]() with m the "get" name of a "set" property the target has.
double startValue(MethodFrame* frame, Atom target, korvex::String* p, bool isFunction) {
  if (!isFunction) return kit::number(kit::getKey(frame, target, p->toAtom()));
  Atom m = p->toAtom();
  korvex::String* setPrefix = korvex::aotToString(frame, text(frame, ids::kString_setPrefix));
  if (p->indexOf(setPrefix) == 0) {
    Atom rest = kit::call(frame, p->toAtom(), ids::kName_substr, {korvex::intToAtom(3)});
    Atom getter =
        korvex::aotConcatStrings(frame, korvex::aotToString(frame, text(frame, ids::kString_getPrefix)),
                                 korvex::aotToString(frame, rest))
            ->toAtom();
    if (kit::hasKey(frame, target, getter)) m = getter;
  }
  Atom fn = kit::getKey(frame, target, m);
  Atom argv[] = {target};
  return kit::number(korvex::aotCallValue(frame, fn, 1, argv));
}

// The change of a record toward val: a number's difference, a relative text's signed amount ("+=100",
// "-=100"), else the number value of val (NaN counts as 0).
double changeToward(MethodFrame* frame, Atom val, double start) {
  if (kit::typeIs(frame, val, ids::kString_typeNumber)) return kit::number(val) - start;
  if (kit::typeIs(frame, val, ids::kString_typeString)) {
    Atom second = kit::call(frame, val, ids::kName_charAt, {korvex::intToAtom(1)});
    if (korvex::aotStrictEquals(nullptr, second, text(frame, ids::kString_relative))) {
      Atom sign = kit::call(frame, val, ids::kName_charAt, {korvex::intToAtom(0)});
      korvex::String* signed1 = korvex::aotConcatStrings(
          frame, korvex::aotToString(frame, sign), korvex::aotToString(frame, text(frame, ids::kString_one)));
      double amount = kit::number(kit::call(frame, val, ids::kName_substr, {korvex::intToAtom(2)}));
      return double(korvex::aotToInt32(nullptr, signed1->toAtom())) * amount;
    }
  }
  double n = kit::number(val);
  return std::isnan(n) ? 0 : n;
}

Atom newPropTween(MethodFrame* frame, Atom target, Atom p, double s, double c, Atom n, bool plugin, Atom next,
                  Atom priority) {
  return kit::construct(frame, kit::blockClass(frame, ids::kClass_PropTween)->toAtom(),
                        {target, p, num(frame, s), num(frame, c), n, boolAtom(plugin), next, priority});
}

}  // namespace

namespace compiled {

// ---- property records

void PropTween_construct(ScriptObject* self, Atom target, korvex::String* property, double start,
                         double change, korvex::String* name, bool isPlugin, ScriptObject* next,
                         int32_t priority, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  Anim pt(&frame, self);
  pt.setRef(ids::kSlot_PropTween_t, target);
  Atom p = property ? property->toAtom() : kNull;
  pt.setRef(ids::kSlot_PropTween_p, p);
  pt.setNum(ids::kSlot_PropTween_s, start);
  pt.setNum(ids::kSlot_PropTween_c, change);
  pt.setRef(ids::kSlot_PropTween_n, name ? name->toAtom() : kNull);
  Atom value = kit::getKey(&frame, target, p);
  pt.setFlag(ids::kSlot_PropTween_f,
             korvex::isObject(value) && kit::typeIs(&frame, value, ids::kString_typeFunction));
  pt.setFlag(ids::kSlot_PropTween_pg, isPlugin);
  if (next) {
    Anim(&frame, next).setRef(ids::kSlot_PropTween__prev, self->toAtom());
    pt.setRef(ids::kSlot_PropTween__next, next->toAtom());
  }
  pt.setRef(ids::kSlot_PropTween_pr, korvex::intToAtom(priority));
}

// ---- class and construction

void Mirlet_classInit(korvex::ClassClosure* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom easeClass = kit::blockClass(&frame, ids::kClass_Ease)->toAtom();
  self->coerceAndSetSlot(
      ids::kSlot_Mirlet_static_defaultEase,
      kit::construct(&frame, easeClass, {kNull, kNull, korvex::intToAtom(1), korvex::intToAtom(1)}));
  self->coerceAndSetSlot(ids::kSlot_Mirlet_static_ticker,
                         animationClass(&frame)->getSlotAtom(ids::kSlot_Animation_static_ticker));
  self->coerceAndSetSlot(ids::kSlot_Mirlet_static__plugins, newObject(&frame));
  self->coerceAndSetSlot(
      ids::kSlot_Mirlet_static_protected__tweenLookup,
      kit::construct(&frame, kit::global(&frame, ids::kName_vexil_utils_Dictionary), {korvex::kFalseAtom}));
  Atom reserved = newObject(&frame);
  for (uint32_t id : kReserved) kit::setKey(&frame, reserved, text(&frame, id), korvex::intToAtom(1));
  self->coerceAndSetSlot(ids::kSlot_Mirlet_static_protected__reservedProps, reserved);
}

void Mirlet_construct(ScriptObject* self, Atom target, double duration, Atom vars, MethodEnv* env) {
  compiled::Animation_construct(self, duration, vars, env);
  MethodFrame frame(env->core(), env);
  Anim tw(&frame, self);
  Atom me = self->toAtom();
  if (korvex::isNullOrUndefined(target)) {
    // The half-built tween leaves its timeline first: left there, it would raise on every frame.
    callVirtual(&frame, ids::kDisp_Animation__enabled, me, {korvex::kFalseAtom, korvex::kFalseAtom});
    korvex::String* message = korvex::aotConcatStrings(
        &frame,
        korvex::aotConcatStrings(
            &frame,
            korvex::aotConcatStrings(&frame,
                                     korvex::aotToString(&frame, text(&frame, ids::kString_nullTarget)),
                                     korvex::aotToString(&frame, num(&frame, duration))),
            korvex::aotToString(&frame, text(&frame, ids::kString_nullTargetData))),
        korvex::aotToString(&frame, tw.ref(ids::kSlot_Animation_data)));
    Atom error = kit::construct(&frame, kit::global(&frame, ids::kName_Error),
                                {message->toAtom(), korvex::intToAtom(0)});
    korvex::aotThrow(&frame, error);
  }
  korvex::ClassClosure* cls = mirletClass(&frame);
  if (korvex::isNullOrUndefined(cls->getSlotAtom(ids::kSlot_Mirlet_static_protected__overwriteLookup))) {
    Atom lookup = newObject(&frame);
    for (const Mode& m : kModes)
      kit::setKey(&frame, lookup, text(&frame, m.name), korvex::intToAtom(m.value));
    cls->coerceAndSetSlot(ids::kSlot_Mirlet_static_protected__overwriteLookup, lookup);
    Atom sweep = kit::get(&frame, cls->toAtom(), ids::kName_Mirlet_static_private__dumpGarbage);
    kit::call(&frame, cls->getSlotAtom(ids::kSlot_Mirlet_static_ticker), ids::kName_addEventListener,
              {text(&frame, ids::kString_enterFrame), sweep, korvex::kFalseAtom, korvex::intToAtom(-1),
               korvex::kTrueAtom});
  }
  tw.setNum(ids::kSlot_Mirlet_ratio, 0);
  tw.setRef(ids::kSlot_Mirlet_target, target);
  tw.setRef(ids::kSlot_Mirlet__ease, cls->getSlotAtom(ids::kSlot_Mirlet_static_defaultEase));
  Atom v = tw.ref(ids::kSlot_Animation_vars);
  Atom lookup = cls->getSlotAtom(ids::kSlot_Mirlet_static_protected__overwriteLookup);
  Atom mode;
  if (kit::hasKey(&frame, v, text(&frame, ids::kString_reserved2))) {  // "overwrite"
    Atom given = kit::get(&frame, v, ids::kName_overwrite);
    mode = kit::typeIs(&frame, given, ids::kString_typeNumber) ? given : kit::getKey(&frame, lookup, given);
  } else {
    mode = kit::getKey(&frame, lookup, cls->getSlotAtom(ids::kSlot_Mirlet_static_defaultOverwrite));
  }
  int32_t overwrite = korvex::aotToInt32(nullptr, mode);
  tw.setRef(ids::kSlot_Mirlet_protected__overwrite, korvex::intToAtom(overwrite));
  Atom tweens = cls->getSlotAtom(ids::kSlot_Mirlet_static_protected__tweenLookup);
  if (isTargetArray(&frame, target)) {
    Atom targets = kit::call(&frame, target, ids::kName_concat, {});
    tw.setRef(ids::kSlot_Mirlet_protected__targets, targets);
    tw.setRef(ids::kSlot_Mirlet__propLookup, newArray(&frame));
    Atom siblings = newArray(&frame);
    tw.setRef(ids::kSlot_Mirlet_protected__siblings, siblings);
    for (uint32_t i = kit::lengthOf(&frame, targets); i-- > 0;) {
      Atom one = kit::at(&frame, targets, i);
      Atom list = registerTween(&frame, one, me, false);
      kit::setAt(&frame, siblings, i, list);
      if (overwrite == 1 && kit::lengthOf(&frame, list) > 1) applyOverwrite(&frame, one, me, kNull, 1, list);
    }
  } else {
    tw.setRef(ids::kSlot_Mirlet__propLookup, newObject(&frame));
    Atom siblings = kit::getKey(&frame, tweens, target);
    if (korvex::isNullOrUndefined(siblings)) {
      Atom values[] = {me};
      siblings = korvex::aotNewArray(&frame, 1, values)->toAtom();
      kit::setKey(&frame, tweens, target, siblings);
      tw.setRef(ids::kSlot_Mirlet_protected__siblings, siblings);
    } else {
      tw.setRef(ids::kSlot_Mirlet_protected__siblings, siblings);
      kit::setAt(&frame, siblings, kit::lengthOf(&frame, siblings), me);
      if (overwrite == 1) applyOverwrite(&frame, target, me, kNull, 1, siblings);
    }
  }
  Atom immediate = kit::get(&frame, v, ids::kName_immediateRender);
  if (kit::truthy(immediate) || (duration == 0 && tw.num(ids::kSlot_Animation__delay) == 0 &&
                                 !korvex::aotEquals(&frame, immediate, korvex::kFalseAtom)))
    renderAt(&frame, me, -tw.num(ids::kSlot_Animation__delay), false, true);
}

// ---- reading the start values

void Mirlet_protected__init(ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim tw(&frame, self);
  Atom me = self->toAtom();
  Atom v = tw.ref(ids::kSlot_Animation_vars);
  Atom target = tw.ref(ids::kSlot_Mirlet_target);
  bool immediate = kit::truthy(kit::get(&frame, v, ids::kName_immediateRender));
  double duration = tw.num(ids::kSlot_Animation__duration);
  Atom startAt = kit::get(&frame, v, ids::kName_startAt);
  if (kit::truthy(startAt)) {
    Atom old = tw.ref(ids::kSlot_Mirlet_protected__startAt);
    if (!korvex::isNullOrUndefined(old)) renderAt(&frame, old, -1, true);
    kit::set(&frame, startAt, ids::kName_overwrite, korvex::intToAtom(0));
    kit::set(&frame, startAt, ids::kName_immediateRender, korvex::kTrueAtom);
    tw.setRef(ids::kSlot_Mirlet_protected__startAt,
              kit::construct(&frame, mirletClass(&frame)->toAtom(), {target, korvex::intToAtom(0), startAt}));
    if (immediate) {
      if (tw.num(ids::kSlot_Animation__time) > 0)
        tw.setRef(ids::kSlot_Mirlet_protected__startAt, kNull);
      else if (duration != 0)
        return;
    }
  } else if (kit::truthy(kit::get(&frame, v, ids::kName_runBackwards)) && duration != 0) {
    Atom old = tw.ref(ids::kSlot_Mirlet_protected__startAt);
    if (!korvex::isNullOrUndefined(old)) {
      renderAt(&frame, old, -1, true);
      tw.setRef(ids::kSlot_Mirlet_protected__startAt, kNull);
    } else {
      Atom copy = newObject(&frame);
      Atom reserved = statics(&frame, ids::kSlot_Mirlet_static_protected__reservedProps);
      eachKey(&frame, v, [&](Atom key) {
        if (!kit::hasKey(&frame, reserved, key)) kit::setKey(&frame, copy, key, kit::getKey(&frame, v, key));
      });
      kit::set(&frame, copy, ids::kName_overwrite, korvex::intToAtom(0));
      kit::set(&frame, copy, ids::kName_Animation_data, text(&frame, ids::kString_fromStart));
      Atom back = callStatic(&frame, ids::kDisp_Mirlet_static_to, {target, korvex::intToAtom(0), copy});
      tw.setRef(ids::kSlot_Mirlet_protected__startAt, back);
      if (!immediate)
        renderAt(&frame, back, -1, true);
      else if (tw.num(ids::kSlot_Animation__time) == 0)
        return;
    }
  }
  Atom ease = kit::get(&frame, v, ids::kName_ease);
  Atom easeParams = kit::get(&frame, v, ids::kName_easeParams);
  Atom easeClass = kit::blockClass(&frame, ids::kClass_Ease)->toAtom();
  Atom chosen;
  if (korvex::aotIsType(&frame, ease, easeClass)) {
    if (kit::asArray(&frame, easeParams)) {
      Atom config = kit::get(&frame, ease, ids::kName_config);
      const uint32_t count = kit::lengthOf(&frame, easeParams);
      QZgc::AllocaArray<Atom> args(env->core()->gc(), size_t(count) + 1);
      args[0] = ease;
      for (uint32_t i = 0; i < count; i++) args[i + 1] = kit::at(&frame, easeParams, i);
      chosen = korvex::aotCallValue(&frame, config, int32_t(args.size()), args.data());
    } else {
      chosen = ease;
    }
  } else if (kit::typeIs(&frame, ease, ids::kString_typeFunction)) {
    chosen = kit::construct(&frame, easeClass, {ease, easeParams});
  } else {
    chosen = statics(&frame, ids::kSlot_Mirlet_static_defaultEase);
  }
  tw.setRef(ids::kSlot_Mirlet__ease, chosen);
  Anim e = asInstance(&frame, chosen, ids::kClass_Ease);
  tw.setRef(ids::kSlot_Mirlet_protected__easeType, e.ref(ids::kSlot_Ease__type));
  tw.setRef(ids::kSlot_Mirlet_protected__easePower, e.ref(ids::kSlot_Ease__power));
  tw.setRef(ids::kSlot_Mirlet__firstPT, kNull);

  bool initPlugins = false;
  Atom targets = tw.ref(ids::kSlot_Mirlet_protected__targets);
  Atom overwritten = tw.ref(ids::kSlot_Mirlet_protected__overwrittenProps);
  if (!korvex::isNullOrUndefined(targets)) {
    Atom lookups = tw.ref(ids::kSlot_Mirlet__propLookup);
    Atom siblings = tw.ref(ids::kSlot_Mirlet_protected__siblings);
    for (uint32_t i = kit::lengthOf(&frame, targets); i-- > 0;) {
      Atom lookup = newObject(&frame);
      kit::setAt(&frame, lookups, i, lookup);
      Atom props = kit::truthy(overwritten) ? kit::at(&frame, overwritten, i) : kNull;
      if (kit::truthy(
              callVirtual(&frame, ids::kDisp_Mirlet_protected__initProps, me,
                          {kit::at(&frame, targets, i), lookup, kit::at(&frame, siblings, i), props})))
        initPlugins = true;
    }
  } else {
    initPlugins = kit::truthy(callVirtual(&frame, ids::kDisp_Mirlet_protected__initProps, me,
                                          {target, tw.ref(ids::kSlot_Mirlet__propLookup),
                                           tw.ref(ids::kSlot_Mirlet_protected__siblings), overwritten}));
  }
  if (initPlugins) onPluginEvent(&frame, ids::kString_onInitAllProps, me);
  if (kit::truthy(tw.ref(ids::kSlot_Mirlet_protected__overwrittenProps)) &&
      korvex::isNullOrUndefined(tw.ref(ids::kSlot_Mirlet__firstPT)) &&
      !kit::typeIs(&frame, target, ids::kString_typeFunction))
    enabled(&frame, me, false, false);
  if (kit::truthy(kit::get(&frame, v, ids::kName_runBackwards))) {
    for (Atom pt = tw.ref(ids::kSlot_Mirlet__firstPT); !korvex::isNullOrUndefined(pt);) {
      Anim r = asInstance(&frame, pt, ids::kClass_PropTween);
      double c = r.num(ids::kSlot_PropTween_c);
      r.setNum(ids::kSlot_PropTween_s, r.num(ids::kSlot_PropTween_s) + c);
      r.setNum(ids::kSlot_PropTween_c, -c);
      pt = r.ref(ids::kSlot_PropTween__next);
    }
  }
  Atom onUpdate = kit::get(&frame, v, ids::kName_onUpdate);
  tw.setRef(ids::kSlot_Animation_protected__onUpdate,
            kit::typeIs(&frame, onUpdate, ids::kString_typeFunction) ? onUpdate : kNull);
  tw.setFlag(ids::kSlot_Animation__initted, true);
}

bool Mirlet_protected__initProps(ScriptObject* self, Atom target, Atom propLookup,
                                 korvex::ArrayObject* siblings, Atom overwrittenProps, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim tw(&frame, self);
  Atom me = self->toAtom();
  if (korvex::isNullOrUndefined(target)) return false;
  Atom v = tw.ref(ids::kSlot_Animation_vars);
  Atom reserved = statics(&frame, ids::kSlot_Mirlet_static_protected__reservedProps);
  Atom plugins = statics(&frame, ids::kSlot_Mirlet_static__plugins);
  bool initPlugins = false;
  eachKey(&frame, v, [&](Atom key) {
    Atom val = kit::getKey(&frame, v, key);
    if (kit::hasKey(&frame, reserved, key)) {
      if (holdsSelfToken(&frame, val))
        kit::setKey(&frame, v, key,
                    callVirtual(&frame, ids::kDisp_Animation_protected__swapSelfInParams, me, {val}));
      return;
    }
    if (kit::hasKey(&frame, plugins, key)) {
      Atom plugin = kit::construct(&frame, kit::getKey(&frame, plugins, key), {});
      Atom accepted = kit::call(&frame, plugin, ids::kName_TweenPlugin__onInitTween, {target, val, me});
      if (kit::truthy(accepted)) {
        Atom priority = kit::get(&frame, plugin, ids::kName_TweenPlugin__priority);
        Atom record = newPropTween(&frame, plugin, text(&frame, ids::kString_setRatioText), 0, 1,
                                   korvex::aotToString(&frame, key)->toAtom(), true,
                                   tw.ref(ids::kSlot_Mirlet__firstPT), priority);
        tw.setRef(ids::kSlot_Mirlet__firstPT, record);
        Atom names = kit::get(&frame, plugin, ids::kName_TweenPlugin__overwriteProps);
        for (uint32_t i = kit::lengthOf(&frame, names); i-- > 0;)
          kit::setKey(&frame, propLookup, kit::at(&frame, names, i), record);
        if (kit::truthy(priority) || kit::hasKey(&frame, plugin, text(&frame, ids::kString_onInitAllProps)))
          initPlugins = true;
        if (kit::hasKey(&frame, plugin, text(&frame, ids::kString_onDisable)) ||
            kit::hasKey(&frame, plugin, text(&frame, ids::kString_onEnable)))
          tw.setFlag(ids::kSlot_Mirlet_protected__notifyPluginsOfEnabled, true);
        return;
      }
    }
    Atom name = korvex::aotToString(&frame, key)->toAtom();
    Atom record = newPropTween(&frame, target, name, 0, 1, name, false, tw.ref(ids::kSlot_Mirlet__firstPT),
                               korvex::intToAtom(0));
    tw.setRef(ids::kSlot_Mirlet__firstPT, record);
    kit::setKey(&frame, propLookup, key, record);
    Anim pt = asInstance(&frame, record, ids::kClass_PropTween);
    double s = startValue(&frame, target, korvex::aotToString(&frame, key), pt.flag(ids::kSlot_PropTween_f));
    pt.setNum(ids::kSlot_PropTween_s, s);
    pt.setNum(ids::kSlot_PropTween_c, changeToward(&frame, val, s));
  });
  if (kit::truthy(overwrittenProps) &&
      kit::truthy(callVirtual(&frame, ids::kDisp_Animation__kill, me, {overwrittenProps, target})))
    return compiled::Mirlet_protected__initProps(self, target, propLookup, siblings, overwrittenProps, env);
  int32_t overwrite = korvex::aotAtomToInt(nullptr, tw.ref(ids::kSlot_Mirlet_protected__overwrite));
  Atom siblingsAtom = siblings ? siblings->toAtom() : kNull;
  if (overwrite > 1 && !korvex::isNullOrUndefined(tw.ref(ids::kSlot_Mirlet__firstPT)) && siblings &&
      siblings->getLength() > 1 && applyOverwrite(&frame, target, me, propLookup, overwrite, siblingsAtom)) {
    callVirtual(&frame, ids::kDisp_Animation__kill, me, {propLookup, target});
    return compiled::Mirlet_protected__initProps(self, target, propLookup, siblings, overwrittenProps, env);
  }
  return initPlugins;
}

// ---- render

void Mirlet_render(ScriptObject* self, double time, bool suppressEvents, bool force, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim tw(&frame, self);
  Atom me = self->toAtom();
  double prevTime = tw.num(ids::kSlot_Animation__time);
  double duration = tw.num(ids::kSlot_Animation__duration);
  double tiny = kit::number(animationClass(&frame)->getSlotAtom(ids::kSlot_Animation_static__tinyNum));
  uint32_t callback = 0;
  bool isComplete = false;
  double rawPrev = std::nan("");
  Anim ease = asInstance(&frame, tw.ref(ids::kSlot_Mirlet__ease), ids::kClass_Ease);
  auto easeAt = [&](double p) {
    return kit::number(callVirtual(&frame, ids::kDisp_Ease_getRatio, ease.atom(), {num(&frame, p)}));
  };
  if (time >= duration) {
    tw.setNum(ids::kSlot_Animation__totalTime, duration);
    tw.setNum(ids::kSlot_Animation__time, duration);
    tw.setNum(ids::kSlot_Mirlet_ratio, ease.flag(ids::kSlot_Ease__calcEnd) ? easeAt(1) : 1);
    if (!tw.flag(ids::kSlot_Animation__reversed)) {
      isComplete = true;
      callback = ids::kString_onCompleteText;
    }
    if (duration == 0) {
      double r = tw.num(ids::kSlot_Animation__rawPrevTime);
      Anim parent = asAnim(&frame, tw.ref(ids::kSlot_Animation__timeline));
      if (tw.num(ids::kSlot_Animation__startTime) == parent.num(ids::kSlot_Animation__duration)) time = 0;
      if ((time == 0 || r < 0 || r == tiny) && r != time) {
        force = true;
        if (r > 0 && r != tiny) callback = ids::kString_onReverseCompleteText;
      }
      rawPrev = !suppressEvents || time != 0 || r == time ? time : tiny;
      tw.setNum(ids::kSlot_Animation__rawPrevTime, rawPrev);
    }
  } else if (time < 0.0000001) {
    tw.setNum(ids::kSlot_Animation__totalTime, 0);
    tw.setNum(ids::kSlot_Animation__time, 0);
    tw.setNum(ids::kSlot_Mirlet_ratio, ease.flag(ids::kSlot_Ease__calcEnd) ? easeAt(0) : 0);
    double r = tw.num(ids::kSlot_Animation__rawPrevTime);
    if (prevTime != 0 || (duration == 0 && r > 0 && r != tiny)) {
      callback = ids::kString_onReverseCompleteText;
      isComplete = tw.flag(ids::kSlot_Animation__reversed);
    }
    if (time < 0) {
      tw.setFlag(ids::kSlot_Animation__active, false);
      if (duration == 0) {
        if (r >= 0) force = true;
        rawPrev = time;
        tw.setNum(ids::kSlot_Animation__rawPrevTime, time);
      }
    } else if (!tw.flag(ids::kSlot_Animation__initted)) {
      force = true;
    }
  } else {
    tw.setNum(ids::kSlot_Animation__totalTime, time);
    tw.setNum(ids::kSlot_Animation__time, time);
    int32_t type = korvex::aotAtomToInt(nullptr, tw.ref(ids::kSlot_Mirlet_protected__easeType));
    if (type != 0) {
      int32_t power = korvex::aotAtomToInt(nullptr, tw.ref(ids::kSlot_Mirlet_protected__easePower));
      double r = time / duration;
      if (type == 1 || (type == 3 && r >= 0.5)) r = 1 - r;
      if (type == 3) r *= 2;
      if (power == 1)
        r = r * r;
      else if (power == 2)
        r = r * r * r;
      else if (power == 3)
        r = r * r * r * r;
      else if (power == 4)
        r = r * r * r * r * r;
      double ratio = type == 1 ? 1 - r : type == 2 ? r : time / duration < 0.5 ? r / 2 : 1 - r / 2;
      tw.setNum(ids::kSlot_Mirlet_ratio, ratio);
    } else {
      tw.setNum(ids::kSlot_Mirlet_ratio, easeAt(time / duration));
    }
  }
  if (tw.num(ids::kSlot_Animation__time) == prevTime && !force) return;
  if (!tw.flag(ids::kSlot_Animation__initted)) {
    callVirtual(&frame, ids::kDisp_Mirlet_protected__init, me, {});
    if (!tw.flag(ids::kSlot_Animation__initted) || tw.flag(ids::kSlot_Animation__gc)) return;
    double t = tw.num(ids::kSlot_Animation__time);
    if (t != 0 && !std::isnan(t) && !isComplete)
      tw.setNum(ids::kSlot_Mirlet_ratio, easeAt(t / duration));
    else if (isComplete && ease.flag(ids::kSlot_Ease__calcEnd))
      tw.setNum(ids::kSlot_Mirlet_ratio, easeAt(t == 0 ? 0 : 1));
  }
  double now = tw.num(ids::kSlot_Animation__time);
  if (!tw.flag(ids::kSlot_Animation__active) && !tw.flag(ids::kSlot_Animation__paused) && now != prevTime &&
      time >= 0)
    tw.setFlag(ids::kSlot_Animation__active, true);
  Atom v = tw.ref(ids::kSlot_Animation_vars);
  if (prevTime == 0) {
    Atom startAt = tw.ref(ids::kSlot_Mirlet_protected__startAt);
    if (!korvex::isNullOrUndefined(startAt)) {
      if (time >= 0)
        renderAt(&frame, startAt, time, suppressEvents, force);
      else if (callback == 0)
        callback = ids::kString_dummy;
    }
    Atom onStart = kit::get(&frame, v, ids::kName_onStart);
    if (kit::truthy(onStart) && (now != 0 || duration == 0) && !suppressEvents)
      fire(&frame, onStart, kit::get(&frame, v, ids::kName_onStartParams));
  }
  double ratio = tw.num(ids::kSlot_Mirlet_ratio);
  for (Atom pt = tw.ref(ids::kSlot_Mirlet__firstPT); !korvex::isNullOrUndefined(pt);) {
    Anim r = asInstance(&frame, pt, ids::kClass_PropTween);
    double value = r.num(ids::kSlot_PropTween_c) * ratio + r.num(ids::kSlot_PropTween_s);
    Atom t = r.ref(ids::kSlot_PropTween_t), p = r.ref(ids::kSlot_PropTween_p);
    if (r.flag(ids::kSlot_PropTween_f)) {
      Atom argv[] = {t, num(&frame, value)};
      korvex::aotCallValue(&frame, kit::getKey(&frame, t, p), 2, argv);
    } else {
      kit::setKey(&frame, t, p, num(&frame, value));
    }
    pt = r.ref(ids::kSlot_PropTween__next);
  }
  Atom onUpdate = tw.ref(ids::kSlot_Animation_protected__onUpdate);
  Atom startAt = tw.ref(ids::kSlot_Mirlet_protected__startAt);
  if (!korvex::isNullOrUndefined(onUpdate)) {
    if (time < 0 && !korvex::isNullOrUndefined(startAt) && tw.num(ids::kSlot_Animation__startTime) != 0)
      renderAt(&frame, startAt, time, suppressEvents, force);
    if (!suppressEvents && (tw.num(ids::kSlot_Animation__time) != prevTime || isComplete))
      fire(&frame, onUpdate, kit::get(&frame, v, ids::kName_onUpdateParams));
  }
  if (callback != 0 && !tw.flag(ids::kSlot_Animation__gc)) {
    if (time < 0 && !korvex::isNullOrUndefined(startAt) && korvex::isNullOrUndefined(onUpdate) &&
        tw.num(ids::kSlot_Animation__startTime) != 0)
      renderAt(&frame, startAt, time, suppressEvents, force);
    if (isComplete) {
      Anim parent = asAnim(&frame, tw.ref(ids::kSlot_Animation__timeline));
      if (parent.flag(ids::kSlot_SimpleTimeline_autoRemoveChildren)) enabled(&frame, me, false, false);
      tw.setFlag(ids::kSlot_Animation__active, false);
    }
    Atom name = text(&frame, callback);
    Atom fn = kit::getKey(&frame, v, name);
    if (!suppressEvents && kit::truthy(fn)) {
      Atom paramsName =
          korvex::aotConcatStrings(&frame, korvex::aotToString(&frame, name),
                                   korvex::aotToString(&frame, text(&frame, ids::kString_paramsSuffix)))
              ->toAtom();
      fire(&frame, fn, kit::getKey(&frame, v, paramsName));
    }
    if (duration == 0 && tw.num(ids::kSlot_Animation__rawPrevTime) == tiny && rawPrev != tiny)
      tw.setNum(ids::kSlot_Animation__rawPrevTime, 0);
  }
}

// ---- kills, enabling and invalidation

bool Mirlet__kill(ScriptObject* self, Atom vars, Atom target, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim tw(&frame, self);
  Atom me = self->toAtom();
  Atom all = text(&frame, ids::kString_all);
  if (korvex::aotStrictEquals(nullptr, vars, all)) vars = kNull;
  Atom own = tw.ref(ids::kSlot_Mirlet_target);
  if (korvex::isNullOrUndefined(vars) &&
      (korvex::isNullOrUndefined(target) || korvex::aotEquals(&frame, target, own)))
    return enabled(&frame, me, false, false);
  Atom targets = tw.ref(ids::kSlot_Mirlet_protected__targets);
  if (!kit::truthy(target)) target = kit::truthy(targets) ? targets : own;
  if (isTargetArray(&frame, target)) {
    bool changed = false;
    for (uint32_t i = kit::lengthOf(&frame, target); i-- > 0;)
      if (kit::truthy(
              callVirtual(&frame, ids::kDisp_Animation__kill, me, {vars, kit::at(&frame, target, i)})))
        changed = true;
    return changed;
  }
  Atom propLookup, overwrittenProps;
  if (!korvex::isNullOrUndefined(targets)) {
    uint32_t n = kit::lengthOf(&frame, targets), i = n;
    while (i-- > 0)
      if (korvex::aotStrictEquals(nullptr, kit::at(&frame, targets, i), target)) break;
    if (i >= n) return false;
    Atom lookups = tw.ref(ids::kSlot_Mirlet__propLookup);
    propLookup = kit::at(&frame, lookups, i);
    if (!kit::truthy(propLookup)) propLookup = newObject(&frame);
    if (!kit::truthy(tw.ref(ids::kSlot_Mirlet_protected__overwrittenProps)))
      tw.setRef(ids::kSlot_Mirlet_protected__overwrittenProps, newArray(&frame));
    Atom list = tw.ref(ids::kSlot_Mirlet_protected__overwrittenProps);
    Atom current = kit::at(&frame, list, i);
    overwrittenProps = kit::truthy(vars) ? (kit::truthy(current) ? current : newObject(&frame)) : all;
    kit::setAt(&frame, list, i, overwrittenProps);
  } else {
    if (!korvex::aotStrictEquals(nullptr, target, own)) return false;
    propLookup = tw.ref(ids::kSlot_Mirlet__propLookup);
    Atom current = tw.ref(ids::kSlot_Mirlet_protected__overwrittenProps);
    overwrittenProps = kit::truthy(vars) ? (kit::truthy(current) ? current : newObject(&frame)) : all;
    tw.setRef(ids::kSlot_Mirlet_protected__overwrittenProps, overwrittenProps);
  }
  if (!kit::truthy(propLookup)) return false;
  Atom killProps = kit::truthy(vars) ? vars : propLookup;
  bool record = !korvex::aotEquals(&frame, vars, overwrittenProps) &&
                !korvex::aotEquals(&frame, overwrittenProps, all) &&
                !korvex::aotEquals(&frame, vars, propLookup) &&
                (!kit::typeIs(&frame, vars, ids::kString_typeObject) ||
                 !korvex::aotEquals(&frame, kit::get(&frame, vars, ids::kName__tempKill), korvex::kTrueAtom));
  bool changed = false;
  eachKey(&frame, killProps, [&](Atom p) {
    Atom ptAtom = kit::getKey(&frame, propLookup, p);
    if (!korvex::isNullOrUndefined(ptAtom)) {
      Anim pt = asInstance(&frame, ptAtom, ids::kClass_PropTween);
      bool plugin = pt.flag(ids::kSlot_PropTween_pg);
      if (plugin && kit::truthy(kit::call(&frame, pt.ref(ids::kSlot_PropTween_t),
                                          ids::kName_TweenPlugin__kill, {killProps})))
        changed = true;
      if (!plugin || kit::lengthOf(&frame, kit::get(&frame, pt.ref(ids::kSlot_PropTween_t),
                                                    ids::kName_TweenPlugin__overwriteProps)) == 0) {
        Atom prev = pt.ref(ids::kSlot_PropTween__prev), next = pt.ref(ids::kSlot_PropTween__next);
        if (!korvex::isNullOrUndefined(prev))
          asInstance(&frame, prev, ids::kClass_PropTween).setRef(ids::kSlot_PropTween__next, next);
        else if (tw.ref(ids::kSlot_Mirlet__firstPT) == ptAtom)
          tw.setRef(ids::kSlot_Mirlet__firstPT, next);
        if (!korvex::isNullOrUndefined(next))
          asInstance(&frame, next, ids::kClass_PropTween).setRef(ids::kSlot_PropTween__prev, prev);
        pt.setRef(ids::kSlot_PropTween__next, kNull);
        pt.setRef(ids::kSlot_PropTween__prev, kNull);
      }
      kit::deleteKey(&frame, propLookup, p);
    }
    if (record) kit::setKey(&frame, overwrittenProps, p, korvex::intToAtom(1));
  });
  if (korvex::isNullOrUndefined(tw.ref(ids::kSlot_Mirlet__firstPT)) && tw.flag(ids::kSlot_Animation__initted))
    enabled(&frame, me, false, false);
  return changed;
}

bool Mirlet__enabled(ScriptObject* self, bool enable, bool ignoreTimeline, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim tw(&frame, self);
  Atom me = self->toAtom();
  if (enable && tw.flag(ids::kSlot_Animation__gc)) {
    Atom targets = tw.ref(ids::kSlot_Mirlet_protected__targets);
    if (!korvex::isNullOrUndefined(targets)) {
      Atom siblings = tw.ref(ids::kSlot_Mirlet_protected__siblings);
      for (uint32_t i = kit::lengthOf(&frame, targets); i-- > 0;)
        kit::setAt(&frame, siblings, i, registerTween(&frame, kit::at(&frame, targets, i), me, true));
    } else {
      tw.setRef(ids::kSlot_Mirlet_protected__siblings,
                registerTween(&frame, tw.ref(ids::kSlot_Mirlet_target), me, true));
    }
  }
  compiled::Animation__enabled(self, enable, ignoreTimeline, env);
  if (tw.flag(ids::kSlot_Mirlet_protected__notifyPluginsOfEnabled) &&
      !korvex::isNullOrUndefined(tw.ref(ids::kSlot_Mirlet__firstPT)))
    return kit::truthy(onPluginEvent(&frame, enable ? ids::kString_onEnable : ids::kString_onDisable, me));
  return false;
}

Atom Mirlet_invalidate(ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim tw(&frame, self);
  if (tw.flag(ids::kSlot_Mirlet_protected__notifyPluginsOfEnabled))
    onPluginEvent(&frame, ids::kString_onDisable, self->toAtom());
  for (uint32_t slot : {ids::kSlot_Mirlet__firstPT, ids::kSlot_Mirlet_protected__overwrittenProps,
                        ids::kSlot_Animation_protected__onUpdate, ids::kSlot_Mirlet_protected__startAt})
    tw.setRef(slot, kNull);
  tw.setFlag(ids::kSlot_Animation__initted, false);
  tw.setFlag(ids::kSlot_Animation__active, false);
  tw.setFlag(ids::kSlot_Mirlet_protected__notifyPluginsOfEnabled, false);
  tw.setRef(ids::kSlot_Mirlet__propLookup,
            korvex::isNullOrUndefined(tw.ref(ids::kSlot_Mirlet_protected__targets)) ? newObject(&frame)
                                                                                    : newArray(&frame));
  return self->toAtom();
}

// ---- creation calls

ScriptObject* Mirlet_static_to(korvex::ClassClosure* self, Atom target, double duration, Atom vars,
                               MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom t = kit::construct(&frame, self->toAtom(), {target, num(&frame, duration), vars});
  return static_cast<ScriptObject*>(korvex::aotAtomToPointer(&frame, t));
}

Atom Mirlet_static_protected__prepVars(korvex::ClassClosure*, Atom vars, bool immediateRender,
                                       MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (kit::truthy(kit::get(&frame, vars, ids::kName__isQMVars)))
    vars = kit::get(&frame, vars, ids::kName_Animation_vars);
  if (immediateRender &&
      !kit::hasKey(&frame, vars, text(&frame, ids::kString_reserved29)))  // "immediateRender"
    kit::set(&frame, vars, ids::kName_immediateRender, korvex::kTrueAtom);
  return vars;
}

ScriptObject* Mirlet_static_from(korvex::ClassClosure* self, Atom target, double duration, Atom vars,
                                 MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  vars = callStatic(&frame, ids::kDisp_Mirlet_static_protected__prepVars, {vars, korvex::kTrueAtom});
  kit::set(&frame, vars, ids::kName_runBackwards, korvex::kTrueAtom);
  return Mirlet_static_to(self, target, duration, vars, env);
}

ScriptObject* Mirlet_static_fromTo(korvex::ClassClosure* self, Atom target, double duration, Atom fromVars,
                                   Atom toVars, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  toVars = callStatic(&frame, ids::kDisp_Mirlet_static_protected__prepVars, {toVars, korvex::kTrueAtom});
  fromVars = callStatic(&frame, ids::kDisp_Mirlet_static_protected__prepVars, {fromVars, korvex::kFalseAtom});
  kit::set(&frame, toVars, ids::kName_startAt, fromVars);
  bool immediate =
      !korvex::aotEquals(&frame, kit::get(&frame, toVars, ids::kName_immediateRender), korvex::kFalseAtom) &&
      !korvex::aotEquals(&frame, kit::get(&frame, fromVars, ids::kName_immediateRender), korvex::kFalseAtom);
  kit::set(&frame, toVars, ids::kName_immediateRender, boolAtom(immediate));
  return Mirlet_static_to(self, target, duration, toVars, env);
}

ScriptObject* Mirlet_static_set(korvex::ClassClosure* self, Atom target, Atom vars, MethodEnv* env) {
  return Mirlet_static_to(self, target, 0, vars, env);
}

ScriptObject* Mirlet_static_delayedCall(korvex::ClassClosure* self, double delay,
                                        korvex::FunctionObject* callback, korvex::ArrayObject* params,
                                        bool useFrames, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom f = callback ? callback->toAtom() : kNull;
  Atom p = params ? params->toAtom() : kNull;
  Atom vars = newObject(&frame);
  kit::set(&frame, vars, ids::kName_delay, num(&frame, delay));
  kit::set(&frame, vars, ids::kName_onComplete, f);
  kit::set(&frame, vars, ids::kName_onCompleteParams, p);
  kit::set(&frame, vars, ids::kName_onReverseComplete, f);
  kit::set(&frame, vars, ids::kName_onReverseCompleteParams, p);
  kit::set(&frame, vars, ids::kName_immediateRender, korvex::kFalseAtom);
  kit::set(&frame, vars, ids::kName_useFrames, boolAtom(useFrames));
  kit::set(&frame, vars, ids::kName_overwrite, korvex::intToAtom(0));
  return Mirlet_static_to(self, f, 0, vars, env);
}

// ---- the registry

korvex::ArrayObject* Mirlet_static_protected__register(korvex::ClassClosure* self, Atom target,
                                                       ScriptObject* tween, bool scrub, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom lookup = self->getSlotAtom(ids::kSlot_Mirlet_static_protected__tweenLookup);
  Atom list = kit::getKey(&frame, lookup, target);
  if (!kit::asArray(&frame, list)) {
    list = newArray(&frame);
    kit::setKey(&frame, lookup, target, list);
  }
  if (tween) {
    uint32_t n = kit::lengthOf(&frame, list);
    kit::setAt(&frame, list, n, tween->toAtom());
    if (scrub)
      for (uint32_t i = n; i-- > 0;)
        if (korvex::aotStrictEquals(nullptr, kit::at(&frame, list, i), tween->toAtom()))
          kit::call(&frame, list, ids::kName_splice, {korvex::intToAtom(int32_t(i)), korvex::intToAtom(1)});
  }
  return kit::asArray(&frame, list);
}

korvex::ArrayObject* Mirlet_static_getTweensOf(korvex::ClassClosure* self, Atom target, bool onlyActive,
                                               MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom result;
  if (kit::asArray(&frame, target) &&
      !kit::typeIs(&frame, kit::at(&frame, target, 0), ids::kString_typeString) &&
      !kit::typeIs(&frame, kit::at(&frame, target, 0), ids::kString_typeNumber)) {
    result = newArray(&frame);
    for (uint32_t i = kit::lengthOf(&frame, target); i-- > 0;) {
      Atom part = callStatic(&frame, ids::kDisp_Mirlet_static_getTweensOf,
                             {kit::at(&frame, target, i), boolAtom(onlyActive)});
      result = kit::call(&frame, result, ids::kName_concat, {part});
    }
    for (uint32_t i = kit::lengthOf(&frame, result); i-- > 1;) {
      Atom t = kit::at(&frame, result, i);
      for (uint32_t j = 0; j < i; j++)
        if (korvex::aotStrictEquals(nullptr, kit::at(&frame, result, j), t)) {
          kit::call(&frame, result, ids::kName_splice, {korvex::intToAtom(int32_t(i)), korvex::intToAtom(1)});
          break;
        }
    }
  } else {
    Atom list = registerTween(&frame, target, kNull, false);
    result = kit::call(&frame, list, ids::kName_concat, {});
    for (uint32_t i = kit::lengthOf(&frame, result); i-- > 0;) {
      Atom t = kit::at(&frame, result, i);
      Anim a = asAnim(&frame, t);
      if (a.flag(ids::kSlot_Animation__gc) ||
          (onlyActive && !kit::truthy(callVirtual(&frame, ids::kDisp_Animation_isActive, t, {}))))
        kit::call(&frame, result, ids::kName_splice, {korvex::intToAtom(int32_t(i)), korvex::intToAtom(1)});
    }
  }
  return kit::asArray(&frame, result);
}

void Mirlet_static_killTweensOf(korvex::ClassClosure*, Atom target, Atom onlyActive, Atom vars,
                                MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (kit::typeIs(&frame, onlyActive, ids::kString_typeObject)) {
    vars = onlyActive;
    onlyActive = korvex::kFalseAtom;
  }
  Atom list =
      callStatic(&frame, ids::kDisp_Mirlet_static_getTweensOf, {target, boolAtom(kit::truthy(onlyActive))});
  for (uint32_t i = kit::lengthOf(&frame, list); i-- > 0;)
    callVirtual(&frame, ids::kDisp_Animation__kill, kit::at(&frame, list, i), {vars, target});
}

void Mirlet_static_killDelayedCallsTo(korvex::ClassClosure*, korvex::FunctionObject* func, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  callStatic(&frame, ids::kDisp_Mirlet_static_killTweensOf, {func ? func->toAtom() : kNull});
}

void Mirlet_static_private__dumpGarbage(korvex::ClassClosure* self, korvex::EventObject*, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  double count = kit::number(animationClass(&frame)->getSlotAtom(ids::kSlot_Animation_static__rootFrame));
  if (std::fmod(count / 60, 1) != 0) return;
  Atom lookup = self->getSlotAtom(ids::kSlot_Mirlet_static_protected__tweenLookup);
  eachKey(&frame, lookup, [&](Atom key) {
    Atom list = kit::getKey(&frame, lookup, key);
    for (uint32_t i = kit::lengthOf(&frame, list); i-- > 0;)
      if (asAnim(&frame, kit::at(&frame, list, i)).flag(ids::kSlot_Animation__gc))
        kit::call(&frame, list, ids::kName_splice, {korvex::intToAtom(int32_t(i)), korvex::intToAtom(1)});
    if (kit::lengthOf(&frame, list) == 0) kit::deleteKey(&frame, lookup, key);
  });
}

double Mirlet_static_private__checkOverlap(korvex::ClassClosure*, ScriptObject* tween, double reference,
                                           bool zeroDur, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim tw = asAnim(&frame, tween ? tween->toAtom() : kNull);
  Anim tl = asAnim(&frame, tw.ref(ids::kSlot_Animation__timeline));
  double ts = tl.num(ids::kSlot_Animation__timeScale);
  double t = tw.num(ids::kSlot_Animation__startTime);
  while (!korvex::isNullOrUndefined(tl.ref(ids::kSlot_Animation__timeline))) {
    if (tl.flag(ids::kSlot_Animation__paused)) return -100;
    ts *= tl.num(ids::kSlot_Animation__timeScale);
    t += tl.num(ids::kSlot_Animation__startTime);
    tl = asAnim(&frame, tl.ref(ids::kSlot_Animation__timeline));
  }
  t /= ts;
  if (t > reference) return t - reference;
  if ((zeroDur && t == reference) || (t - reference < 2e-10 && !tw.flag(ids::kSlot_Animation__initted)))
    return 1e-10;
  t += virtualNumber(&frame, ids::kDisp_Animation_totalDuration, tw.atom()) /
       tw.num(ids::kSlot_Animation__timeScale) / ts;
  return t > reference + 1e-10 ? 0 : t - reference - 1e-10;
}

bool Mirlet_static_protected__applyOverwrite(korvex::ClassClosure* self, Atom target, ScriptObject* tween,
                                             Atom props, int32_t mode, korvex::ArrayObject* siblings,
                                             MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = tween ? tween->toAtom() : kNull;
  Anim tw = asAnim(&frame, me);
  Atom list = siblings ? siblings->toAtom() : kNull;
  bool changed = false;
  uint32_t n = kit::lengthOf(&frame, list);
  if (mode == 1 || mode > 3) {
    for (uint32_t i = 0; i < n; i++) {
      Atom other = kit::at(&frame, list, i);
      if (other != me) {
        if (!asAnim(&frame, other).flag(ids::kSlot_Animation__gc) && enabled(&frame, other, false, false))
          changed = true;
      } else if (mode == 5) {
        break;
      }
    }
    return changed;
  }
  double startTime = tw.num(ids::kSlot_Animation__startTime) + 0.0000000001;
  bool zeroDur = tw.num(ids::kSlot_Animation__duration) == 0;
  double globalStart = std::nan("");
  // The overlapping siblings, held where collections see them while the kills below run script code.
  QZgc::AllocaArray<Atom> overlaps(env->core()->gc(), n);
  size_t found = 0;
  for (uint32_t i = n; i-- > 0;) {
    Atom other = kit::at(&frame, list, i);
    Anim o = asAnim(&frame, other);
    if (other == me || o.flag(ids::kSlot_Animation__gc) || o.flag(ids::kSlot_Animation__paused)) continue;
    if (o.ref(ids::kSlot_Animation__timeline) != tw.ref(ids::kSlot_Animation__timeline)) {
      if (std::isnan(globalStart) || globalStart == 0)
        globalStart = Mirlet_static_private__checkOverlap(self, tween, 0, zeroDur, env);
      if (Mirlet_static_private__checkOverlap(self, o.object(), globalStart, zeroDur, env) == 0)
        overlaps[found++] = other;
    } else {
      double start = o.num(ids::kSlot_Animation__startTime);
      if (start <= startTime &&
          startTime < start + virtualNumber(&frame, ids::kDisp_Animation_totalDuration, other) /
                                  o.num(ids::kSlot_Animation__timeScale) &&
          !((zeroDur || !o.flag(ids::kSlot_Animation__initted)) && startTime - start <= 0.0000000002))
        overlaps[found++] = other;
    }
  }
  for (size_t i = found; i-- > 0;) {
    Atom other = overlaps[i];
    if (mode == 2) {
      if (kit::truthy(callVirtual(&frame, ids::kDisp_Animation__kill, other, {props, target})))
        changed = true;
      Anim o = asInstance(&frame, other, ids::kClass_Mirlet);
      if (korvex::isNullOrUndefined(o.ref(ids::kSlot_Mirlet__firstPT)) &&
          o.flag(ids::kSlot_Animation__initted) && enabled(&frame, other, false, false))
        changed = true;
    } else if (enabled(&frame, other, false, false)) {
      changed = true;
    }
  }
  return changed;
}

}  // namespace compiled

}  // namespace game_block
