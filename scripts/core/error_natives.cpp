// The natives of Error and its native subclasses: the class creation procedures (Error's prototype is
// itself an error; the subclasses share one class object type with a plain prototype), the stack trace
// text and the message lookup by id.
#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/exec/class_glue.h"

namespace scripts_core {

namespace glue {

korvex::ClassClosure* create_Error(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::ErrorClass, korvex::ErrorObject::createInstance>(classVTable);
}

#define TARRO_ERROR_SUBCLASS(Name)                                                                     \
  korvex::ClassClosure* create_##Name(korvex::VTable* classVTable) {                                   \
    return korvex::createNativeClass<korvex::ErrorSubclassClass, korvex::ErrorObject::createInstance>( \
        classVTable);                                                                                  \
  }
TARRO_ERROR_SUBCLASS(DefinitionError)
TARRO_ERROR_SUBCLASS(EvalError)
TARRO_ERROR_SUBCLASS(RangeError)
TARRO_ERROR_SUBCLASS(ReferenceError)
TARRO_ERROR_SUBCLASS(SecurityError)
TARRO_ERROR_SUBCLASS(SyntaxError)
TARRO_ERROR_SUBCLASS(TypeError)
TARRO_ERROR_SUBCLASS(URIError)
TARRO_ERROR_SUBCLASS(VerifyError)
TARRO_ERROR_SUBCLASS(UninitializedError)
TARRO_ERROR_SUBCLASS(ArgumentError)
#undef TARRO_ERROR_SUBCLASS

}  // namespace glue

namespace natives {

korvex::String* Error_getStackTrace(korvex::ErrorObject* self) {
  return self->getStackTrace();
}

korvex::String* Error_static_getErrorMessage(korvex::ErrorClass* self, int32_t index) {
  return korvex::ErrorObject::getErrorMessage(self->core(), index);
}

}  // namespace natives

}  // namespace scripts_core
