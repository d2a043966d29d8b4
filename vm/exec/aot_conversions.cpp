// The value conversions compiled code calls: atom to native forms and back, ToString and its coercing
// forms, type checks that only pass or throw, and the element-text escaping of XML literals. The
// number-only conversions are fast for the atoms compiled code proves; any other atom takes the general
// conversion, so a wrong proof gives the language's answer instead of reading a pointer as a number.
#include <cmath>

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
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

namespace {

// Truncation toward zero saturated to 0 .. 2^32 - 1, NaN 0 (a plain cast of such values is undefined).
uint32_t saturateToUint32(double d) {
  if (!(d > 0)) return 0;
  if (d >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(d);
}

int32_t saturateIntegerToInt32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

bool isXmlObject(Atom a) {
  if (!isObject(a)) return false;
  uint8_t type = objectOf(a)->traits()->builtinType();
  return type == kBuiltinXML || type == kBuiltinXMLList;
}

}  // namespace

Atom aotToPrimitive(const void*, Atom a) {
  return AvmCore::toPrimitive(a);
}

double aotToNumber(const void*, Atom a) {
  return AvmCore::toNumber(a);
}

int32_t aotToInt32(const void*, Atom a) {
  return AvmCore::toInt32(a);
}

uint32_t aotToUint32(const void*, Atom a) {
  return AvmCore::toUint32(a);
}

bool aotToBoolean(const void*, Atom a) {
  return AvmCore::toBoolean(a);
}

bool aotNumberToBoolean(double d) {
  return !(d == 0 || std::isnan(d));
}

int32_t aotDoubleToInt32(const void*, double d) {
  return doubleToInt32(d);
}

uint32_t aotDoubleToUint32(double d) {
  return saturateToUint32(d);
}

Atom aotDoubleToAtom(AvmCore* core, double d) {
  return core->doubleToAtom(d);
}

Atom aotUintToAtom(MethodFrame*, uint32_t v) {
  return uintToAtom(v);
}

int32_t aotAtomToInt(const void*, Atom a) {
  if (isNull(a)) return 0;
  if (isInteger(a)) return saturateIntegerToInt32(atomInteger(a));
  if (isDouble(a)) return saturatingTruncate(atomDouble(a));
  return AvmCore::toInt32(a);
}

uint32_t aotAtomToUint(const void*, Atom a) {
  if (isInteger(a)) return static_cast<uint32_t>(atomInteger(a));
  if (isDouble(a)) return saturateToUint32(atomDouble(a));
  return AvmCore::toUint32(a);
}

double aotAtomToDouble(const void*, Atom a) {
  if (isInteger(a)) return static_cast<double>(atomInteger(a));
  if (isDouble(a)) return atomDouble(a);
  return AvmCore::toNumber(a);
}

void* aotAtomToPointer(MethodFrame*, Atom a) {
  return reinterpret_cast<void*>(atomPointer(a));
}

void* aotAtomToPointer(AvmCore*, Atom a) {
  return reinterpret_cast<void*>(atomPointer(a));
}

bool aotIsTrue(const void*, Atom a) {
  return a == kTrueAtom;
}

String* aotToString(MethodFrame* frame, Atom a) {
  return frame->core()->atomToString(a);
}

String* aotCoerceToString(MethodFrame* frame, Atom a) {
  return isNullOrUndefined(a) ? nullptr : frame->core()->atomToString(a);
}

Atom aotCoerceToObject(const void*, Atom a) {
  return a == kUndefinedAtom ? kNullObjectAtom : a;
}

namespace {

[[noreturn]] void coercionFailed(Toplevel* toplevel, Atom a, Traits* type) {
  AvmCore* core = toplevel->core();
  // An object is named by its type: converting it would run script code on the error path.
  String* valueText = isObject(a) ? objectOf(a)->traits()->formattedName() : core->atomToString(a);
  toplevel->throwTypeError(kCheckTypeFailedError, valueText, Traits::formatName(core, type));
}

}  // namespace

void aotCoerceToType(MethodEnv* env, Atom a, Traits* type) {
  // Values of the type's own kind pass too (a string checked against String), not only objects.
  if (isNullOrUndefined(a) || AvmCore::istype(a, type)) return;
  coercionFailed(env->toplevel(), a, type);
}

Namespace* aotCoerceToNamespace(MethodFrame* frame, Atom a) {
  if (isNullOrUndefined(a) || isNamespace(a)) return aot_detail::namespaceOf(a);
  MethodEnv* env = envOf(frame);
  coercionFailed(env->toplevel(), a, env->core()->builtinTraits(kBuiltinNamespace));
}

String* aotEscapeXmlElement(MethodFrame* frame, Atom a) {
  AvmCore* core = frame->core();
  if (isNullOrUndefined(a) || isNumber(a) || isBoolean(a)) return core->atomToString(a);
  if (isXmlObject(a)) return core->toXMLString(a);
  return core->escapeElementValue(core->atomToString(a), true);
}

}  // namespace korvex
