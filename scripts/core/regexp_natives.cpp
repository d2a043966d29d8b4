// The natives of RegExp: the class creation procedure, the flag getters, lastIndex and exec. The
// expression's work is RegExpObject's (vm/lib/regexp_object.h).
#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/exec/class_glue.h"

namespace scripts_core {

using korvex::RegExpObject;

namespace glue {

// RegExpClass constructs its own instances; a subclass's construction starts from an expression of the
// empty source, which the compiled constructor then gives its pattern.
korvex::ClassClosure* create_RegExp(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::RegExpClass, korvex::createNativeInstance<RegExpObject>>(
      classVTable);
}

}  // namespace glue

namespace natives {

korvex::String* RegExp_get_source(RegExpObject* self) {
  return self->source();
}

bool RegExp_get_global(RegExpObject* self) {
  return self->global();
}

bool RegExp_get_ignoreCase(RegExpObject* self) {
  return self->options() & korvex::kRegexCaseless;
}

bool RegExp_get_multiline(RegExpObject* self) {
  return self->options() & (korvex::kRegexMultiline | korvex::kRegexAllowEmptyClass);
}

int32_t RegExp_get_lastIndex(RegExpObject* self) {
  return self->lastIndex();
}

void RegExp_set_lastIndex(RegExpObject* self, int32_t i) {
  self->setLastIndex(i);
}

bool RegExp_get_dotall(RegExpObject* self) {
  return self->options() & korvex::kRegexDotAll;
}

bool RegExp_get_extended(RegExpObject* self) {
  return self->options() & korvex::kRegexExtended;
}

korvex::Atom RegExp_AS3_exec(RegExpObject* self, korvex::String* s) {
  return self->exec(s);
}

}  // namespace natives

}  // namespace scripts_core
