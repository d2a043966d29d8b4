// The type descriptions of the package korvex: describeTypeJSON and the qualified-name functions (natives,
// each a fresh describer over the caller's toplevel, vm/lib/type_description.h) and describeType with its
// four helpers (compiled), which copy a description into XML through the script's twelve template
// constants (vm/lib/type_description_xml.h).
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/multiname.h"
#include "vm/core/namespace.h"
#include "vm/core/script_object.h"
#include "vm/lib/array_object.h"
#include "vm/lib/type_description.h"
#include "vm/lib/type_description_xml.h"
#include "vm/lib/xml_object.h"

namespace scripts_core {

namespace ids = scripts_core_ids;
using korvex::Atom;

namespace {

// The templates as the global object of the defining script holds them, in their declaration order.
struct Templates {
  explicit Templates(korvex::MethodEnv* env) {
    korvex::AvmCore* core = env->core();
    korvex::Namespace* internal = core->internNamespace(
        core->newPublicNamespace(core->internStringLatin1("korvex"), korvex::kPackageInternalNamespace));
    korvex::Multiname first(internal,
                            core->internStringLatin1(korvex::typeXmlTemplateName(korvex::kExtendsXml)));
    korvex::ScriptObject* global = korvex::findDefinition(env, first);
    for (int i = 0; i < korvex::kTypeXmlTemplateCount; i++)
      values[i] = global->getSlotAtom(uint32_t(ids::kSlot_global_internal_extendsXml + i));
  }
  Atom values[korvex::kTypeXmlTemplateCount];
};

static_assert(ids::kSlot_global_internal_factoryXml - ids::kSlot_global_internal_extendsXml ==
              korvex::kFactoryXml - korvex::kExtendsXml);

Atom atomOf(korvex::ScriptObject* o) {
  return o ? o->toAtom() : korvex::kNullObjectAtom;
}

}  // namespace

namespace natives {

Atom global_internal_describeTypeJSON(korvex::ScriptObject* self, Atom o, uint32_t flags) {
  return korvex::TypeDescriber(self->toplevel()).describe(o, flags);
}

korvex::String* global_getQualifiedClassName(korvex::ScriptObject* self, Atom value) {
  return korvex::TypeDescriber(self->toplevel()).qualifiedClassName(value);
}

korvex::String* global_getQualifiedSuperclassName(korvex::ScriptObject* self, Atom value) {
  return korvex::TypeDescriber(self->toplevel()).qualifiedSuperclassName(value);
}

}  // namespace natives

namespace compiled {

korvex::XMLObject* global_describeType(korvex::ScriptObject*, Atom value, uint32_t flags,
                                       korvex::MethodEnv* env) {
  Templates t(env);
  return korvex::TypeDescriptionXml(env->toplevel(), t.values).describe(value, flags);
}

void global_internal_describeTraits(korvex::ScriptObject*, korvex::XMLObject* x, Atom traits,
                                    korvex::MethodEnv* env) {
  Templates t(env);
  korvex::TypeDescriptionXml(env->toplevel(), t.values).describeTraits(x, traits);
}

void global_internal_finish(korvex::ScriptObject*, korvex::XMLObject* e, Atom item, korvex::MethodEnv* env) {
  Templates t(env);
  korvex::TypeDescriptionXml(env->toplevel(), t.values).finish(e, item);
}

void global_internal_describeMetadata(korvex::ScriptObject*, korvex::XMLObject* x,
                                      korvex::ArrayObject* metadata, korvex::MethodEnv* env) {
  Templates t(env);
  korvex::TypeDescriptionXml(env->toplevel(), t.values).describeMetadata(x, atomOf(metadata));
}

void global_internal_describeParams(korvex::ScriptObject*, korvex::XMLObject* x, Atom parameters,
                                    korvex::MethodEnv* env) {
  Templates t(env);
  korvex::TypeDescriptionXml(env->toplevel(), t.values).describeParams(x, parameters);
}

}  // namespace compiled

}  // namespace scripts_core
