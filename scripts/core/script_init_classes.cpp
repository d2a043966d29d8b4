// The class initialisers that the builtin library's script initialisers run for Object, Class,
// MethodClosure, Math, JSON, Walker, Proxy and the generic Vector, the error classes of vexil.errors, the
// data interfaces and the byte-array, dictionary and object-encoding classes: most bind their constants once
// more or do nothing; ByteArray's and Dictionary's give their prototypes a toJSON naming the class, JSON's
// keeps the namespace AS3. Also JSON's constructor. The other classes' initialisers live with their classes.
#include "scripts/core/builtin_glue.h"
#include "scripts/core/object_compiled.h"
#include "scripts/core/script_init.h"
#include "scripts/core/wrapper_support.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/vm_string.h"

namespace scripts_core {

namespace ids = scripts_core_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace {

// A prototype function toJSON (a closure of the block) on cls's prototype, hidden from enumeration with
// the rest of the prototype's properties.
void installToJSON(MethodEnv* env, korvex::ClassClosure* cls, int32_t method) {
  MethodFrame frame(env->core(), env);
  installClosure(&frame, env, prototypeOf(&frame, cls), "toJSON", method);
  hidePrototype(&frame, prototypeOf(&frame, cls));
}

}  // namespace

namespace compiled {

// ---- initialisers that bind their class's constants once more
void Object_classInit(korvex::ObjectClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  rebindClassConstants(&frame, self, ids::kClass_Object);
}
void Class_classInit(korvex::ClassClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  rebindClassConstants(&frame, self, ids::kClass_Class);
}
void Math_classInit(korvex::MathClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  rebindClassConstants(&frame, self, ids::kClass_Math);
}
void ObjectEncoding_classInit(korvex::ObjectEncodingClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  rebindClassConstants(&frame, self, ids::kClass_ObjectEncoding);
}
void CompressionAlgorithm_classInit(korvex::ClassClosure* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  rebindClassConstants(&frame, self, ids::kClass_CompressionAlgorithm);
}

// ---- JSON keeps the namespace AS3 for its writer, which looks for a value's AS3 toJSON first
void JSON_classInit(korvex::JSONClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::Multiname as3;
  env->method()->pool()->parseMultinameAt(ids::kName_global_AS3, as3);
  Atom ns = korvex::aotGetProperty(&frame, &as3, korvex::findDefinition(env, as3)->toAtom());
  korvex::Multiname kept;
  env->method()->pool()->parseMultinameAt(ids::kName_JSON_static_private_as3ns, kept);
  korvex::aotInitProperty(&frame, &kept, self->toAtom(), ns);
}

// Unreachable from script code: JSON's class object refuses construction.
void JSON_construct(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  constructBase(env, self->toAtom());
}

// ---- ByteArray and Dictionary stand for themselves in JSON text
void ByteArray_classInit(korvex::ByteArrayClass* self, MethodEnv* env) {
  installToJSON(env, self, ids::kMethod_ByteArray_closure_toJSON);
}
korvex::String* ByteArray_closure_toJSON(Atom, korvex::String*, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return env->core()->internStringLatin1("ByteArray");
}
void Dictionary_classInit(korvex::DictionaryClass* self, MethodEnv* env) {
  installToJSON(env, self, ids::kMethod_Dictionary_closure_toJSON);
}
korvex::String* Dictionary_closure_toJSON(Atom, korvex::String*, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return env->core()->internStringLatin1("Dictionary");
}

// ---- initialisers with nothing to do: the vexil.errors classes (script 3 names their prototypes), the
// interfaces, and classes whose constants and members are all native or declared values
#define TARRO_EMPTY_CLASS_INIT(Name, ClassType)       \
  void Name##_classInit(ClassType*, MethodEnv* env) { \
    MethodFrame frame(env->core(), env);              \
  }
TARRO_EMPTY_CLASS_INIT(MethodClosure, korvex::MethodClosureClass)
TARRO_EMPTY_CLASS_INIT(IOError, korvex::ClassClosure)
TARRO_EMPTY_CLASS_INIT(EOFError, korvex::ClassClosure)
TARRO_EMPTY_CLASS_INIT(MemoryError, korvex::ClassClosure)
TARRO_EMPTY_CLASS_INIT(IllegalOperationError, korvex::ClassClosure)
TARRO_EMPTY_CLASS_INIT(Walker, korvex::ClassClosure)
TARRO_EMPTY_CLASS_INIT(IDataInput, korvex::ClassClosure)
TARRO_EMPTY_CLASS_INIT(IDataOutput, korvex::ClassClosure)
TARRO_EMPTY_CLASS_INIT(IDataInput2, korvex::ClassClosure)
TARRO_EMPTY_CLASS_INIT(IDataOutput2, korvex::ClassClosure)
TARRO_EMPTY_CLASS_INIT(IDynamicPropertyOutput, korvex::ClassClosure)
TARRO_EMPTY_CLASS_INIT(IDynamicPropertyWriter, korvex::ClassClosure)
TARRO_EMPTY_CLASS_INIT(IExternalizable, korvex::ClassClosure)
TARRO_EMPTY_CLASS_INIT(ObjectInput, korvex::ClassClosure)
TARRO_EMPTY_CLASS_INIT(ObjectOutput, korvex::ClassClosure)
TARRO_EMPTY_CLASS_INIT(DynamicPropertyOutput, korvex::ClassClosure)
TARRO_EMPTY_CLASS_INIT(Proxy, korvex::ProxyClass)
TARRO_EMPTY_CLASS_INIT(Vector, korvex::VectorClass)
#undef TARRO_EMPTY_CLASS_INIT

// The generic Vector class is never constructed itself (its construction is the class's own); its
// instance initialiser only runs the base one.
void Vector_construct(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  constructBase(env, self->toAtom());
}

}  // namespace compiled

}  // namespace scripts_core
