// Indexed element access from compiled code: the general forms on any atom and the forms on an object
// the compiler proved non-null. Negative int indexes and doubles that are not exact uint32 values
// address the dynamic property named by their interned decimal text, so index -1 and the name "-1" are
// the same property.
#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_internal.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/vm_string.h"

namespace korvex {

using aot_detail::envOf;
using aot_detail::objectOf;

namespace {

// Callers exclude the null object before the general reads; a caller that did not still gets the
// language's error rather than a read through address 0.
MethodEnv* checkedReceiver(MethodFrame* frame, Atom obj) {
  MethodEnv* env = envOf(frame);
  if (isNullOrUndefined(obj)) nullReceiverError(env, obj);
  return env;
}

ScriptObject* checkedObject(MethodFrame* frame, ScriptObject* obj) {
  if (!obj) aotThrowNullReference(envOf(frame));
  return obj;
}

// The index as a uint32 when the double is exactly one (-0 is index 0).
bool exactUintIndex(double d, uint32_t* out) {
  if (!(d >= 0 && d <= 4294967295.0)) return false;
  uint32_t i = static_cast<uint32_t>(d);
  if (static_cast<double>(i) != d) return false;
  *out = i;
  return true;
}

Atom intName(ScriptObject* obj, int32_t index) {
  return obj->core()->internInt(index)->toAtom();
}

Atom doubleName(ScriptObject* obj, double index) {
  return obj->core()->internDouble(index)->toAtom();
}

}  // namespace

Atom aotGetUintIndex(MethodFrame* frame, uint32_t index, Atom obj) {
  return getByUintIndex(checkedReceiver(frame, obj), obj, index);
}

Atom aotGetIntIndex(MethodFrame* frame, int32_t index, Atom obj) {
  return getByIndex(checkedReceiver(frame, obj), obj, index);
}

void aotSetUintIndex(MethodFrame* frame, uint32_t index, Atom obj, Atom value) {
  setByUintIndex(checkedReceiver(frame, obj), obj, index, value);
}

void aotSetIntIndex(MethodFrame* frame, int32_t index, Atom obj, Atom value) {
  setByIndex(checkedReceiver(frame, obj), obj, index, value);
}

Atom aotGetUintIndexObject(MethodFrame* frame, uint32_t index, ScriptObject* obj) {
  return checkedObject(frame, obj)->getUintProperty(index);
}

Atom aotGetIntIndexObject(MethodFrame* frame, int32_t index, ScriptObject* obj) {
  checkedObject(frame, obj);
  if (index >= 0) return obj->getUintProperty(static_cast<uint32_t>(index));
  return obj->getAtomProperty(intName(obj, index));
}

Atom aotGetDoubleIndexObject(MethodFrame* frame, ScriptObject* obj, double index) {
  checkedObject(frame, obj);
  uint32_t i;
  if (exactUintIndex(index, &i)) return obj->getUintProperty(i);
  return obj->getAtomProperty(doubleName(obj, index));
}

void aotSetUintIndexObject(MethodFrame* frame, uint32_t index, ScriptObject* obj, Atom value) {
  checkedObject(frame, obj)->setUintProperty(index, value);
}

void aotSetIntIndexObject(MethodFrame* frame, int32_t index, ScriptObject* obj, Atom value) {
  checkedObject(frame, obj);
  if (index >= 0) return obj->setUintProperty(static_cast<uint32_t>(index), value);
  obj->setAtomProperty(intName(obj, index), value);
}

void aotSetDoubleIndexObject(MethodFrame* frame, ScriptObject* obj, Atom value, double index) {
  checkedObject(frame, obj);
  uint32_t i;
  if (exactUintIndex(index, &i)) return obj->setUintProperty(i, value);
  obj->setAtomProperty(doubleName(obj, index), value);
}

}  // namespace korvex
