// The operators compiled code does not inline: "+" on untyped values, the equalities, the comparison
// behind <=, string equality and concatenation, typeof, is/as/instanceof and the floating modulo.
#include <cmath>

#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/exec/aot_internal.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/vm_string.h"

namespace korvex {

using aot_detail::envOf;
using aot_detail::objectOf;
using aot_detail::stringOf;

namespace {

constexpr int32_t kXMLListClassIndex = 38;

double numberValue(Atom a) {
  return isInteger(a) ? static_cast<double>(atomInteger(a)) : atomDouble(a);
}

bool hasBuiltinType(Atom a, uint8_t type) {
  return isObject(a) && objectOf(a)->traits()->builtinType() == type;
}

bool isXmlValue(Atom a) {
  return hasBuiltinType(a, kBuiltinXML) || hasBuiltinType(a, kBuiltinXMLList);
}

Atom concatenation(AvmCore* core, Atom l, Atom r) {
  return core->concatStrings(core->atomToString(l), core->atomToString(r))->toAtom();
}

// A new XMLList of the two values; writing at the list's length appends.
Atom xmlListOf(Atom l, Atom r) {
  Toplevel* toplevel = objectOf(l)->toplevel();
  ClassClosure* listClass = toplevel->builtinClass(kXMLListClassIndex);
  if (!listClass) toplevel->throwVerifyError(1107);
  ScriptObject* list = listClass->newInstance();
  list->setUintProperty(0, l);
  list->setUintProperty(1, r);
  return list->toAtom();
}

}  // namespace

Atom aotAdd(AvmCore* core, Atom l, Atom r) {
  // Two numbers add as doubles, so int + int past the int32 range stays exact.
  if (isNumber(l) && isNumber(r)) return core->doubleToAtom(numberValue(l) + numberValue(r));
  if (isString(l) && isString(r)) return core->concatStrings(stringOf(l), stringOf(r))->toAtom();
  // A string on the left, or a Date anywhere, concatenates with the string conversion (toString first).
  if (isString(l) || hasBuiltinType(l, kBuiltinDate) || hasBuiltinType(r, kBuiltinDate))
    return concatenation(core, l, r);
  if (isXmlValue(l) && isXmlValue(r)) return xmlListOf(l, r);
  l = AvmCore::toPrimitive(l);
  r = AvmCore::toPrimitive(r);
  if (!isString(l) && !isString(r)) return core->doubleToAtom(AvmCore::toNumber(l) + AvmCore::toNumber(r));
  return concatenation(core, l, r);
}

bool aotEquals(MethodFrame* frame, Atom a, Atom b) {
  return frame->core()->equals(a, b) == kTrueAtom;
}

bool aotStrictEquals(const void*, Atom a, Atom b) {
  return AvmCore::stricteq(a, b) == kTrueAtom;
}

bool aotLessEquals(const void*, Atom a, Atom b) {
  // a <= b is !(b < a), except that a comparison with NaN (undefined) is false both ways.
  return AvmCore::compare(b, a) == kFalseAtom;
}

bool aotStringEquals(const void*, String* a, String* b) {
  return a == b || (a && b && a->equals(b));
}

String* aotConcatStrings(MethodFrame* frame, String* a, String* b) {
  if (a && b && a->length() == 0) return b;
  return frame->core()->concatStrings(a, b);
}

String* aotTypeof(MethodFrame* frame, Atom a) {
  AvmCore* core = frame->core();
  if (isXmlValue(a)) return core->constant(ConstantString::xml);
  return core->typeOf(a);
}

bool aotIsType(MethodFrame* frame, Atom value, Atom classAtom) {
  Traits* type = envOf(frame)->toplevel()->classInstanceTraits(classAtom);
  return AvmCore::istype(value, type);
}

Atom aotAsType(MethodFrame* frame, Atom value, Atom classAtom) {
  return aotIsType(frame, value, classAtom) ? value : kNullObjectAtom;
}

bool aotInstanceOf(MethodFrame* frame, Atom value, Atom classAtom) {
  return envOf(frame)->toplevel()->instanceOf(value, classAtom) == kTrueAtom;
}

double aotModulo(double a, double b) {
  return std::fmod(a, b);
}

}  // namespace korvex
