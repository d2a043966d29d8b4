// The written script initialisers of the builtin library: script 3 (the error classes, and the names of
// the prototypes of the four error classes of vexil.errors) and script 21 (the language core: its classes,
// Object's prototype functions and the constants bound again once the classes exist). The other scripts'
// initialisers only create their classes in order (script_init.cpp).
#include <limits>

#include "scripts/core/builtin_glue.h"
#include "scripts/core/object_compiled.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/namespace.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/type_description_xml.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/xml_object.h"

namespace scripts_core {

namespace ids = scripts_core_ids;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace {

// The flags of korvex's type descriptions, in their order of declaration (USE_ITRAITS is not part of
// the set of the first API version's flags).
struct Flag {
  const char* name;
  uint32_t value;
};
constexpr Flag kDescribeFlags[] = {
    {"HIDE_NSURI_METHODS", 1}, {"INCLUDE_BASES", 2},         {"INCLUDE_INTERFACES", 4},
    {"INCLUDE_VARIABLES", 8},  {"INCLUDE_ACCESSORS", 16},    {"INCLUDE_METHODS", 32},
    {"INCLUDE_METADATA", 64},  {"INCLUDE_CONSTRUCTOR", 128}, {"INCLUDE_TRAITS", 256},
    {"USE_ITRAITS", 512},      {"HIDE_OBJECT", 1024},
};

korvex::Namespace* packageNamespace(korvex::AvmCore* core, const char* package) {
  return core->internNamespace(
      core->newPublicNamespace(core->internStringLatin1(package), korvex::kPublicNamespace));
}

korvex::ClassClosure* classOf(MethodFrame* frame, korvex::ScriptObject* global, const char* name,
                              korvex::Namespace* ns) {
  korvex::Multiname m(ns, frame->core()->internStringLatin1(name));
  Atom value = korvex::aotGetProperty(frame, &m, global->toAtom());
  if (!korvex::isObject(value)) korvex::aotThrowNullReceiver(frame->env(), value);
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(value))->asClassClosure();
}

}  // namespace

namespace compiled {

void global_scriptInit3(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  createClasses(&frame, env, self, 3);
  // The error classes of vexil.errors have no initialiser of their own naming their prototypes.
  korvex::AvmCore* core = env->core();
  korvex::Namespace* errors = packageNamespace(core, "vexil.errors");
  korvex::Multiname name(core->findPublicNamespace(), core->internStringLatin1("name"));
  for (const char* cls : {"IOError", "MemoryError", "EOFError", "IllegalOperationError"}) {
    Atom proto = classOf(&frame, self, cls, errors)->getPrototype();
    if (korvex::isNullOrUndefined(proto)) korvex::aotThrowNullReceiver(env, proto);
    korvex::aotSetProperty(&frame, &name, proto, core->newStringLatin1(cls)->toAtom());
  }
}

void global_scriptInit21(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  // The literal constants are the slots' declared values, stored when the global object was made.
  createClasses(&frame, env, self, 21);

  // Object's prototype functions are closures, so they wait until Function exists.
  korvex::ClassClosure* object = env->toplevel()->objectClass();
  korvex::MethodEnv* init =
      korvex::methodEnvAt(env->toplevel(), object->vtable(), ids::kDisp_Object_static_private__init);
  Atom receiver[1] = {object->toAtom()};
  init->coerceEnter(0, receiver);

  initGlobal(&frame, self, "NaN", core->doubleToAtom(std::numeric_limits<double>::quiet_NaN()));
  initGlobal(&frame, self, "Infinity", core->doubleToAtom(std::numeric_limits<double>::infinity()));
  initGlobal(&frame, self, "undefined", korvex::kUndefinedAtom);

  // describeType's templates, each an empty element made by the XML class found by name.
  korvex::Multiname xmlName(core->findPublicNamespace(), core->internStringLatin1("XML"));
  Atom xmlClass = korvex::aotGetProperty(&frame, &xmlName,
                                         korvex::aotFindPropStrict(nullptr, &xmlName, env, -1, 0, nullptr));
  auto* xml = korvex::isObject(xmlClass)
                  ? dynamic_cast<korvex::XMLClass*>(
                        reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(xmlClass)))
                  : nullptr;
  if (!xml) env->toplevel()->throwTypeError(korvex::kConstructOfNonFunctionError);
  korvex::Namespace* internal = core->internNamespace(
      core->newPublicNamespace(core->internStringLatin1("korvex"), korvex::kPackageInternalNamespace));
  for (int i = 0; i < korvex::kTypeXmlTemplateCount; i++) {
    auto t = static_cast<korvex::TypeXmlTemplate>(i);
    korvex::XMLObject* element = korvex::newTypeXmlTemplate(env->toplevel(), xml, t);
    initGlobal(&frame, self, korvex::typeXmlTemplateName(t), element->toAtom(), internal);
  }

  // The type descriptions' flags, then the first API version's set of them read back from their slots.
  korvex::Namespace* descriptions = packageNamespace(core, "korvex");
  uint32_t firstVersionFlags = 0;
  for (const Flag& flag : kDescribeFlags) {
    initGlobal(&frame, self, flag.name, korvex::AvmCore::intToAtom(int32_t(flag.value)), descriptions);
    if (flag.value == 512) continue;
    korvex::Multiname m(descriptions, core->internStringLatin1(flag.name));
    firstVersionFlags |= korvex::aotToUint32(&frame, korvex::aotGetProperty(&frame, &m, self->toAtom()));
  }
  initGlobal(&frame, self, "VEXIL10_FLAGS", korvex::aotUintToAtom(&frame, firstVersionFlags), descriptions);
}

}  // namespace compiled

}  // namespace scripts_core
