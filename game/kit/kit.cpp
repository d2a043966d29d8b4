#include "game/kit/kit.h"

#include <vector>

#include "scripts/core/object_compiled.h"
#include "scripts/platform/net/url_support.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace game::kit {

Atom poolText(MethodFrame* frame, uint32_t stringId) {
  korvex::String* s = korvex::aotGetPoolString(frame->env()->method()->pool(), stringId);
  return s ? s->toAtom() : korvex::kNullObjectAtom;
}

korvex::Multiname runtimeName(MethodFrame* frame, korvex::String* text) {
  return scripts_platform::net::runtimeName(frame->env(), text);
}

Atom get(MethodFrame* frame, Atom obj, uint32_t nameId) {
  return scripts_platform::net::member(frame, obj, nameId);
}

void set(MethodFrame* frame, Atom obj, uint32_t nameId, Atom value) {
  korvex::Multiname name = scripts_platform::net::poolName(frame->env(), nameId);
  korvex::aotSetProperty(frame, &name, obj, value);
}

Atom call(MethodFrame* frame, Atom obj, uint32_t nameId, std::initializer_list<Atom> args) {
  korvex::Multiname name = scripts_platform::net::poolName(frame->env(), nameId);
  std::vector<Atom> argv{obj};
  argv.insert(argv.end(), args);
  return korvex::aotCallPropertyArgs(frame, &name, int32_t(argv.size()), argv.data());
}

Atom construct(MethodFrame* frame, Atom cls, std::initializer_list<Atom> args) {
  std::vector<Atom> argv{cls};
  argv.insert(argv.end(), args);
  return korvex::aotConstruct(frame, cls, int32_t(argv.size()), argv.data());
}

korvex::ClassClosure* blockClass(MethodFrame* frame, int32_t classIndex) {
  korvex::MethodEnv* env = frame->env();
  korvex::Traits* traits = env->method()->pool()->getClassTraits(uint32_t(classIndex))->instanceTraits();
  korvex::Multiname name(traits->ns(), traits->name());
  Atom cls =
      korvex::aotGetProperty(frame, &name, korvex::aotFindPropStrict(nullptr, &name, env, -1, 0, nullptr));
  return korvex::isObject(cls)
             ? static_cast<korvex::ScriptObject*>(korvex::aotAtomToPointer(frame, cls))->asClassClosure()
             : nullptr;
}

Atom global(MethodFrame* frame, uint32_t nameId) {
  korvex::Multiname name = scripts_platform::net::poolName(frame->env(), nameId);
  Atom scope = korvex::aotFindPropStrict(nullptr, &name, frame->env(), -1, 0, nullptr);
  return korvex::aotGetProperty(frame, &name, scope);
}

Atom callGlobal(MethodFrame* frame, uint32_t nameId, std::initializer_list<Atom> args) {
  korvex::Multiname name = scripts_platform::net::poolName(frame->env(), nameId);
  Atom scope = korvex::aotFindPropStrict(nullptr, &name, frame->env(), -1, 0, nullptr);
  std::vector<Atom> argv{scope};
  argv.insert(argv.end(), args);
  return korvex::aotCallPropertyArgs(frame, &name, int32_t(argv.size()), argv.data());
}

Atom applyNull(MethodFrame* frame, Atom function, Atom args) {
  std::vector<Atom> argv{korvex::kNullObjectAtom};
  if (!korvex::isNullOrUndefined(args)) {
    korvex::ArrayObject* array =
        korvex::isObject(args)
            ? static_cast<korvex::ScriptObject*>(korvex::aotAtomToPointer(frame, args))->asArray()
            : nullptr;
    uint32_t n = array ? array->getLength() : 0;
    for (uint32_t i = 0; i < n; i++) argv.push_back(korvex::aotGetUintIndex(frame, i, args));
  }
  return korvex::aotCallValue(frame, function, int32_t(argv.size()), argv.data());
}

double number(Atom a) {
  return korvex::aotToNumber(nullptr, a);
}

bool truthy(Atom a) {
  return korvex::aotToBoolean(nullptr, a);
}

Atom numberAtom(MethodFrame* frame, double d) {
  return korvex::aotDoubleToAtom(frame->core(), d);
}

int32_t toInt(double d) {
  return korvex::aotDoubleToInt32(nullptr, d);
}

}  // namespace game::kit
