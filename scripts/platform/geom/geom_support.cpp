#include "scripts/platform/geom/geom_support.h"

#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::geom {

using korvex::Atom;

double* fields(korvex::ScriptObject* object) {
  korvex::TraitsBindings* tb = object->traits()->getTraitsBindings();
  return reinterpret_cast<double*>(reinterpret_cast<uint8_t*>(object) + tb->slotOffset(0));
}

void throwNullOperand(korvex::MethodEnv* env) {
  env->toplevel()->throwTypeError(korvex::kConvertNullToObjectError);
}

bool isLibraryInstance(korvex::MethodEnv* env, korvex::ScriptObject* object, int32_t classIndex) {
  korvex::Traits* cls = env->method()->pool()->getClassTraits(uint32_t(classIndex));
  return cls && object->traits() == cls->instanceTraits();
}

korvex::ClassClosure* libraryClass(korvex::MethodFrame* frame, int32_t classIndex, uint32_t nameId) {
  korvex::MethodEnv* env = frame->env();
  korvex::Traits* own = env->method()->pool()->getClassTraits(uint32_t(classIndex));
  // The host's table answers the classes whose indices it quotes in one load; a class it does not know
  // by this index is looked up by name.
  korvex::ClassClosure* closure = env->toplevel()->hostClassLookup(classIndex);
  if (!closure || !own || closure->ivtable()->traits() != own->instanceTraits()) {
    korvex::Multiname name;
    env->method()->pool()->parseMultinameAt(nameId, name);
    Atom cls = korvex::aotGetProperty(frame, &name, korvex::findDefinition(env, name)->toAtom());
    closure = korvex::isObject(cls) && !korvex::isNull(cls)
                  ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(cls))->asClassClosure()
                  : nullptr;
    if (!closure) env->toplevel()->throwVerifyError(korvex::kCorruptABCError);
  }
  return closure;
}

korvex::ScriptObject* newInstance(korvex::MethodFrame* frame, int32_t classIndex, uint32_t nameId,
                                  std::initializer_list<double> values) {
  return newInstanceOf(libraryClass(frame, classIndex, nameId), values);
}

korvex::ScriptObject* newInstanceOf(korvex::ClassClosure* cls, std::initializer_list<double> values) {
  korvex::ScriptObject* made = cls->createInstanceProc()(cls);
  double* f = fields(made);
  for (double v : values) *f++ = v;
  return made;
}

namespace {

Atom callAtom(korvex::MethodFrame* frame, uint32_t dispatchId, korvex::ScriptObject* receiver,
              std::initializer_list<Atom> args) {
  return scripts_core::callVirtual(frame, dispatchId, receiver->toAtom(), args);
}

}  // namespace

double callNumber(korvex::MethodFrame* frame, uint32_t dispatchId, korvex::ScriptObject* receiver,
                  std::initializer_list<Atom> args) {
  return korvex::aotToNumber(nullptr, callAtom(frame, dispatchId, receiver, args));
}

korvex::ScriptObject* callObject(korvex::MethodFrame* frame, uint32_t dispatchId,
                                 korvex::ScriptObject* receiver, std::initializer_list<Atom> args) {
  Atom result = callAtom(frame, dispatchId, receiver, args);
  return korvex::isObject(result) && !korvex::isNull(result)
             ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(result))
             : nullptr;
}

void callVoid(korvex::MethodFrame* frame, uint32_t dispatchId, korvex::ScriptObject* receiver,
              std::initializer_list<Atom> args) {
  callAtom(frame, dispatchId, receiver, args);
}

Atom number(korvex::MethodFrame* frame, double value) {
  return frame->core()->doubleToAtom(value);
}

korvex::String* text(korvex::MethodFrame* frame, std::initializer_list<NamedNumber> parts,
                     const char* suffix) {
  korvex::AvmCore* core = frame->core();
  korvex::String* result = core->internStringLatin1("");
  for (const NamedNumber& p : parts) {
    result = korvex::aotConcatStrings(frame, result, core->internStringLatin1(p.before));
    result = korvex::aotConcatStrings(frame, result, core->doubleToString(p.value));
  }
  return korvex::aotConcatStrings(frame, result, core->internStringLatin1(suffix));
}

}  // namespace scripts_platform::geom
