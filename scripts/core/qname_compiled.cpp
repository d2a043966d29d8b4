// QName's script half: the constructor (instances come from QNameClass's construct), toString and valueOf
// in the builtin namespace, and the class initialiser with the function it puts on QName.prototype.
#include "scripts/core/builtin_glue.h"
#include "scripts/core/object_compiled.h"
#include "scripts/core/script_init.h"
#include "scripts/core/wrapper_support.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/vm_string.h"

namespace scripts_core {

namespace ids = scripts_core_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::QNameObject;
using korvex::String;

namespace compiled {

void QName_construct(QNameObject* self, Atom, Atom, MethodEnv* env) {
  constructBase(env, self->toAtom());
}

// "uri::localName"; only the local name for the empty uri; "*::" before it for any namespace. A uri
// ending in a private-use character (a version mark) is written without it.
String* QName_AS3_toString(QNameObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  String* uri = natives::QName_get_uri(self);
  String* local = natives::QName_get_localName(self);
  if (uri && uri->length() == 0) return local;
  if (!uri) return core->concatStrings(core->newStringLatin1("*::"), local);
  const int32_t n = uri->length();
  uint32_t last = uri->charAt(n - 1);
  String* s = last >= 0xE000 && last <= 0xF8FF ? uri->substr(0, n - 1) : uri;
  if (s->length() == 0) return local;
  return core->concatStrings(core->concatStrings(s, core->newStringLatin1("::")), local);
}

QNameObject* QName_AS3_valueOf(QNameObject* self, MethodEnv*) {
  return self;
}

void QName_classInit(korvex::QNameClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  rebindClassConstants(&frame, self, ids::kClass_QName);
  Atom proto = prototypeOf(&frame, self);
  installClosure(&frame, env, proto, "toString", ids::kMethod_QName_closure_toString);
  hidePrototype(&frame, proto);
}

// The prototype gives the empty string; a receiver that is no QName is TypeError 1004.
String* QName_closure_toString(Atom self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (isOwnPrototype(&frame, ids::kClass_QName, self)) return env->core()->emptyString();
  QNameObject* q = korvex::QNameClass::asQName(self);
  if (!q) throwIncompatible(&frame, "QName.prototype.toString");
  return QName_AS3_toString(q, env);
}

}  // namespace compiled

}  // namespace scripts_core
