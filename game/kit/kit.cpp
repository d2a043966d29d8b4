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
#include "vm/gc/alloca_array.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace game::kit {

Atom atomOf(void* object) {
  return reinterpret_cast<korvex::ScriptObject*>(object)->toAtom();
}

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
  QZgc::AllocaArray<Atom> argv(frame->env()->core()->gc(), {obj}, args);
  return korvex::aotCallPropertyArgs(frame, &name, int32_t(argv.size()), argv.data());
}

Atom callWith(MethodFrame* frame, Atom obj, uint32_t nameId, const std::vector<Atom>& args) {
  korvex::Multiname name = scripts_platform::net::poolName(frame->env(), nameId);
  QZgc::AllocaArray<Atom> argv(frame->env()->core()->gc(), args.size() + 1);
  argv[0] = obj;
  std::copy(args.begin(), args.end(), argv.begin() + 1);
  return korvex::aotCallPropertyArgs(frame, &name, int32_t(argv.size()), argv.data());
}

namespace {

korvex::Multiname keyName(MethodFrame* frame, Atom key) {
  return scripts_platform::net::runtimeName(frame->env(), korvex::aotToString(frame, key));
}

}  // namespace

// The late forms: a key that is an object keeps its identity (a Dictionary's key), any other key is the
// name of its text.
Atom getKey(MethodFrame* frame, Atom obj, Atom key) {
  korvex::Multiname name = keyName(frame, key);
  return korvex::aotGetPropertyLate(frame, &name, key, obj);
}

void setKey(MethodFrame* frame, Atom obj, Atom key, Atom value) {
  korvex::Multiname name = keyName(frame, key);
  korvex::aotSetPropertyLate(frame, &name, key, obj, value);
}

bool hasKey(MethodFrame* frame, Atom obj, Atom key) {
  return korvex::aotIn(frame, key, obj);
}

void deleteKey(MethodFrame* frame, Atom obj, Atom key) {
  korvex::Multiname name = keyName(frame, key);
  korvex::aotDeletePropertyLate(frame, &name, key, obj);
}

bool typeIs(MethodFrame* frame, Atom value, uint32_t typeId) {
  return korvex::aotStringEquals(nullptr, korvex::aotTypeof(frame, value),
                                 korvex::aotGetPoolString(frame->env()->method()->pool(), typeId));
}

korvex::ArrayObject* asArray(MethodFrame* frame, Atom value) {
  if (!korvex::isObject(value)) return nullptr;
  return static_cast<korvex::ScriptObject*>(korvex::aotAtomToPointer(frame, value))->asArray();
}

Atom at(MethodFrame* frame, Atom array, uint32_t i) {
  return korvex::aotGetUintIndex(frame, i, array);
}

void setAt(MethodFrame* frame, Atom array, uint32_t i, Atom value) {
  korvex::aotSetUintIndex(frame, i, array, value);
}

uint32_t lengthOf(MethodFrame* frame, Atom array) {
  korvex::ArrayObject* a = asArray(frame, array);
  return a ? a->getLength() : 0;
}

Atom construct(MethodFrame* frame, Atom cls, std::initializer_list<Atom> args) {
  QZgc::AllocaArray<Atom> argv(frame->env()->core()->gc(), {cls}, args);
  return korvex::aotConstruct(frame, cls, int32_t(argv.size()), argv.data());
}

Atom constructWith(MethodFrame* frame, Atom cls, const std::vector<Atom>& args) {
  QZgc::AllocaArray<Atom> argv(frame->env()->core()->gc(), args.size() + 1);
  argv[0] = cls;
  std::copy(args.begin(), args.end(), argv.begin() + 1);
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
  QZgc::AllocaArray<Atom> argv(frame->env()->core()->gc(), {scope}, args);
  return korvex::aotCallPropertyArgs(frame, &name, int32_t(argv.size()), argv.data());
}

Atom applyNull(MethodFrame* frame, Atom function, Atom args) {
  korvex::ArrayObject* array =
      !korvex::isNullOrUndefined(args) && korvex::isObject(args)
          ? static_cast<korvex::ScriptObject*>(korvex::aotAtomToPointer(frame, args))->asArray()
          : nullptr;
  const uint32_t n = array ? array->getLength() : 0;
  // The elements read (numbers may be boxed anew) wait where collections see them.
  QZgc::AllocaArray<Atom> argv(frame->env()->core()->gc(), size_t(n) + 1);
  argv[0] = korvex::kNullObjectAtom;
  for (uint32_t i = 0; i < n; i++) argv[i + 1] = korvex::aotGetUintIndex(frame, i, args);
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
