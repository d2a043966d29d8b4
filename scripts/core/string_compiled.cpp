// The compiled methods of String's script half: thin callers of the natives. Each runs in a method frame
// of its own, so script code its conversions call sees it as the running method.
#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"

namespace scripts_core {

using korvex::Atom;
using korvex::String;

namespace {

korvex::StringClass* stringClass(korvex::MethodEnv* env) {
  return static_cast<korvex::StringClass*>(env->toplevel()->stringClass());
}

}  // namespace

namespace compiled {

String* String_AS3_concat(String* self, Atom* rest, uint32_t restCount, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  String* result = self;
  for (uint32_t i = 0; i < restCount; i++)
    result = korvex::aotConcatStrings(&frame, result, korvex::aotToString(&frame, rest[i]));
  return result;
}

korvex::ArrayObject* String_AS3_match(String* self, Atom pattern, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return natives::String_static_private__match(stringClass(env), self, pattern);
}

String* String_AS3_replace(String* self, Atom pattern, Atom replacement, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return natives::String_static_private__replace(stringClass(env), self, pattern, replacement);
}

int32_t String_AS3_search(String* self, Atom pattern, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return natives::String_static_private__search(stringClass(env), self, pattern);
}

korvex::ArrayObject* String_AS3_split(String* self, Atom delimiter, Atom limit, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  // undefined and null (loosely equal to undefined) mean no limit; -1 converts to the same count.
  uint32_t count = korvex::isNullOrUndefined(limit) ? 0xFFFFFFFFu : korvex::aotToUint32(&frame, limit);
  return natives::String_static_private__split(stringClass(env), self, delimiter, count);
}

String* String_AS3_toLocaleLowerCase(String* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return natives::String_AS3_toLowerCase(self);
}

String* String_AS3_toLocaleUpperCase(String* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return natives::String_AS3_toUpperCase(self);
}

String* String_AS3_toString(String* self, korvex::MethodEnv*) {
  return self;
}

String* String_AS3_valueOf(String* self, korvex::MethodEnv*) {
  return self;
}

}  // namespace compiled

}  // namespace scripts_core
