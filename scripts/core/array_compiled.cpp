// The compiled methods of the script class Array: the constructor, the private length helper and join,
// and the AS3 methods that pass their receiver to the private statics' generic operations. Each links a
// method frame while it runs and reaches the VM through the compiled-code support interface and the Array
// class object's operations.
#include <cmath>

#include "scripts/core/array_compiled.h"
#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/uri_coding.h"

namespace scripts_core {

using korvex::ArrayClass;
using korvex::ArrayObject;
using korvex::AvmCore;
using korvex::FunctionObject;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::ScriptObject;

namespace array_support {

ArrayClass* arrayClass(MethodEnv* env) {
  return ArrayClass::of(env->toplevel());
}

ScriptObject* callable(FunctionObject* callback) {
  return reinterpret_cast<ScriptObject*>(callback);
}

ArrayObject* asArray(Atom o) {
  return korvex::isObject(o) ? reinterpret_cast<ScriptObject*>(korvex::atomPointer(o))->asArray() : nullptr;
}

// Arrays answer from their field unless a subclass may have its own length.
uint32_t lengthOf(MethodFrame* frame, Atom o) {
  if (ArrayObject* a = asArray(o)) return a->getLengthProperty();
  AvmCore* core = frame->core();
  korvex::Multiname length(core->findPublicNamespace(), core->constant(korvex::ConstantString::length));
  return korvex::aotToUint32(nullptr, korvex::aotGetProperty(frame, &length, o));
}

korvex::String* join(MethodFrame* frame, Atom o, Atom sep) {
  AvmCore* core = frame->core();
  korvex::String* separator =
      sep == korvex::kUndefinedAtom ? core->internConstantString(",") : korvex::aotToString(frame, sep);
  if (korvex::isNullOrUndefined(o)) korvex::aotThrowNullReceiver(frame->env(), o);
  uint32_t n = lengthOf(frame, o);
  korvex::String* result = core->constant(korvex::ConstantString::empty);
  for (uint32_t i = 0; i < n; i++) {
    Atom element = korvex::aotGetUintIndex(frame, i, o);
    if (!korvex::isNullOrUndefined(element))
      result = korvex::String::append(result, korvex::aotToString(frame, element));
    if (i + 1 < n) result = korvex::String::append(result, separator);
  }
  return result;
}

ArrayObject* restArray(MethodEnv* env, const Atom* args, uint32_t count) {
  return arrayClass(env)->newArrayFromValues(args, count);
}

ArrayObject* concat(MethodEnv* env, Atom o, const Atom* args, uint32_t count) {
  return arrayClass(env)->genericConcat(o, restArray(env, args, count));
}

ArrayObject* slice(MethodEnv* env, Atom o, Atom start, Atom end) {
  return arrayClass(env)->genericSlice(o, korvex::aotToNumber(nullptr, start),
                                       korvex::aotToNumber(nullptr, end));
}

Atom splice(MethodEnv* env, Atom o, const Atom* args, uint32_t count) {
  if (count == 0) return korvex::kUndefinedAtom;
  ArrayObject* r = arrayClass(env)->genericSplice(o, restArray(env, args, count));
  return r ? r->toAtom() : korvex::kNullObjectAtom;
}

}  // namespace array_support

using namespace array_support;

namespace {

constexpr int32_t kArrayIndexNotIntegerError = 1005;
constexpr int32_t kInvalidArrayLengthError = 2108;
constexpr int32_t kArrayLengthBug = 661330;

}  // namespace

namespace compiled {

void Array_construct(ArrayObject* self, Atom* args, uint32_t argsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (argsCount == 1 && korvex::isNumber(args[0])) {
    double d = korvex::aotToNumber(nullptr, args[0]);
    uint32_t u = korvex::aotToUint32(nullptr, args[0]);
    if (double(u) != d)
      env->toplevel()->throwRangeError(kArrayIndexNotIntegerError, korvex::aotToString(&frame, args[0]));
    self->setLengthProperty(u);
    return;
  }
  self->setLengthProperty(argsCount);
  for (uint32_t i = 0; i < argsCount; i++) self->setUintProperty(i, args[i]);
}

Atom Array_private_set_length(ArrayObject* self, Atom value, uint32_t fallback, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::Toplevel* toplevel = env->toplevel();
  if (AvmCore::istype(value, env->core()->builtinTraits(korvex::kBuiltinUint))) {
    self->setLengthProperty(korvex::aotToUint32(nullptr, value));
  } else if (korvex::globalBugzilla(toplevel, kArrayLengthBug)) {
    toplevel->throwRangeError(kInvalidArrayLengthError, korvex::aotToString(&frame, value));
  } else {
    self->setLengthProperty(fallback);
  }
  return korvex::kUndefinedAtom;
}

korvex::String* Array_static_private__join(ArrayClass*, Atom o, Atom sep, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return join(&frame, o, sep);
}

korvex::String* Array_AS3_join(ArrayObject* self, Atom sep, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return join(&frame, self->toAtom(), sep);
}

ArrayObject* Array_AS3_reverse(ArrayObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  ArrayClass* c = arrayClass(env);
  Atom r = c->genericReverse(self->toAtom());
  korvex::aotCoerceToType(env, r, c->ivtable()->traits());
  return korvex::isObject(r) ? reinterpret_cast<ScriptObject*>(korvex::atomPointer(r))->asArray() : nullptr;
}

ArrayObject* Array_AS3_concat(ArrayObject* self, Atom* args, uint32_t argsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return concat(env, self->toAtom(), args, argsCount);
}

Atom Array_AS3_shift(ArrayObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return arrayClass(env)->genericShift(self->toAtom());
}

ArrayObject* Array_AS3_slice(ArrayObject* self, Atom A, Atom B, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return slice(env, self->toAtom(), A, B);
}

Atom Array_AS3_splice(ArrayObject* self, Atom* args, uint32_t argsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return splice(env, self->toAtom(), args, argsCount);
}

Atom Array_AS3_sort(ArrayObject* self, Atom* args, uint32_t argsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return arrayClass(env)->genericSort(self->toAtom(), restArray(env, args, argsCount));
}

Atom Array_AS3_sortOn(ArrayObject* self, Atom names, Atom options, Atom*, uint32_t, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return arrayClass(env)->genericSortOn(self->toAtom(), names, options);
}

int32_t Array_AS3_indexOf(ArrayObject* self, Atom searchElement, Atom fromIndex, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return arrayClass(env)->genericIndexOf(self->toAtom(), searchElement,
                                         korvex::aotToInt32(nullptr, fromIndex));
}

int32_t Array_AS3_lastIndexOf(ArrayObject* self, Atom searchElement, Atom fromIndex, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return arrayClass(env)->genericLastIndexOf(self->toAtom(), searchElement,
                                             korvex::aotToInt32(nullptr, fromIndex));
}

bool Array_AS3_every(ArrayObject* self, FunctionObject* callback, Atom thisObject, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return arrayClass(env)->genericEvery(self->toAtom(), callable(callback), thisObject);
}

bool Array_AS3_some(ArrayObject* self, FunctionObject* callback, Atom thisObject, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return arrayClass(env)->genericSome(self->toAtom(), callable(callback), thisObject);
}

ArrayObject* Array_AS3_filter(ArrayObject* self, FunctionObject* callback, Atom thisObject, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return arrayClass(env)->genericFilter(self->toAtom(), callable(callback), thisObject);
}

ArrayObject* Array_AS3_map(ArrayObject* self, FunctionObject* callback, Atom thisObject, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return arrayClass(env)->genericMap(self->toAtom(), callable(callback), thisObject);
}

void Array_AS3_forEach(ArrayObject* self, FunctionObject* callback, Atom thisObject, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  arrayClass(env)->genericForEach(self->toAtom(), callable(callback), thisObject);
}

}  // namespace compiled

}  // namespace scripts_core
