// Dictionary's class creation, its private init and its compiled constructor.
#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/class_glue.h"

namespace scripts_core {

namespace glue {

korvex::ClassClosure* create_Dictionary(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::DictionaryClass, korvex::DictionaryObject::createInstance>(
      classVTable);
}

}  // namespace glue

namespace natives {

void Dictionary_private_init(korvex::DictionaryObject* self, bool weakKeys) {
  self->init(weakKeys);
}

}  // namespace natives

namespace compiled {

void Dictionary_construct(korvex::DictionaryObject* self, bool weakKeys, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(self->core(), env);
  self->init(weakKeys);
}

}  // namespace compiled

}  // namespace scripts_core
