// The package-level functions of the entry script: the URI coding, escape and unescape, the number tests
// and parsers (vm/lib/uri_coding.h), the XML-name test of the core and bugzilla. Each runs for the toplevel
// of the global object it is called on and reads the running content's compatibility flags through it.
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/script_object.h"
#include "vm/lib/uri_coding.h"

namespace scripts_core::natives {

bool global_bugzilla(korvex::ScriptObject* self, int32_t n) {
  return korvex::globalBugzilla(self->toplevel(), n);
}

korvex::String* global_decodeURI(korvex::ScriptObject* self, korvex::String* uri) {
  return korvex::globalDecodeURI(self->toplevel(), uri);
}

korvex::String* global_decodeURIComponent(korvex::ScriptObject* self, korvex::String* uri) {
  return korvex::globalDecodeURIComponent(self->toplevel(), uri);
}

korvex::String* global_encodeURI(korvex::ScriptObject* self, korvex::String* uri) {
  return korvex::globalEncodeURI(self->toplevel(), uri);
}

korvex::String* global_encodeURIComponent(korvex::ScriptObject* self, korvex::String* uri) {
  return korvex::globalEncodeURIComponent(self->toplevel(), uri);
}

bool global_isNaN(korvex::ScriptObject* self, double n) {
  return korvex::globalIsNaN(self->toplevel(), n);
}

bool global_isFinite(korvex::ScriptObject* self, double n) {
  return korvex::globalIsFinite(self->toplevel(), n);
}

double global_parseInt(korvex::ScriptObject* self, korvex::String* s, int32_t radix) {
  return korvex::globalParseInt(self->toplevel(), s, radix);
}

double global_parseFloat(korvex::ScriptObject* self, korvex::String* str) {
  return korvex::globalParseFloat(self->toplevel(), str);
}

korvex::String* global_escape(korvex::ScriptObject* self, korvex::String* s) {
  return korvex::globalEscape(self->toplevel(), s);
}

korvex::String* global_unescape(korvex::ScriptObject* self, korvex::String* s) {
  return korvex::globalUnescape(self->toplevel(), s);
}

bool global_isXMLName(korvex::ScriptObject* self, korvex::Atom str) {
  return self->core()->isXMLName(str);
}

}  // namespace scripts_core::natives
