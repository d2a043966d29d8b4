// The helpers the compiled methods and script initialisers of the builtin library share (see
// object_compiled.h).
#include <vector>

#include "scripts/core/object_compiled.h"
#include "scripts_core/scripts_core_ids.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/function_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_core {

using korvex::Atom;
namespace ids = scripts_core_ids;

namespace {

korvex::Multiname publicName(korvex::AvmCore* core, const char* name, korvex::Namespace* ns = nullptr) {
  return korvex::Multiname(ns ? ns : core->findPublicNamespace(), core->internStringLatin1(name));
}

// The class object that a script's global definitions bind to the name of traits; a definition that is
// not a class yet (its slot still empty) is TypeError 1009.
korvex::ClassClosure* definedClass(korvex::MethodFrame* frame, korvex::MethodEnv* env,
                                   korvex::Traits* traits) {
  korvex::Multiname name(traits->ns(), traits->name(), false);
  korvex::ScriptObject* global = korvex::findDefinition(env, name);
  Atom value = korvex::aotGetProperty(frame, &name, global->toAtom());
  korvex::ClassClosure* cls =
      korvex::isObject(value)
          ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(value))->asClassClosure()
          : nullptr;
  if (!cls) korvex::aotThrowNullReference(env);
  return cls;
}

}  // namespace

Atom callVirtual(korvex::MethodFrame* frame, uint32_t dispatchId, Atom receiver,
                 std::initializer_list<Atom> args) {
  korvex::MethodEnv* method = korvex::aotGetVTableMethod(frame, dispatchId, receiver);
  std::vector<Atom> argv{receiver};
  argv.insert(argv.end(), args);
  return method->coerceEnter(int32_t(args.size()), argv.data());
}

Atom installClosure(korvex::MethodFrame* frame, korvex::MethodEnv* env, Atom target, const char* name,
                    int32_t methodIndex) {
  korvex::FunctionObject* f = korvex::aotNewFunction(env, methodIndex, nullptr, 0, 0, nullptr);
  korvex::Multiname m = publicName(env->core(), name);
  korvex::aotSetProperty(frame, &m, target, f->toAtom());
  return f->toAtom();
}

Atom prototypeOf(korvex::MethodFrame* frame, korvex::ClassClosure* cls) {
  Atom proto = cls->getPrototype();
  if (korvex::isNullOrUndefined(proto)) korvex::aotThrowNullReceiver(frame->env(), proto);
  return proto;
}

void constructBase(korvex::MethodEnv* env, Atom self) {
  korvex::VTable* base = env->vtable()->base();
  if (!base || !base->init()) return;
  Atom argv[1] = {self};
  base->init()->coerceEnter(0, argv);
}

void createClasses(korvex::MethodFrame* frame, korvex::MethodEnv* env, korvex::ScriptObject* global,
                   int32_t script) {
  korvex::PoolObject* pool = env->method()->pool();
  korvex::Toplevel* toplevel = env->toplevel();
  for (const ids::ScriptClassEntry* c = ids::kScriptClasses; c->script >= 0; c++) {
    if (c->script != script) continue;
    int32_t index = c->classIndex;
    korvex::Traits* ctraits = pool->getClassTraits(uint32_t(index));
    if (!ctraits || !ctraits->instanceTraits()) toplevel->throwVerifyError(korvex::kCorruptABCError);
    korvex::Traits* itraits = ctraits->instanceTraits();
    // Every class but Object and the interfaces needs Object defined first.
    korvex::Traits* objectTraits = toplevel->objectVTable()->traits();
    if (itraits != objectTraits && !itraits->isInterface()) definedClass(frame, env, objectTraits);
    // The scope: the global object, then the class objects from Object down to the direct base.
    std::vector<korvex::ClassClosure*> chain;
    for (korvex::Traits* b = itraits->base(); b; b = b->base())
      chain.insert(chain.begin(), definedClass(frame, env, b));
    std::vector<Atom> values{global->toAtom()};
    std::vector<korvex::Traits*> types{global->vtable()->traits()};
    for (korvex::ClassClosure* c : chain) {
      values.push_back(c->toAtom());
      types.push_back(c->vtable()->traits());
    }
    korvex::ClassClosure* base = chain.empty() ? nullptr : chain.back();
    korvex::ClassClosure* cls =
        korvex::aotNewClass(env, index, types.data(), base, 0, int32_t(values.size()), values.data());
    // The slot's name as the block writes it (the core renames some types, the vectors among them).
    korvex::Multiname name;
    pool->parseMultinameAt(c->name, name);
    korvex::aotInitProperty(frame, &name, global->toAtom(), cls->toAtom());
  }
}

void initGlobal(korvex::MethodFrame* frame, korvex::ScriptObject* global, const char* name, Atom value,
                korvex::Namespace* ns) {
  korvex::Multiname m = publicName(frame->core(), name, ns);
  korvex::aotInitProperty(frame, &m, global->toAtom(), value);
}

}  // namespace scripts_core
