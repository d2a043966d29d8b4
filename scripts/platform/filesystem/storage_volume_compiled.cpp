// StorageVolume's constructor: its six values into its private slots, in the parameters' order.
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"

namespace scripts_platform::compiled {

namespace {

korvex::Atom orNull(korvex::ScriptObject* o) {
  return o ? o->toAtom() : korvex::kNullObjectAtom;
}
korvex::Atom orNull(korvex::String* s) {
  return s ? s->toAtom() : korvex::kNullObjectAtom;
}

}  // namespace

void StorageVolume_construct(korvex::ScriptObject* self, coreplayer::FileObject* rootDirPath,
                             korvex::String* name, bool writable, bool removable, korvex::String* fileSysType,
                             korvex::String* drive, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(scripts_platform_ids::kSlot_StorageVolume_private__rootDir, orNull(rootDirPath));
  self->coerceAndSetSlot(scripts_platform_ids::kSlot_StorageVolume_private__name, orNull(name));
  self->coerceAndSetSlot(scripts_platform_ids::kSlot_StorageVolume_private__isWritable,
                         korvex::booleanAtom(writable));
  self->coerceAndSetSlot(scripts_platform_ids::kSlot_StorageVolume_private__isRemovable,
                         korvex::booleanAtom(removable));
  self->coerceAndSetSlot(scripts_platform_ids::kSlot_StorageVolume_private__fileSystemType,
                         orNull(fileSysType));
  self->coerceAndSetSlot(scripts_platform_ids::kSlot_StorageVolume_private__drive, orNull(drive));
}

}  // namespace scripts_platform::compiled
