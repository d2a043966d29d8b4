// The natives of XMLList: the class creation procedure and the instance natives over the list's items.
// The list itself is vm/lib's (xmllist_object.h).
#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/exec/class_glue.h"

namespace scripts_core {

namespace glue {

// Instances come from XMLListClass's call and construct and from native code only.
korvex::ClassClosure* create_XMLList(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::XMLListClass, korvex::createUnreachableInstance>(classVTable);
}

}  // namespace glue

}  // namespace scripts_core
