// QName's creation procedure and getters; the names are korvex::QNameObject's (vm/lib/qname_object.h).
#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/exec/class_glue.h"

namespace scripts_core {

namespace glue {

korvex::ClassClosure* create_QName(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::QNameClass, korvex::createUnreachableInstance>(classVTable);
}

}  // namespace glue

namespace natives {

korvex::String* QName_get_localName(korvex::QNameObject* self) {
  return self->localName();
}

korvex::String* QName_get_uri(korvex::QNameObject* self) {
  return self->uri();
}

}  // namespace natives

}  // namespace scripts_core
