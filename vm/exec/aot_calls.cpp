// Calls and construction from compiled code. The count includes the receiver slot argv[0]; the call
// goes on with count - 1 arguments.
#include "vm/core/binding_calls.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/multiname.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_internal.h"
#include "vm/exec/aot_support.h"

namespace korvex {

using aot_detail::envOf;
using aot_detail::objectOf;

namespace {

constexpr int32_t kTypeApplicationOfNonParameterized = 1127;

}  // namespace

Atom aotCallPropertyArgs(MethodFrame* frame, const Multiname* name, int32_t count, Atom* argv) {
  Toplevel* toplevel = envOf(frame)->toplevel();
  Atom receiver = argv[0];
  VTable* vtable = toVTable(toplevel, receiver);
  Binding binding = toplevel->getBinding(vtable->traits(), *name);
  return callProperty(toplevel, receiver, *name, count - 1, argv, vtable, binding);
}

Atom aotCallPropLex(MethodFrame* frame, const Multiname* name, int32_t count, Atom* argv) {
  Toplevel* toplevel = envOf(frame)->toplevel();
  Atom receiver = argv[0];
  VTable* vtable = toVTable(toplevel, receiver);
  Binding binding = toplevel->getBinding(vtable->traits(), *name);
  argv[0] = kNullObjectAtom;
  // A method of the receiver's type still runs on the receiver (its code relies on its type); a
  // function found in a slot, a getter or a dynamic property runs with the null receiver.
  if (isObject(receiver) && (binding == kBindNone || binding == kBindingAmbiguous)) {
    Atom f = objectOf(receiver)->getMultinameProperty(name);
    return callFoundValue(toplevel, f, count - 1, argv);
  }
  return callProperty(toplevel, receiver, *name, count - 1, argv, vtable, binding);
}

Atom aotCallSuper(MethodFrame* frame, const Multiname* name, int32_t count, Atom* argv) {
  MethodEnv* env = envOf(frame);
  Atom receiver = argv[0];
  if (isNullOrUndefined(receiver)) nullReceiverError(env, receiver);
  return callSuper(env, receiver, *name, count - 1, argv);
}

Atom aotCallValue(MethodFrame* frame, Atom callee, int32_t count, Atom* argv) {
  if (!isObject(callee)) throwNotAFunction(envOf(frame));
  return objectOf(callee)->call(count - 1, argv);
}

Atom aotConstruct(MethodFrame* frame, Atom callee, int32_t count, Atom* argv) {
  if (!isObject(callee)) envOf(frame)->toplevel()->throwTypeError(kConstructOfNonFunctionError);
  return objectOf(callee)->construct(count - 1, argv);
}

Atom aotApplyType(MethodFrame* frame, int32_t count, Atom* argv) {
  Atom factory = argv[0];
  if (!isObject(factory)) envOf(frame)->toplevel()->throwTypeError(kTypeApplicationOfNonParameterized);
  return objectOf(factory)->applyTypeArgs(count - 1, argv + 1);
}

}  // namespace korvex
