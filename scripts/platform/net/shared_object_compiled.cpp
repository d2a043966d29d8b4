// The compiled members of vexil.net::SharedObject and SharedObjectFlushStatus that are not shared bodies:
// the class initialisers, connect, flush, send and setProperty. Every operation reaches the native peer
// through the generic invoke (or invokeWithArgsArray for send), called through the receiver's method
// table; the results are tested here and turned into script values or errors.
#include "scripts/core/object_compiled.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/gc/alloca_array.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using scripts_core::callVirtual;

namespace {

// The operation numbers the native peer's dispatcher switches on, as the class's constants hold them.
enum Operation : uint32_t { kConnect, kSend, kFlush, kClose, kGetSize, kSetFps, kClear, kOperationCount };

constexpr int32_t kCouldNotConnect = 2139;
constexpr int32_t kUnableToFlush = 2130;

korvex::Atom nullable(korvex::String* text) {
  return text ? text->toAtom() : korvex::kNullObjectAtom;
}

// A name of the block's pool (a trait's own name).
korvex::Multiname poolName(MethodEnv* env, uint32_t id) {
  korvex::Multiname name;
  env->method()->pool()->parseMultinameAt(id, name);
  return name;
}

// Each slot of cls stored as the class initialiser stores it, then initialised again as the property of
// its name.
void initialiseConstants(MethodFrame* frame, korvex::ClassClosure* cls, const uint32_t* slots,
                         const uint32_t* names, const Atom* values, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) cls->coerceAndSetSlot(slots[i], values[i]);
  for (uint32_t i = 0; i < count; i++) {
    korvex::Multiname name = poolName(frame->env(), names[i]);
    korvex::aotInitProperty(frame, &name, cls->toAtom(), values[i]);
  }
}

// The receiver's invoke with the operation, then args.
Atom invoke(MethodFrame* frame, coreplayer::SharedObjectObject* self, Operation op,
            std::initializer_list<Atom> args) {
  MethodEnv* callee =
      korvex::aotGetVTableMethod(frame, ids::kDisp_SharedObject_private_invoke, self->toAtom());
  QZgc::AllocaArray<Atom> all(frame->env()->core()->gc(), {self->toAtom(), korvex::uintToAtom(op)}, args);
  return callee->coerceEnter(int32_t(all.size()) - 1, all.data());
}

korvex::ClassClosure* sharedObjectClass(MethodFrame* frame) {
  return geom::libraryClass(frame, ids::kClass_SharedObject, ids::kName_SharedObject);
}

Atom preventBackupImpl(MethodFrame* frame) {
  return callVirtual(frame, ids::kDisp_SharedObject_static_private_get_preventBackupImpl,
                     sharedObjectClass(frame)->toAtom(), {});
}

// The flush status constant in slot of SharedObjectFlushStatus.
korvex::String* flushStatus(MethodFrame* frame, uint32_t slot) {
  korvex::ClassClosure* status =
      geom::libraryClass(frame, ids::kClass_SharedObjectFlushStatus, ids::kName_SharedObjectFlushStatus);
  return korvex::aotCoerceToString(frame, status->getSlotAtom(slot));
}

// The receiver's data; null or undefined is the null-receiver TypeError (1009 or 1010).
Atom dataOf(MethodFrame* frame, coreplayer::SharedObjectObject* self) {
  Atom data = callVirtual(frame, ids::kDisp_SharedObject_get_data, self->toAtom(), {});
  if (korvex::isNullOrUndefined(data)) korvex::aotThrowNullReceiver(frame->env(), data);
  return data;
}

}  // namespace

namespace compiled {

void SharedObject_classInit(coreplayer::SharedObjectClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  static constexpr uint32_t slots[kOperationCount] = {
      ids::kSlot_SharedObject_static_private_kConnect, ids::kSlot_SharedObject_static_private_kSend,
      ids::kSlot_SharedObject_static_private_kFlush,   ids::kSlot_SharedObject_static_private_kClose,
      ids::kSlot_SharedObject_static_private_kGetSize, ids::kSlot_SharedObject_static_private_kSetFps,
      ids::kSlot_SharedObject_static_private_kClear};
  static constexpr uint32_t names[kOperationCount] = {
      ids::kName_SharedObject_static_private_kConnect, ids::kName_SharedObject_static_private_kSend,
      ids::kName_SharedObject_static_private_kFlush,   ids::kName_SharedObject_static_private_kClose,
      ids::kName_SharedObject_static_private_kGetSize, ids::kName_SharedObject_static_private_kSetFps,
      ids::kName_SharedObject_static_private_kClear};
  Atom values[kOperationCount];
  for (uint32_t i = 0; i < kOperationCount; i++) values[i] = korvex::uintToAtom(i);
  // kConnect keeps its slot default; the others are stored, then all seven become properties.
  initialiseConstants(&frame, self, slots + 1, names + 1, values + 1, kOperationCount - 1);
  korvex::Multiname connect = poolName(env, names[kConnect]);
  korvex::aotInitProperty(&frame, &connect, self->toAtom(), values[kConnect]);
}

void SharedObjectFlushStatus_classInit(korvex::ClassClosure* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  const uint32_t slots[] = {ids::kSlot_SharedObjectFlushStatus_static_FLUSHED,
                            ids::kSlot_SharedObjectFlushStatus_static_PENDING};
  const uint32_t names[] = {ids::kName_SharedObjectFlushStatus_static_FLUSHED,
                            ids::kName_SharedObjectFlushStatus_static_PENDING};
  const Atom values[] = {core->internStringLatin1("flushed")->toAtom(),
                         core->internStringLatin1("pending")->toAtom()};
  initialiseConstants(&frame, self, slots, names, values, 2);
}

void SharedObject_connect(coreplayer::SharedObjectObject* self, coreplayer::NetConnectionObject* myConnection,
                          korvex::String* params, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom result = invoke(&frame, self, kConnect, {geom::object(myConnection), nullable(params)});
  if (!korvex::aotToBoolean(&frame, result)) env->toplevel()->throwError(kCouldNotConnect);
}

korvex::String* SharedObject_flush(coreplayer::SharedObjectObject* self, int32_t minDiskSpace,
                                   MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom before = preventBackupImpl(&frame);
  Atom result = invoke(&frame, self, kFlush, {korvex::intToAtom(minDiskSpace)});
  if (result == korvex::kUndefinedAtom) result = korvex::kNullObjectAtom;
  if (korvex::aotEquals(&frame, result, korvex::kTrueAtom)) {
    // A flush may create the storage directory: it gets the backup exclusion in force before the flush.
    if (!korvex::aotEquals(&frame, preventBackupImpl(&frame), before))
      callVirtual(&frame, ids::kDisp_SharedObject_static_private_set_preventBackupImpl,
                  sharedObjectClass(&frame)->toAtom(), {before});
    return flushStatus(&frame, ids::kSlot_SharedObjectFlushStatus_static_FLUSHED);
  }
  if (korvex::aotEquals(&frame, result, env->core()->internStringLatin1("pending")->toAtom()))
    return flushStatus(&frame, ids::kSlot_SharedObjectFlushStatus_static_PENDING);
  env->toplevel()->throwError(kUnableToFlush);
}

void SharedObject_send(coreplayer::SharedObjectObject* self, Atom* args, uint32_t argsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::ArrayObject* all = korvex::aotNewArray(&frame, int32_t(argsCount), args);
  callVirtual(&frame, ids::kDisp_SharedObject_private_invokeWithArgsArray, self->toAtom(),
              {korvex::uintToAtom(kSend), all->toAtom()});
}

void SharedObject_setProperty(coreplayer::SharedObjectObject* self, korvex::String* propertyName, Atom value,
                              MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  // The run-time name: a null name is the name "null".
  korvex::String* text = propertyName ? core->internString(propertyName) : core->internStringLatin1("null");
  korvex::Multiname name(core->findPublicNamespace(), text);
  if (korvex::aotEquals(&frame, korvex::aotGetProperty(&frame, &name, dataOf(&frame, self)), value)) return;
  korvex::aotSetProperty(&frame, &name, dataOf(&frame, self), value);
  callVirtual(&frame, ids::kDisp_SharedObject_setDirty, self->toAtom(), {nullable(propertyName)});
}

}  // namespace compiled

}  // namespace scripts_platform
