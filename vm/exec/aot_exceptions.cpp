// Throws, null checks and exception dispatch of compiled code, and the traits of its catch scopes. A
// compiled method with handlers keeps an ExceptionFrame open and a position variable current; when an
// exception unwinds to it, aotFindExceptionHandler picks the handler (positions [from, to), the end
// excluded) or sends the exception on to the next enclosing frame.
#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/exec/aot_internal.h"
#include "vm/exec/aot_support.h"

namespace korvex {

void aotThrow(MethodFrame* frame, Atom value) {
  frame->core()->throwAtom(value);
}

int32_t aotFindExceptionHandler(MethodEnv* env, ExceptionFrame* frame, int32_t position, int32_t count,
                                const AotExceptionHandler* handlers, Traits* const* types, Atom* out) {
  AvmCore* core = env->core();
  frame->beginCatch();
  Exception* exception = core->exceptionAddr;
  // Terminations are never seen by script handlers.
  if (exception && exception->isCatchableByScript()) {
    Atom value = exception->value();
    for (int32_t i = 0; i < count; i++) {
      const AotExceptionHandler& h = handlers[i];
      if (position < h.from || position >= h.to) continue;
      if (types[i] && !AvmCore::istype(value, types[i])) continue;
      frame->beginTry();
      *out = value;
      return i;
    }
  }
  core->throwException(exception);
}

void aotThrowNullReference(MethodEnv* env) {
  env->toplevel()->throwTypeError(kConvertNullToObjectError);
}

void aotThrowNullReceiver(MethodEnv* env, Atom value) {
  if (isNullOrUndefined(value)) nullReceiverError(env, value);
  env->toplevel()->throwTypeError(kConvertNullToObjectError);
}

namespace {

// A variable-length unsigned value of the descriptor's trait entry; the entry has 12 bytes.
uint32_t readTraitU30(Toplevel* toplevel, const uint8_t* bytes, uint32_t& at) {
  constexpr uint32_t kTraitBytes = sizeof(AotCatchScopeDescriptor::trait);
  uint32_t value = 0;
  for (uint32_t shift = 0; shift < 35; shift += 7) {
    if (at >= kTraitBytes) toplevel->throwVerifyError(kCorruptABCError);
    uint8_t b = bytes[at++];
    value |= uint32_t(b & 0x7F) << shift;
    if (!(b & 0x80)) return value;
  }
  toplevel->throwVerifyError(kCorruptABCError);
}

}  // namespace

Traits* aotResolveCatchType(MethodEnv* env, const AotCatchScopeDescriptor* descriptor) {
  AvmCore* core = env->core();
  if (descriptor->nameIndex == 0) return core->builtinTraits(kBuiltinObject);
  Toplevel* toplevel = env->toplevel();
  PoolObject* pool = env->method()->pool();
  if (descriptor->nameIndex >= pool->multinameCount()) toplevel->throwVerifyError(kCpoolIndexRangeError);
  Multiname name;
  pool->resolveQName(descriptor->nameIndex, name, toplevel);
  // The slot trait: name, kind (a slot), slot id, type name.
  uint32_t at = 0;
  readTraitU30(toplevel, descriptor->trait, at);
  if (at >= sizeof(descriptor->trait) || (descriptor->trait[at++] & 0x0F) != kTraitSlot)
    toplevel->throwVerifyError(kCorruptABCError);
  readTraitU30(toplevel, descriptor->trait, at);
  uint32_t typeIndex = readTraitU30(toplevel, descriptor->trait, at);
  Traits* type = pool->resolveTypeName(typeIndex, toplevel);
  return Traits::createCatchTraitsOfType(toplevel, pool, type, name.name(), name.namespaceAt(0));
}

}  // namespace korvex
