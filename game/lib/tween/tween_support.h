// What the compiled members of the tween engine share: typed access to an Animation's (and a tween's)
// slots by their indices, the coercion of a value to an Animation before any slot of it is touched, and
// the calls through the method table that the timing core and the tween make of each other.
#pragma once

#include <cstdint>

#include "game/kit/kit.h"
#include "vm/core/atom.h"
#include "vm/core/script_object.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"

namespace korvex {
class ClassClosure;
}  // namespace korvex

namespace game_block::tween {

using korvex::Atom;
using korvex::MethodFrame;
using korvex::ScriptObject;

constexpr Atom kNull = korvex::kNullObjectAtom;

// Typed access to an object's slots (an Animation's indices hold in its subclasses).
class Anim {
 public:
  Anim(MethodFrame* frame, ScriptObject* o) : frame_(frame), o_(o) {}
  ScriptObject* object() const { return o_; }
  Atom atom() const { return o_->toAtom(); }
  double num(uint32_t slot) const { return korvex::aotToNumber(nullptr, o_->getSlotAtom(slot)); }
  bool flag(uint32_t slot) const { return korvex::aotToBoolean(nullptr, o_->getSlotAtom(slot)); }
  Atom ref(uint32_t slot) const { return o_->getSlotAtom(slot); }
  void setNum(uint32_t slot, double d) { o_->coerceAndSetSlot(slot, game::kit::numberAtom(frame_, d)); }
  void setFlag(uint32_t slot, bool b) { o_->coerceAndSetSlot(slot, korvex::booleanAtom(b)); }
  void setRef(uint32_t slot, Atom a) { o_->coerceAndSetSlot(slot, a); }

 private:
  MethodFrame* frame_;
  ScriptObject* o_;
};

korvex::ClassClosure* animationClass(MethodFrame* frame);

// The object of a value of the block's class classIndex: null or undefined is TypeError 1009/1010 (a
// member read of it), a value of another type TypeError 1034 (the coercion of a typed parameter).
Anim asInstance(MethodFrame* frame, Atom value, int32_t classIndex);
// The Animation a value holds, as asInstance.
Anim asAnim(MethodFrame* frame, Atom value);

Atom num(MethodFrame* frame, double d);
double virtualNumber(MethodFrame* frame, uint32_t disp, Atom receiver);
double rawTimeOf(MethodFrame* frame, Atom timeline);
bool smooths(MethodFrame* frame, Atom timeline);
// 0 < total time < total duration: the span in which an animation renders every frame.
bool inProgress(const Anim& a);
Atom uncache(MethodFrame* frame, Atom self, bool includeSelf);
// getTimer() / 1000.
double timerSeconds(MethodFrame* frame);

}  // namespace game_block::tween
