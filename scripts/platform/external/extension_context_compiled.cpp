// ExtensionContext's script half: the null-id check of context creation, call's rest arguments handed over
// as one Array, the guard of the attached script value against use after disposal, and the extension
// directory's path wrapped in a File. The native half (platform/services/extensions) does the rest.
#include "scripts/platform/net/url_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace {

constexpr int32_t kInvalidParameter = 2004;
constexpr int32_t kContextDisposed = 3501;

}  // namespace

coreplayer::ExtensionContextObject* ExtensionContext_static_createExtensionContext(
    coreplayer::ExtensionContextClass* self, korvex::String* extensionID, korvex::String* contextType,
    korvex::MethodEnv* env) {
  if (!extensionID) env->toplevel()->throwArgumentErrorName(kInvalidParameter, "extensionID");
  return natives::ExtensionContext_static_private__createExtensionContext(self, extensionID, contextType);
}

coreplayer::FileObject* ExtensionContext_static_getExtensionDirectory(coreplayer::ExtensionContextClass* self,
                                                                      korvex::String* extensionID,
                                                                      korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  korvex::String* path = natives::ExtensionContext_static_private__getExtensionDirectory(self, extensionID);
  Atom file = net::construct(&frame, scripts_platform_ids::kClass_File, scripts_platform_ids::kName_File,
                             {path ? path->toAtom() : korvex::kNullObjectAtom});
  return reinterpret_cast<coreplayer::FileObject*>(korvex::atomPointer(file));
}

Atom ExtensionContext_call(coreplayer::ExtensionContextObject* self, korvex::String* functionName, Atom* rest,
                           uint32_t restCount, korvex::MethodEnv* env) {
  korvex::ArrayObject* args = korvex::ArrayClass::of(env->toplevel())->newArrayFromValues(rest, restCount);
  return natives::ExtensionContext_private__call(self, functionName, args);
}

Atom ExtensionContext_get_actionScriptData(coreplayer::ExtensionContextObject* self, korvex::MethodEnv* env) {
  if (natives::ExtensionContext_internal__disposed(self))
    env->toplevel()->throwIllegalOperationError(kContextDisposed);
  return natives::ExtensionContext_internal_getActionScriptData(self);
}

void ExtensionContext_set_actionScriptData(coreplayer::ExtensionContextObject* self, Atom data,
                                           korvex::MethodEnv* env) {
  if (natives::ExtensionContext_internal__disposed(self))
    env->toplevel()->throwIllegalOperationError(kContextDisposed);
  natives::ExtensionContext_internal_setActionScriptData(self, data);
}

}  // namespace scripts_platform::compiled
