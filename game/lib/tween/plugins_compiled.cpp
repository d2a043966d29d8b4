// The compiled members of the tween plugins: the base with its own property list, activation and the
// tween's plugin events, and the volume, frame and tint plugins that the game activates.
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
#include "vm/lib/array_object.h"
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

Atom text(MethodFrame* frame, uint32_t id) {
  return kit::poolText(frame, id);
}

Anim propRecord(MethodFrame* frame, Atom value) {
  return asInstance(frame, value, ids::kClass_PropTween);
}

bool isNaNValue(Atom value) {
  return std::isnan(kit::number(value));
}

// Sets every record of the plugin's list from the ratio v (rounded records to the nearest integer, halves
// away from zero).
void setRecords(MethodFrame* frame, ScriptObject* self, double v) {
  for (Atom pt = Anim(frame, self).ref(ids::kSlot_TweenPlugin_protected__firstPT);
       !korvex::isNullOrUndefined(pt);) {
    Anim r = propRecord(frame, pt);
    double value = r.num(ids::kSlot_PropTween_c) * v + r.num(ids::kSlot_PropTween_s);
    if (r.flag(ids::kSlot_PropTween_r)) value = kit::toInt(value > 0 ? value + 0.5 : value - 0.5);
    Atom t = r.ref(ids::kSlot_PropTween_t), p = r.ref(ids::kSlot_PropTween_p);
    if (r.flag(ids::kSlot_PropTween_f)) {
      Atom argv[] = {t, num(frame, value)};
      korvex::aotCallValue(frame, kit::getKey(frame, t, p), 2, argv);
    } else {
      kit::setKey(frame, t, p, num(frame, value));
    }
    pt = r.ref(ids::kSlot_PropTween__next);
  }
}

Atom addTween(MethodFrame* frame, Atom plugin, Atom target, uint32_t nameId, double start, Atom end,
              uint32_t overwriteId, bool rounding) {
  return callVirtual(frame, ids::kDisp_TweenPlugin_protected__addTween, plugin,
                     {target, text(frame, nameId), num(frame, start), end, text(frame, overwriteId),
                      korvex::booleanAtom(rounding)});
}

void constructPlugin(ScriptObject* self, uint32_t propsId, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  compiled::TweenPlugin_construct(self, korvex::aotToString(&frame, text(&frame, propsId)), 0, env);
}

}  // namespace

namespace compiled {

// ---- the base

void TweenPlugin_construct(ScriptObject* self, korvex::String* props, int32_t priority, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  Anim p(&frame, self);
  Atom names = kit::call(&frame, props ? props->toAtom() : kNull, ids::kName_split,
                         {text(&frame, ids::kString_comma)});
  p.setRef(ids::kSlot_TweenPlugin__overwriteProps, names);
  p.setRef(ids::kSlot_TweenPlugin__propName, kit::at(&frame, names, 0));
  p.setRef(ids::kSlot_TweenPlugin__priority, korvex::intToAtom(priority));
}

bool TweenPlugin__onInitTween(ScriptObject*, Atom, Atom, ScriptObject*, MethodEnv*) {
  return false;
}

ScriptObject* TweenPlugin_protected__addTween(ScriptObject* self, Atom target, korvex::String* propName,
                                              double start, Atom end, korvex::String* overwriteProp,
                                              bool rounding, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (korvex::isNullOrUndefined(end)) return nullptr;
  double c;
  Atom second = kit::typeIs(&frame, end, ids::kString_typeNumber)
                    ? kNull
                    : kit::call(&frame, end, ids::kName_charAt, {korvex::intToAtom(1)});
  if (kit::typeIs(&frame, end, ids::kString_typeNumber) ||
      !korvex::aotStrictEquals(nullptr, second, text(&frame, ids::kString_relative))) {
    c = kit::number(end) - start;
  } else {
    Atom sign = kit::call(&frame, end, ids::kName_charAt, {korvex::intToAtom(0)});
    korvex::String* signed1 =
        korvex::aotConcatStrings(&frame, korvex::aotToString(&frame, sign),
                                 korvex::aotToString(&frame, text(&frame, ids::kString_one)));
    c = double(korvex::aotToInt32(nullptr, signed1->toAtom())) *
        kit::number(kit::call(&frame, end, ids::kName_substr, {korvex::intToAtom(2)}));
  }
  if (c == 0 || std::isnan(c)) return nullptr;
  Anim p(&frame, self);
  Atom name = propName ? propName->toAtom() : kNull;
  Atom n = overwriteProp && kit::truthy(overwriteProp->toAtom()) ? overwriteProp->toAtom() : name;
  Atom pt = kit::construct(&frame, kit::blockClass(&frame, ids::kClass_PropTween)->toAtom(),
                           {target, name, num(&frame, start), num(&frame, c), n, korvex::kFalseAtom,
                            p.ref(ids::kSlot_TweenPlugin_protected__firstPT), korvex::intToAtom(0)});
  p.setRef(ids::kSlot_TweenPlugin_protected__firstPT, pt);
  Anim r = propRecord(&frame, pt);
  r.setFlag(ids::kSlot_PropTween_r, rounding);
  return r.object();
}

void TweenPlugin_setRatio(ScriptObject* self, double v, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  setRecords(&frame, self, v);
}

void TweenPlugin__roundProps(ScriptObject* self, Atom lookup, bool value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim p(&frame, self);
  Atom propName = p.ref(ids::kSlot_TweenPlugin__propName);
  for (Atom pt = p.ref(ids::kSlot_TweenPlugin_protected__firstPT); !korvex::isNullOrUndefined(pt);) {
    Anim r = propRecord(&frame, pt);
    Atom n = r.ref(ids::kSlot_PropTween_n);
    bool hit = kit::hasKey(&frame, lookup, propName);
    if (!hit && !korvex::isNullOrUndefined(n)) {
      korvex::String* separator =
          korvex::aotConcatStrings(&frame, korvex::aotToString(&frame, propName),
                                   korvex::aotToString(&frame, text(&frame, ids::kString_underscore)));
      Atom parts = kit::call(&frame, n, ids::kName_split, {separator->toAtom()});
      hit = kit::hasKey(&frame, lookup,
                        kit::call(&frame, parts, ids::kName_join, {text(&frame, ids::kString_empty)}));
    }
    if (hit) r.setFlag(ids::kSlot_PropTween_r, value);
    pt = r.ref(ids::kSlot_PropTween__next);
  }
}

bool TweenPlugin__kill(ScriptObject* self, Atom lookup, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim p(&frame, self);
  if (kit::hasKey(&frame, lookup, p.ref(ids::kSlot_TweenPlugin__propName))) {
    p.setRef(ids::kSlot_TweenPlugin__overwriteProps, korvex::aotNewArray(&frame, 0, nullptr)->toAtom());
  } else {
    Atom names = p.ref(ids::kSlot_TweenPlugin__overwriteProps);
    for (uint32_t i = kit::lengthOf(&frame, names); i-- > 0;)
      if (kit::hasKey(&frame, lookup, kit::at(&frame, names, i)))
        kit::call(&frame, names, ids::kName_splice, {korvex::intToAtom(int32_t(i)), korvex::intToAtom(1)});
  }
  for (Atom pt = p.ref(ids::kSlot_TweenPlugin_protected__firstPT); !korvex::isNullOrUndefined(pt);) {
    Anim r = propRecord(&frame, pt);
    Atom next = r.ref(ids::kSlot_PropTween__next);
    if (kit::hasKey(&frame, lookup, r.ref(ids::kSlot_PropTween_n))) {
      Atom prev = r.ref(ids::kSlot_PropTween__prev);
      if (!korvex::isNullOrUndefined(next)) propRecord(&frame, next).setRef(ids::kSlot_PropTween__prev, prev);
      if (!korvex::isNullOrUndefined(prev)) {
        propRecord(&frame, prev).setRef(ids::kSlot_PropTween__next, next);
        r.setRef(ids::kSlot_PropTween__prev, kNull);
      } else if (p.ref(ids::kSlot_TweenPlugin_protected__firstPT) == pt) {
        p.setRef(ids::kSlot_TweenPlugin_protected__firstPT, next);
      }
    }
    pt = next;
  }
  return false;
}

bool TweenPlugin_static_activate(korvex::ClassClosure* self, korvex::ArrayObject* plugins, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::ClassClosure* mirlet = kit::blockClass(&frame, ids::kClass_Mirlet);
  mirlet->coerceAndSetSlot(
      ids::kSlot_Mirlet_static__onPluginEvent,
      kit::get(&frame, self->toAtom(), ids::kName_TweenPlugin_static_private__onTweenEvent));
  Atom list = plugins ? plugins->toAtom() : kNull;
  if (!plugins) korvex::aotThrowNullReceiver(env, list);
  Atom api = self->getSlotAtom(ids::kSlot_TweenPlugin_static_API);
  Atom registry = mirlet->getSlotAtom(ids::kSlot_Mirlet_static__plugins);
  for (uint32_t i = kit::lengthOf(&frame, list); i-- > 0;) {
    Atom cls = kit::at(&frame, list, i);
    if (!korvex::aotEquals(&frame, kit::get(&frame, cls, ids::kName_TweenPlugin_static_API), api)) continue;
    Atom instance = kit::construct(&frame, cls, {});
    kit::setKey(&frame, registry, kit::get(&frame, instance, ids::kName_TweenPlugin__propName), cls);
  }
  return true;
}

bool TweenPlugin_static_private__onTweenEvent(korvex::ClassClosure*, korvex::String* type,
                                              ScriptObject* tween, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim tw = asInstance(&frame, tween ? tween->toAtom() : kNull, ids::kClass_Mirlet);
  Atom typeAtom = type ? type->toAtom() : kNull;
  if (type && korvex::aotStrictEquals(nullptr, typeAtom, text(&frame, ids::kString_onInitAllProps))) {
    // Ordered by priority, highest first; equal priorities come out in reverse of their former order.
    Atom head = kNull;
    for (Atom pt = tw.ref(ids::kSlot_Mirlet__firstPT); !korvex::isNullOrUndefined(pt);) {
      Anim r = propRecord(&frame, pt);
      Atom following = r.ref(ids::kSlot_PropTween__next);
      double pr = r.num(ids::kSlot_PropTween_pr);
      Atom at = head, last = kNull;
      while (!korvex::isNullOrUndefined(at) && propRecord(&frame, at).num(ids::kSlot_PropTween_pr) > pr) {
        last = at;
        at = propRecord(&frame, at).ref(ids::kSlot_PropTween__next);
      }
      r.setRef(ids::kSlot_PropTween__prev, last);
      r.setRef(ids::kSlot_PropTween__next, at);
      if (!korvex::isNullOrUndefined(at)) propRecord(&frame, at).setRef(ids::kSlot_PropTween__prev, pt);
      if (!korvex::isNullOrUndefined(last))
        propRecord(&frame, last).setRef(ids::kSlot_PropTween__next, pt);
      else
        head = pt;
      pt = following;
    }
    tw.setRef(ids::kSlot_Mirlet__firstPT, head);
  }
  bool changed = false;
  for (Atom pt = tw.ref(ids::kSlot_Mirlet__firstPT); !korvex::isNullOrUndefined(pt);) {
    Anim r = propRecord(&frame, pt);
    Atom plugin = r.ref(ids::kSlot_PropTween_t);
    if (r.flag(ids::kSlot_PropTween_pg) && kit::hasKey(&frame, plugin, typeAtom)) {
      Atom fn = kit::getKey(&frame, plugin, typeAtom);
      Atom argv[] = {plugin};
      if (kit::truthy(korvex::aotCallValue(&frame, fn, 1, argv))) changed = true;
    }
    pt = r.ref(ids::kSlot_PropTween__next);
  }
  return changed;
}

// ---- volume

void VolumePlugin_construct(ScriptObject* self, MethodEnv* env) {
  constructPlugin(self, ids::kString_volumeText, env);
}

bool VolumePlugin__onInitTween(ScriptObject* self, Atom target, Atom value, ScriptObject*, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (isNaNValue(value)) return false;
  if (kit::truthy(
          kit::call(&frame, target, ids::kName_hasOwnProperty, {text(&frame, ids::kString_volumeText)})))
    return false;
  if (!kit::truthy(kit::call(&frame, target, ids::kName_hasOwnProperty,
                             {text(&frame, ids::kString_soundTransformText)})))
    return false;
  Anim p(&frame, self);
  p.setRef(ids::kSlot_VolumePlugin_protected__target, target);
  Atom st = kit::get(&frame, target, ids::kName_soundTransform);
  p.setRef(ids::kSlot_VolumePlugin_protected__st, st);
  addTween(&frame, self->toAtom(), st, ids::kString_volumeText,
           kit::number(kit::get(&frame, st, ids::kName_volume)), value, ids::kString_volumeText, false);
  return true;
}

void VolumePlugin_setRatio(ScriptObject* self, double v, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  setRecords(&frame, self, v);
  Anim p(&frame, self);
  kit::set(&frame, p.ref(ids::kSlot_VolumePlugin_protected__target), ids::kName_soundTransform,
           p.ref(ids::kSlot_VolumePlugin_protected__st));
}

// ---- frame

void FramePlugin_construct(ScriptObject* self, MethodEnv* env) {
  constructPlugin(self, ids::kString_frameProps, env);
}

bool FramePlugin__onInitTween(ScriptObject* self, Atom target, Atom value, ScriptObject*, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!korvex::aotIsType(&frame, target, kit::global(&frame, ids::kName_vexil_display_MovieClip)) ||
      isNaNValue(value))
    return false;
  Anim p(&frame, self);
  p.setRef(ids::kSlot_FramePlugin_protected__target, target);
  p.setRef(ids::kSlot_FramePlugin_frame,
           korvex::intToAtom(kit::toInt(kit::number(kit::get(&frame, target, ids::kName_currentFrame)))));
  addTween(&frame, self->toAtom(), self->toAtom(), ids::kString_frameText,
           p.num(ids::kSlot_FramePlugin_frame), value, ids::kString_frameText, true);
  return true;
}

void FramePlugin_setRatio(ScriptObject* self, double v, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  setRecords(&frame, self, v);
  Anim p(&frame, self);
  Atom target = p.ref(ids::kSlot_FramePlugin_protected__target);
  Atom f = p.ref(ids::kSlot_FramePlugin_frame);
  if (kit::number(f) != kit::number(kit::get(&frame, target, ids::kName_currentFrame)))
    kit::call(&frame, target, ids::kName_gotoAndStop, {f});
}

// ---- tint

void TintPlugin_construct(ScriptObject* self, MethodEnv* env) {
  constructPlugin(self, ids::kString_tintProps, env);
}

void TintPlugin_classInit(korvex::ClassClosure* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const uint32_t names[] = {ids::kString_redMultiplier,  ids::kString_greenMultiplier,
                            ids::kString_blueMultiplier, ids::kString_alphaMultiplierText,
                            ids::kString_redOffset,      ids::kString_greenOffset,
                            ids::kString_blueOffset,     ids::kString_alphaOffsetText};
  Atom values[8];
  for (int i = 0; i < 8; i++) values[i] = text(&frame, names[i]);
  self->coerceAndSetSlot(ids::kSlot_TintPlugin_static_protected__props,
                         korvex::aotNewArray(&frame, 8, values)->toAtom());
}

bool TintPlugin__onInitTween(ScriptObject* self, Atom target, Atom value, ScriptObject* tween,
                             MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!korvex::aotIsType(&frame, target, kit::global(&frame, ids::kName_vexil_display_DisplayObject)))
    return false;
  Atom one = korvex::intToAtom(1), zero = korvex::intToAtom(0);
  Atom end = kit::construct(&frame, kit::global(&frame, ids::kName_vexil_geom_ColorTransform),
                            {one, one, one, one, zero, zero, zero, zero});
  Atom vars = asAnim(&frame, tween ? tween->toAtom() : kNull).ref(ids::kSlot_Animation_vars);
  if (!korvex::isNullOrUndefined(value) &&
      !korvex::aotEquals(&frame, kit::get(&frame, vars, ids::kName_removeTint), korvex::kTrueAtom))
    kit::set(&frame, end, ids::kName_color,
             korvex::aotUintToAtom(&frame, korvex::aotToUint32(nullptr, value)));
  Anim p(&frame, self);
  Atom transform = kit::get(&frame, target, ids::kName_transform);
  p.setRef(ids::kSlot_TintPlugin_protected__transform, transform);
  Atom ct = kit::get(&frame, transform, ids::kName_colorTransform);
  kit::set(&frame, end, ids::kName_alphaMultiplier, kit::get(&frame, ct, ids::kName_alphaMultiplier));
  kit::set(&frame, end, ids::kName_alphaOffset, kit::get(&frame, ct, ids::kName_alphaOffset));
  callVirtual(&frame, ids::kDisp_TintPlugin__init, self->toAtom(), {ct, end});
  return true;
}

void TintPlugin__init(ScriptObject* self, korvex::ColorTransformObject* start,
                      korvex::ColorTransformObject* end, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  // The transforms are script objects of the platform library; only their properties are read here.
  Atom s = start ? reinterpret_cast<ScriptObject*>(start)->toAtom() : kNull;
  Atom e = end ? reinterpret_cast<ScriptObject*>(end)->toAtom() : kNull;
  Atom props = kit::blockClass(&frame, ids::kClass_TintPlugin)
                   ->getSlotAtom(ids::kSlot_TintPlugin_static_protected__props);
  for (uint32_t i = kit::lengthOf(&frame, props); i-- > 0;) {
    Atom name = kit::at(&frame, props, i);
    Atom from = kit::getKey(&frame, s, name), to = kit::getKey(&frame, e, name);
    if (!korvex::aotEquals(&frame, from, to))
      callVirtual(&frame, ids::kDisp_TweenPlugin_protected__addTween, self->toAtom(),
                  {s, name, num(&frame, kit::number(from)), to, text(&frame, ids::kString_tintText),
                   korvex::kFalseAtom});
  }
}

void TintPlugin_setRatio(ScriptObject* self, double v, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Anim p(&frame, self);
  Atom transform = p.ref(ids::kSlot_TintPlugin_protected__transform);
  Atom ct = kit::get(&frame, transform, ids::kName_colorTransform);
  for (Atom pt = p.ref(ids::kSlot_TweenPlugin_protected__firstPT); !korvex::isNullOrUndefined(pt);) {
    Anim r = propRecord(&frame, pt);
    kit::setKey(&frame, ct, r.ref(ids::kSlot_PropTween_p),
                num(&frame, r.num(ids::kSlot_PropTween_c) * v + r.num(ids::kSlot_PropTween_s)));
    pt = r.ref(ids::kSlot_PropTween__next);
  }
  kit::set(&frame, transform, ids::kName_colorTransform, ct);
}

}  // namespace compiled

}  // namespace game_block
