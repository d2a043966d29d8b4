// The compiled half of EncryptedLocalStore: the name and data checks before the natives run, and the turning
// of a native's status code into the script error of that code (each made with its message and id 0). An
// item's bytes are handed to the natives as they are and never traced here.
#include "scripts/platform/net/url_support.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using coreplayer::EncryptedLocalStoreClass;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace local_store {

constexpr int32_t kNullArgument = 2007;
constexpr int32_t kEmptyString = 2085;

// The status constants' slots, in the order of their values 1 to 9, with the error each raises.
struct StatusError {
  uint32_t slot;
  int32_t classIndex;  // of the builtin library
  const char* message;
};
constexpr StatusError kStatusErrors[] = {
    {ids::kSlot_EncryptedLocalStore_static_private_ENCRYPTEDLOCALSTORE_DATABASE_ACCESS_ERROR,
     scripts_core_ids::kClass_IOError, "EncryptedLocalStore database access error"},
    {ids::kSlot_EncryptedLocalStore_static_private_ENCRYPTEDLOCALSTORE_INTERNAL_ERROR,
     scripts_core_ids::kClass_IOError, "EncryptedLocalStore internal error"},
    {ids::kSlot_EncryptedLocalStore_static_private_ENCRYPTEDLOCALSTORE_OUTOFMEMORY_ERROR,
     scripts_core_ids::kClass_MemoryError, "EncryptedLocalStore is out of memory"},
    {ids::kSlot_EncryptedLocalStore_static_private_ENCRYPTEDLOCALSTORE_PUBLISHERIDERROR_SIGINVALID,
     scripts_core_ids::kClass_IllegalOperationError, ""},
    {ids::kSlot_EncryptedLocalStore_static_private_ENCRYPTEDLOCALSTORE_PUBLISHERIDERROR_PASSEDIN_PUBID,
     scripts_core_ids::kClass_Error, "EncryptedLocalStore may not use publisher IDs passed in from Dorvik"},
    {ids::kSlot_EncryptedLocalStore_static_private_ENCRYPTEDLOCALSTORE_APPHASH_COMPUTATION_ERROR,
     scripts_core_ids::kClass_IllegalOperationError,
     "An error was encountered while computing the application's digest."},
    {ids::kSlot_EncryptedLocalStore_static_private_ENCRYPTEDLOCALSTORE_APPHASH_CHECK_ERROR,
     scripts_core_ids::kClass_IllegalOperationError,
     "The EncryptedLocalStore item belongs to an app with a different digest."},
    {ids::kSlot_EncryptedLocalStore_static_private_ENCRYPTEDLOCALSTORE_NOT_SUPPORTED_ERROR,
     scripts_core_ids::kClass_IOError, "EncryptedLocalStore is not supported on the current platform"},
    {ids::kSlot_EncryptedLocalStore_static_private_ENCRYPTEDLOCALSTORE_VERSION_MISMATCH,
     scripts_core_ids::kClass_IOError, "EncryptedLocalStore version mismatch"},
};

}  // namespace local_store

namespace compiled {

void EncryptedLocalStore_static_setItem(EncryptedLocalStoreClass* self, korvex::String* name,
                                        korvex::ByteArrayObject* data, bool digestBound, MethodEnv* env) {
  EncryptedLocalStore_static_private_checkName(self, name, env);
  if (!data) env->toplevel()->throwArgumentErrorName(local_store::kNullArgument, "data");
  EncryptedLocalStore_static_private_processErrorCode(
      self, natives::EncryptedLocalStore_static_private_setItemNative(self, name, data, digestBound), env);
}

korvex::ByteArrayObject* EncryptedLocalStore_static_getItem(EncryptedLocalStoreClass* self,
                                                            korvex::String* name, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  EncryptedLocalStore_static_private_checkName(self, name, env);
  Atom cls = env->toplevel()->builtinClass(scripts_core_ids::kClass_ByteArray)->toAtom();
  Atom argv[1] = {cls};
  auto* bytes = reinterpret_cast<korvex::ByteArrayObject*>(
      korvex::atomPointer(korvex::aotConstruct(&frame, cls, 1, argv)));
  EncryptedLocalStore_static_private_processErrorCode(
      self, natives::EncryptedLocalStore_static_private_getItemNative(self, name, bytes), env);
  return bytes->array().length() != 0 ? bytes : nullptr;
}

void EncryptedLocalStore_static_removeItem(EncryptedLocalStoreClass* self, korvex::String* name,
                                           MethodEnv* env) {
  EncryptedLocalStore_static_private_checkName(self, name, env);
  EncryptedLocalStore_static_private_processErrorCode(
      self, natives::EncryptedLocalStore_static_private_removeItemNative(self, name), env);
}

void EncryptedLocalStore_static_reset(EncryptedLocalStoreClass* self, MethodEnv* env) {
  EncryptedLocalStore_static_private_processErrorCode(
      self, natives::EncryptedLocalStore_static_private_resetNative(self), env);
}

void EncryptedLocalStore_static_private_checkName(EncryptedLocalStoreClass*, korvex::String* name,
                                                  MethodEnv* env) {
  if (!name) env->toplevel()->throwArgumentErrorName(local_store::kNullArgument, "name");
  if (name->length() == 0) env->toplevel()->throwArgumentErrorName(local_store::kEmptyString, "name");
}

void EncryptedLocalStore_static_private_processErrorCode(EncryptedLocalStoreClass* self, uint32_t status,
                                                         MethodEnv* env) {
  if (status == 0) return;
  MethodFrame frame(env->core(), env);
  for (const local_store::StatusError& e : local_store::kStatusErrors)
    if (korvex::aotEquals(&frame, self->getSlotAtom(e.slot), korvex::uintToAtom(status)))
      net::throwNew(&frame, e.classIndex, e.message, 0);
  net::throwNew(&frame, scripts_core_ids::kClass_Error, "general internal error", 0);
}

}  // namespace compiled

}  // namespace scripts_platform
