// The compiled members of the eases: Ease's power family and function eases, and the linear and
// exponential eases with the holder of the exponential ones. Every power goes through the script's own
// Math.pow, so the ratios are the script's doubles to the bit.
#include "game/kit/kit.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "scripts/core/object_compiled.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_object.h"
#include "vm/lib/function_object.h"
#include "vm/lib/math_pow.h"

namespace game_block {

namespace ids = game_block_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace {

Atom easeClassParams(MethodFrame* frame) {
  return game::kit::blockClass(frame, ids::kClass_Ease)
      ->getSlotAtom(ids::kSlot_Ease_static_protected__baseParams);
}

// A new instance of a class of the block, constructed without arguments.
Atom newInstance(MethodFrame* frame, int32_t classIndex) {
  return game::kit::construct(frame, game::kit::blockClass(frame, classIndex)->toAtom(), {});
}

}  // namespace

namespace compiled {

void Ease_construct(korvex::ScriptObject* self, korvex::FunctionObject* func,
                    korvex::ArrayObject* extraParams, double type, double power, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  Atom funcAtom = func ? func->toAtom() : korvex::kNullObjectAtom;
  self->coerceAndSetSlot(ids::kSlot_Ease_protected__func, funcAtom);
  Atom base = easeClassParams(&frame);
  Atom params = base;
  if (extraParams) {
    Atom extra = extraParams->toAtom();
    params = game::kit::call(&frame, base, ids::kName_concat, {extra});
  }
  self->coerceAndSetSlot(ids::kSlot_Ease_protected__params, params);
  self->coerceAndSetSlot(ids::kSlot_Ease__type, korvex::intToAtom(game::kit::toInt(type)));
  self->coerceAndSetSlot(ids::kSlot_Ease__power, korvex::intToAtom(game::kit::toInt(power)));
}

void Ease_classInit(korvex::ClassClosure* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom values[] = {korvex::intToAtom(0), korvex::intToAtom(0), korvex::intToAtom(1), korvex::intToAtom(1)};
  korvex::ArrayObject* base = korvex::aotNewArray(&frame, 4, values);
  self->coerceAndSetSlot(ids::kSlot_Ease_static_protected__baseParams, base->toAtom());
}

double Ease_getRatio(korvex::ScriptObject* self, double p, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom func = self->getSlotAtom(ids::kSlot_Ease_protected__func);
  if (!korvex::isNullOrUndefined(func)) {
    Atom params = self->getSlotAtom(ids::kSlot_Ease_protected__params);
    korvex::aotSetUintIndex(&frame, 0, params, game::kit::numberAtom(&frame, p));
    return game::kit::number(game::kit::applyNull(&frame, func, params));
  }
  int32_t type = korvex::aotAtomToInt(nullptr, self->getSlotAtom(ids::kSlot_Ease__type));
  int32_t power = korvex::aotAtomToInt(nullptr, self->getSlotAtom(ids::kSlot_Ease__power));
  double r = type == 1 ? 1 - p : type == 2 ? p : p < 0.5 ? 2 * p : 2 * (1 - p);
  switch (power) {
    case 1:
      r = r * r;
      break;
    case 2:
      r = r * r * r;
      break;
    case 3:
      r = r * r * r * r;
      break;
    case 4:
      r = r * r * r * r * r;
      break;
    default:
      break;
  }
  if (type == 1) return 1 - r;
  if (type == 2) return r;
  return p < 0.5 ? r * 0.5 : 1 - r * 0.5;
}

void Linear_construct(korvex::ScriptObject* self, MethodEnv* env) {
  Ease_construct(self, nullptr, nullptr, 1, 0, env);
}

void Linear_classInit(korvex::ClassClosure* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom one = game::kit::construct(&frame, self->toAtom(), {});
  for (uint32_t slot :
       {ids::kSlot_Linear_static_easeNone, ids::kSlot_Linear_static_ease, ids::kSlot_Linear_static_easeIn,
        ids::kSlot_Linear_static_easeOut, ids::kSlot_Linear_static_easeInOut})
    self->coerceAndSetSlot(slot, one);
}

void ExpoIn_construct(korvex::ScriptObject* self, MethodEnv* env) {
  Ease_construct(self, nullptr, nullptr, 0, 0, env);
}

void ExpoIn_classInit(korvex::ClassClosure* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_ExpoIn_static_ease, game::kit::construct(&frame, self->toAtom(), {}));
}

double ExpoIn_getRatio(korvex::ScriptObject*, double p, MethodEnv*) {
  return korvex::mathPow(2, 10 * (p - 1)) - 0.001;
}

void ExpoOut_construct(korvex::ScriptObject* self, MethodEnv* env) {
  Ease_construct(self, nullptr, nullptr, 0, 0, env);
}

void ExpoOut_classInit(korvex::ClassClosure* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_ExpoOut_static_ease, game::kit::construct(&frame, self->toAtom(), {}));
}

double ExpoOut_getRatio(korvex::ScriptObject*, double p, MethodEnv*) {
  return 1 - korvex::mathPow(2, -10 * p);
}

void ExpoInOut_construct(korvex::ScriptObject* self, MethodEnv* env) {
  Ease_construct(self, nullptr, nullptr, 0, 0, env);
}

void ExpoInOut_classInit(korvex::ClassClosure* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_ExpoInOut_static_ease, game::kit::construct(&frame, self->toAtom(), {}));
}

double ExpoInOut_getRatio(korvex::ScriptObject*, double p, MethodEnv*) {
  double q = p * 2;
  if (q < 1) return 0.5 * korvex::mathPow(2, 10 * (q - 1));
  return 0.5 * (2 - korvex::mathPow(2, -10 * (q - 1)));
}

void Expo_classInit(korvex::ClassClosure* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_Expo_static_easeOut, newInstance(&frame, ids::kClass_ExpoOut));
  self->coerceAndSetSlot(ids::kSlot_Expo_static_easeIn, newInstance(&frame, ids::kClass_ExpoIn));
  self->coerceAndSetSlot(ids::kSlot_Expo_static_easeInOut, newInstance(&frame, ids::kClass_ExpoInOut));
}

}  // namespace compiled

}  // namespace game_block
