// The natives of XML: the class creation procedure, the static settings, the instance natives over the
// E4X node of the receiver, the compiled script half (constructor, length, valueOf) and the class
// initialiser with the functions it puts on XML.prototype. The node work is vm/lib's (e4x_node.h,
// xml_parser.h, xml_serialize.h, xml_object.h).
#include "scripts/core/builtin_glue.h"
#include "scripts/core/object_compiled.h"
#include "scripts/core/wrapper_support.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/method_env.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/exec/class_glue.h"
#include "vm/lib/array_object.h"
#include "vm/lib/xml_serialize.h"
#include "vm/lib/xmllist_object.h"

namespace scripts_core {

namespace ids = scripts_core_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::XMLClass;
using korvex::XMLListObject;
using korvex::XMLObject;

namespace glue {

// Instances come from XMLClass's call and construct and from native code only.
korvex::ClassClosure* create_XML(korvex::VTable* classVTable) {
  return korvex::createNativeClass<XMLClass, korvex::createUnreachableInstance>(classVTable);
}

}  // namespace glue

namespace {

XMLClass* classOf(XMLObject* x) {
  return XMLClass::of(x->toplevel());
}

korvex::XmlSettings settingsOf(XMLObject* x) {
  return classOf(x)->settings();
}

korvex::ScriptObject* object(Atom a) {
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
}

XMLListObject* listOf(Atom list) {
  return korvex::asXMLListObject(list);
}

}  // namespace

namespace natives {

#define TARRO_XML_SETTING(Name, Bit)                    \
  bool XML_static_get_##Name(XMLClass* self) {          \
    return self->setting(XMLClass::Bit);                \
  }                                                     \
  void XML_static_set_##Name(XMLClass* self, bool on) { \
    self->setSetting(XMLClass::Bit, on);                \
  }
TARRO_XML_SETTING(ignoreComments, kIgnoreComments)
TARRO_XML_SETTING(ignoreProcessingInstructions, kIgnoreProcessingInstructions)
TARRO_XML_SETTING(ignoreWhitespace, kIgnoreWhitespace)
TARRO_XML_SETTING(prettyPrinting, kPrettyPrinting)
#undef TARRO_XML_SETTING

int32_t XML_static_get_prettyIndent(XMLClass* self) {
  return self->prettyIndent();
}

void XML_static_set_prettyIndent(XMLClass* self, int32_t indent) {
  self->setPrettyIndent(indent);
}

int32_t XML_AS3_childIndex(XMLObject* self) {
  return self->node()->indexInParent();
}

bool XML_AS3_contains(XMLObject* self, Atom value) {
  if (value == self->toAtom()) return true;
  XMLObject* other = korvex::asXMLObject(value);
  return other && korvex::sameContent(self->node(), other->node(), self->toplevel(), self->publicNs());
}

XMLObject* XML_AS3_copy(XMLObject* self) {
  korvex::XmlSettings settings = settingsOf(self);
  return classOf(self)->create(korvex::cloneDeep(self->node(), self->toplevel(), self->publicNs(), settings),
                               self->publicNs());
}

bool XML_AS3_hasComplexContent(XMLObject* self) {
  return self->node()->isComplexContent();
}

bool XML_AS3_hasSimpleContent(XMLObject* self) {
  return self->node()->isSimpleContent();
}

Atom XML_AS3_localName(XMLObject* self) {
  korvex::String* name = self->node()->localName();
  return name ? name->toAtom() : korvex::kNullObjectAtom;
}

korvex::String* XML_AS3_nodeKind(XMLObject* self) {
  return self->node()->kindName(self->core());
}

Atom XML_AS3_parent(XMLObject* self) {
  korvex::XmlTreeNode* parent = self->node()->parent();
  return parent ? classOf(self)->create(parent, self->publicNs())->toAtom() : korvex::kUndefinedAtom;
}

korvex::String* XML_AS3_toString(XMLObject* self) {
  return korvex::xmlNodeToString(self->toplevel(), self->node(), settingsOf(self), self->publicNs());
}

korvex::String* XML_AS3_toXMLString(XMLObject* self) {
  return korvex::xmlNodeToXMLString(self->toplevel(), self->node(), settingsOf(self), self->publicNs());
}

// The Function type's values are function objects and method closures alike; the generated signature
// names the first, so the pointer is passed as it is, never used as one.
korvex::FunctionObject* XML_AS3_notification(XMLObject* self) {
  return reinterpret_cast<korvex::FunctionObject*>(self->node()->notifier());
}

// Only an element keeps a notifier; on other kinds nothing is stored.
Atom XML_AS3_setNotification(XMLObject* self, korvex::FunctionObject* f) {
  self->node()->setNotifier(self->core(), reinterpret_cast<korvex::ScriptObject*>(f), self->publicNs());
  return korvex::kUndefinedAtom;
}

XMLObject* XML_AS3_addNamespace(XMLObject* self, Atom ns) {
  return self->addNamespace(ns);
}

XMLObject* XML_AS3_appendChild(XMLObject* self, Atom child) {
  return self->appendChild(child);
}

XMLListObject* XML_AS3_attribute(XMLObject* self, Atom arg) {
  return listOf(self->getAtomProperty(self->toplevel()->toAttributeName(arg)->toAtom()));
}

XMLListObject* XML_AS3_attributes(XMLObject* self) {
  korvex::Multiname any(self->publicNs(), nullptr, false);
  any.setFlags(korvex::Multiname::kAttribute);
  return listOf(self->getMultinameProperty(&any));
}

XMLListObject* XML_AS3_child(XMLObject* self, Atom propertyName) {
  return listOf(self->child(propertyName));
}

XMLListObject* XML_AS3_children(XMLObject* self) {
  korvex::Multiname any(self->publicNs(), nullptr, false);
  return listOf(self->getMultinameProperty(&any));
}

XMLListObject* XML_AS3_comments(XMLObject* self) {
  return listOf(self->childrenOfKinds(korvex::kXmlComment, nullptr));
}

XMLListObject* XML_AS3_descendants(XMLObject* self, Atom name) {
  korvex::Multiname m;
  self->toplevel()->toXMLName(name, m);
  return listOf(self->descendants(&m));
}

XMLListObject* XML_AS3_elements(XMLObject* self, Atom name) {
  return listOf(self->namedChildrenOfKind(korvex::kXmlElement, name));
}

bool XML_AS3_hasOwnProperty(XMLObject* self, Atom name) {
  return self->hasAtomProperty(name);
}

korvex::ArrayObject* XML_AS3_inScopeNamespaces(XMLObject* self) {
  return self->inScopeNamespaces();
}

Atom XML_AS3_insertChildAfter(XMLObject* self, Atom child1, Atom child2) {
  return self->insertChild(child1, child2, true);
}

Atom XML_AS3_insertChildBefore(XMLObject* self, Atom child1, Atom child2) {
  return self->insertChild(child1, child2, false);
}

Atom XML_AS3_name(XMLObject* self) {
  return self->name();
}

Atom XML_private__namespace(XMLObject* self, Atom prefix, int32_t argc) {
  return self->namespaceOf(prefix, argc);
}

korvex::ArrayObject* XML_AS3_namespaceDeclarations(XMLObject* self) {
  return self->namespaceDeclarations();
}

XMLObject* XML_AS3_normalize(XMLObject* self) {
  return self->normalize();
}

XMLListObject* XML_AS3_processingInstructions(XMLObject* self, Atom name) {
  return listOf(self->namedChildrenOfKind(korvex::kXmlInstruction, name));
}

XMLObject* XML_AS3_prependChild(XMLObject* self, Atom value) {
  return self->prependChild(value);
}

bool XML_AS3_propertyIsEnumerable(XMLObject* self, Atom name) {
  korvex::AvmCore* core = self->core();
  return core->internString(core->atomToString(name)) == core->constant(korvex::ConstantString::zero);
}

XMLObject* XML_AS3_removeNamespace(XMLObject* self, Atom ns) {
  return self->removeNamespace(ns);
}

XMLObject* XML_AS3_replace(XMLObject* self, Atom propertyName, Atom value) {
  return self->replace(propertyName, value);
}

XMLObject* XML_AS3_setChildren(XMLObject* self, Atom value) {
  return self->setChildren(value);
}

void XML_AS3_setLocalName(XMLObject* self, Atom name) {
  self->setLocalName(name);
}

void XML_AS3_setName(XMLObject* self, Atom name) {
  self->setName(name);
}

void XML_AS3_setNamespace(XMLObject* self, Atom ns) {
  self->setNamespace(ns);
}

XMLListObject* XML_AS3_text(XMLObject* self) {
  return listOf(self->childrenOfKinds(korvex::xml_kinds::kTextOrCData, nullptr));
}

}  // namespace natives

namespace {

struct PrototypeFunction {
  const char* name;
  int32_t method;
};
// In the order the class initialiser installs them.
constexpr PrototypeFunction kPrototypeFunctions[] = {
    {"hasOwnProperty", ids::kMethod_XML_closure_hasOwnProperty},
    {"propertyIsEnumerable", ids::kMethod_XML_closure_propertyIsEnumerable},
    {"toString", ids::kMethod_XML_closure_toString},
    {"addNamespace", ids::kMethod_XML_closure_addNamespace},
    {"appendChild", ids::kMethod_XML_closure_appendChild},
    {"attribute", ids::kMethod_XML_closure_attribute},
    {"attributes", ids::kMethod_XML_closure_attributes},
    {"child", ids::kMethod_XML_closure_child},
    {"childIndex", ids::kMethod_XML_closure_childIndex},
    {"children", ids::kMethod_XML_closure_children},
    {"comments", ids::kMethod_XML_closure_comments},
    {"contains", ids::kMethod_XML_closure_contains},
    {"copy", ids::kMethod_XML_closure_copy},
    {"descendants", ids::kMethod_XML_closure_descendants},
    {"elements", ids::kMethod_XML_closure_elements},
    {"hasComplexContent", ids::kMethod_XML_closure_hasComplexContent},
    {"hasSimpleContent", ids::kMethod_XML_closure_hasSimpleContent},
    {"inScopeNamespaces", ids::kMethod_XML_closure_inScopeNamespaces},
    {"insertChildAfter", ids::kMethod_XML_closure_insertChildAfter},
    {"insertChildBefore", ids::kMethod_XML_closure_insertChildBefore},
    {"length", ids::kMethod_XML_closure_length},
    {"localName", ids::kMethod_XML_closure_localName},
    {"name", ids::kMethod_XML_closure_name},
    {"namespace", ids::kMethod_XML_closure_namespace},
    {"namespaceDeclarations", ids::kMethod_XML_closure_namespaceDeclarations},
    {"nodeKind", ids::kMethod_XML_closure_nodeKind},
    {"normalize", ids::kMethod_XML_closure_normalize},
    {"parent", ids::kMethod_XML_closure_parent},
    {"processingInstructions", ids::kMethod_XML_closure_processingInstructions},
    {"prependChild", ids::kMethod_XML_closure_prependChild},
    {"removeNamespace", ids::kMethod_XML_closure_removeNamespace},
    {"replace", ids::kMethod_XML_closure_replace},
    {"setChildren", ids::kMethod_XML_closure_setChildren},
    {"setLocalName", ids::kMethod_XML_closure_setLocalName},
    {"setName", ids::kMethod_XML_closure_setName},
    {"setNamespace", ids::kMethod_XML_closure_setNamespace},
    {"text", ids::kMethod_XML_closure_text},
    {"toXMLString", ids::kMethod_XML_closure_toXMLString},
    {"toJSON", ids::kMethod_XML_closure_toJSON},
};

// The receiver as an XML value: another object is TypeError 1034, null 1009 and undefined 1010.
Atom xmlOf(MethodEnv* env, Atom self) {
  korvex::aotCoerceToType(env, self, env->core()->builtinTraits(korvex::kBuiltinXML));
  if (korvex::isNullOrUndefined(self)) korvex::aotThrowNullReceiver(env, self);
  return self;
}

// The receiver's AS3 method at dispatchId, called with args.
Atom forward(MethodEnv* env, uint32_t dispatchId, Atom self, std::initializer_list<Atom> args = {}) {
  MethodFrame frame(env->core(), env);
  return callVirtual(&frame, dispatchId, xmlOf(env, self), args);
}

XMLObject* forwardXML(MethodEnv* env, uint32_t dispatchId, Atom self, std::initializer_list<Atom> args = {}) {
  return korvex::asXMLObject(forward(env, dispatchId, self, args));
}

XMLListObject* forwardList(MethodEnv* env, uint32_t dispatchId, Atom self,
                           std::initializer_list<Atom> args = {}) {
  return korvex::asXMLListObject(forward(env, dispatchId, self, args));
}

korvex::ArrayObject* forwardArray(MethodEnv* env, uint32_t dispatchId, Atom self) {
  Atom a = forward(env, dispatchId, self);
  return korvex::isObject(a) && !korvex::isNull(a) ? object(a)->asArray() : nullptr;
}

// The settings the settings object lists, in its order.
constexpr struct {
  const char* name;
  XMLClass::Setting bit;
} kBooleanSettings[] = {
    {"ignoreComments", XMLClass::kIgnoreComments},
    {"ignoreProcessingInstructions", XMLClass::kIgnoreProcessingInstructions},
    {"ignoreWhitespace", XMLClass::kIgnoreWhitespace},
    {"prettyPrinting", XMLClass::kPrettyPrinting},
};

Atom settingsObject(MethodEnv* env, const bool (&flags)[4], int32_t indent) {
  MethodFrame frame(env->core(), env);
  korvex::Toplevel* toplevel = env->toplevel();
  korvex::ScriptObject* o =
      korvex::ScriptObject::create(toplevel->objectVTable(), toplevel->objectClass()->prototypePtr());
  for (size_t k = 0; k < 4; k++)
    setPublic(&frame, o->toAtom(), kBooleanSettings[k].name,
              flags[k] ? korvex::kTrueAtom : korvex::kFalseAtom);
  setPublic(&frame, o->toAtom(), "prettyIndent", korvex::AvmCore::intToAtom(indent));
  return o->toAtom();
}

}  // namespace

namespace compiled {

void XML_construct(XMLObject* self, Atom, MethodEnv* env) {
  constructBase(env, self->toAtom());
}

Atom XML_static_AS3_settings(XMLClass* self, MethodEnv* env) {
  bool flags[4];
  for (size_t k = 0; k < 4; k++) flags[k] = self->setting(kBooleanSettings[k].bit);
  return settingsObject(env, flags, self->prettyIndent());
}

// Only properties of the right type change a setting; null and undefined restore the defaults.
void XML_static_AS3_setSettings(XMLClass* self, Atom o, MethodEnv* env) {
  if (korvex::isNullOrUndefined(o)) {
    for (const auto& s : kBooleanSettings) self->setSetting(s.bit, true);
    self->setPrettyIndent(2);
    return;
  }
  MethodFrame frame(env->core(), env);
  korvex::Toplevel* toplevel = env->toplevel();
  korvex::AvmCore* core = env->core();
  auto has = [&](const char* name) {
    return toplevel->in(core->internStringLatin1(name)->toAtom(), o) == korvex::kTrueAtom;
  };
  auto read = [&](const char* name) {
    korvex::Multiname m(core->findPublicNamespace(), core->internStringLatin1(name));
    return toplevel->getProperty(o, m, korvex::toVTable(toplevel, o));
  };
  for (const auto& s : kBooleanSettings) {
    if (has(s.name) && korvex::isBoolean(read(s.name)))
      self->setSetting(s.bit, korvex::AvmCore::toBoolean(read(s.name)));
  }
  if (has("prettyIndent") && korvex::isNumber(read("prettyIndent")))
    self->setPrettyIndent(korvex::AvmCore::toInt32(read("prettyIndent")));
}

Atom XML_static_AS3_defaultSettings(XMLClass*, MethodEnv* env) {
  const bool flags[4] = {true, true, true, true};
  return settingsObject(env, flags, 2);
}

int32_t XML_AS3_length(XMLObject*, MethodEnv*) {
  return 1;
}

// A missing prefix and a given null differ: the count of the arguments passed tells them apart.
Atom XML_AS3_namespace(XMLObject* self, Atom prefix, Atom*, uint32_t argumentsCount, MethodEnv*) {
  return argumentsCount ? natives::XML_private__namespace(self, prefix, 1)
                        : natives::XML_private__namespace(self, korvex::kNullObjectAtom, 0);
}

// The public toJSON of this value (the prototype's, unless a script replaced it).
Atom XML_AS3_toJSON(XMLObject* self, korvex::String* k, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  korvex::Multiname m(core->findPublicNamespace(), core->internStringLatin1("toJSON"));
  Atom argv[2] = {self->toAtom(), k ? k->toAtom() : korvex::kNullStringAtom};
  return env->toplevel()->callProperty(self->toAtom(), m, 1, argv);
}

XMLObject* XML_AS3_valueOf(XMLObject* self, MethodEnv*) {
  return self;
}

void XML_classInit(XMLClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::Toplevel* toplevel = env->toplevel();
  installClosure(&frame, env, self->toAtom(), "settings", ids::kMethod_XML_closure_settings);
  installClosure(&frame, env, self->toAtom(), "setSettings", ids::kMethod_XML_closure_setSettings);
  installClosure(&frame, env, self->toAtom(), "defaultSettings", ids::kMethod_XML_closure_defaultSettings);
  Atom objectProto = toplevel->objectClass()->prototypePtr()->toAtom();
  setPublic(&frame, prototypeOf(&frame, self), "valueOf",
            toplevel->getPublicProperty(object(objectProto), env->core()->internStringLatin1("valueOf")));
  for (const PrototypeFunction& f : kPrototypeFunctions)
    installClosure(&frame, env, prototypeOf(&frame, self), f.name, f.method);
  hidePrototype(&frame, prototypeOf(&frame, self));
}

Atom XML_closure_settings(Atom, MethodEnv* env) {
  return XML_static_AS3_settings(XMLClass::of(env->toplevel()), env);
}

void XML_closure_setSettings(Atom, Atom o, MethodEnv* env) {
  XML_static_AS3_setSettings(XMLClass::of(env->toplevel()),
                             o == korvex::kUndefinedAtom ? korvex::kNullObjectAtom : o, env);
}

Atom XML_closure_defaultSettings(Atom, MethodEnv* env) {
  return XML_static_AS3_defaultSettings(XMLClass::of(env->toplevel()), env);
}

// On XML.prototype itself the two answer through Object's methods (dispatch ids 1 and 2).
bool XML_closure_hasOwnProperty(Atom self, Atom name, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (isOwnPrototype(&frame, XMLClass::kClassIndex, self))
    return korvex::AvmCore::toBoolean(callVirtual(&frame, 1, self, {name}));
  return korvex::AvmCore::toBoolean(forward(env, ids::kDisp_XML_AS3_hasOwnProperty, self, {name}));
}

bool XML_closure_propertyIsEnumerable(Atom self, Atom name, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (isOwnPrototype(&frame, XMLClass::kClassIndex, self))
    return korvex::AvmCore::toBoolean(callVirtual(&frame, 2, self, {name}));
  return korvex::AvmCore::toBoolean(forward(env, ids::kDisp_XML_AS3_propertyIsEnumerable, self, {name}));
}

// XML.prototype itself has the empty string as text.
korvex::String* XML_closure_toString(Atom self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (isOwnPrototype(&frame, XMLClass::kClassIndex, self)) return env->core()->emptyString();
  return env->core()->atomToString(forward(env, ids::kDisp_XML_AS3_toString, self));
}

XMLObject* XML_closure_addNamespace(Atom self, Atom ns, MethodEnv* env) {
  return forwardXML(env, ids::kDisp_XML_AS3_addNamespace, self, {ns});
}

XMLObject* XML_closure_appendChild(Atom self, Atom child, MethodEnv* env) {
  return forwardXML(env, ids::kDisp_XML_AS3_appendChild, self, {child});
}

XMLListObject* XML_closure_attribute(Atom self, Atom arg, MethodEnv* env) {
  return forwardList(env, ids::kDisp_XML_AS3_attribute, self, {arg});
}

XMLListObject* XML_closure_attributes(Atom self, MethodEnv* env) {
  return forwardList(env, ids::kDisp_XML_AS3_attributes, self);
}

XMLListObject* XML_closure_child(Atom self, Atom propertyName, MethodEnv* env) {
  return forwardList(env, ids::kDisp_XML_AS3_child, self, {propertyName});
}

int32_t XML_closure_childIndex(Atom self, MethodEnv* env) {
  return korvex::AvmCore::toInt32(forward(env, ids::kDisp_XML_AS3_childIndex, self));
}

XMLListObject* XML_closure_children(Atom self, MethodEnv* env) {
  return forwardList(env, ids::kDisp_XML_AS3_children, self);
}

XMLListObject* XML_closure_comments(Atom self, MethodEnv* env) {
  return forwardList(env, ids::kDisp_XML_AS3_comments, self);
}

bool XML_closure_contains(Atom self, Atom value, MethodEnv* env) {
  return korvex::AvmCore::toBoolean(forward(env, ids::kDisp_XML_AS3_contains, self, {value}));
}

XMLObject* XML_closure_copy(Atom self, MethodEnv* env) {
  return forwardXML(env, ids::kDisp_XML_AS3_copy, self);
}

XMLListObject* XML_closure_descendants(Atom self, Atom name, MethodEnv* env) {
  return forwardList(env, ids::kDisp_XML_AS3_descendants, self, {name});
}

XMLListObject* XML_closure_elements(Atom self, Atom name, MethodEnv* env) {
  return forwardList(env, ids::kDisp_XML_AS3_elements, self, {name});
}

bool XML_closure_hasComplexContent(Atom self, MethodEnv* env) {
  return korvex::AvmCore::toBoolean(forward(env, ids::kDisp_XML_AS3_hasComplexContent, self));
}

bool XML_closure_hasSimpleContent(Atom self, MethodEnv* env) {
  return korvex::AvmCore::toBoolean(forward(env, ids::kDisp_XML_AS3_hasSimpleContent, self));
}

korvex::ArrayObject* XML_closure_inScopeNamespaces(Atom self, MethodEnv* env) {
  return forwardArray(env, ids::kDisp_XML_AS3_inScopeNamespaces, self);
}

Atom XML_closure_insertChildAfter(Atom self, Atom child1, Atom child2, MethodEnv* env) {
  return forward(env, ids::kDisp_XML_AS3_insertChildAfter, self, {child1, child2});
}

Atom XML_closure_insertChildBefore(Atom self, Atom child1, Atom child2, MethodEnv* env) {
  return forward(env, ids::kDisp_XML_AS3_insertChildBefore, self, {child1, child2});
}

int32_t XML_closure_length(Atom self, MethodEnv* env) {
  return korvex::AvmCore::toInt32(forward(env, ids::kDisp_XML_AS3_length, self));
}

Atom XML_closure_localName(Atom self, MethodEnv* env) {
  return forward(env, ids::kDisp_XML_AS3_localName, self);
}

Atom XML_closure_name(Atom self, MethodEnv* env) {
  return forward(env, ids::kDisp_XML_AS3_name, self);
}

// The arguments pass on as they came, so that a missing prefix stays missing.
Atom XML_closure_namespace(Atom self, Atom prefix, Atom*, uint32_t argumentsCount, MethodEnv* env) {
  if (argumentsCount) return forward(env, ids::kDisp_XML_AS3_namespace, self, {prefix});
  return forward(env, ids::kDisp_XML_AS3_namespace, self);
}

korvex::ArrayObject* XML_closure_namespaceDeclarations(Atom self, MethodEnv* env) {
  return forwardArray(env, ids::kDisp_XML_AS3_namespaceDeclarations, self);
}

korvex::String* XML_closure_nodeKind(Atom self, MethodEnv* env) {
  return env->core()->atomToString(forward(env, ids::kDisp_XML_AS3_nodeKind, self));
}

XMLObject* XML_closure_normalize(Atom self, MethodEnv* env) {
  return forwardXML(env, ids::kDisp_XML_AS3_normalize, self);
}

Atom XML_closure_parent(Atom self, MethodEnv* env) {
  return forward(env, ids::kDisp_XML_AS3_parent, self);
}

XMLListObject* XML_closure_processingInstructions(Atom self, Atom name, MethodEnv* env) {
  return forwardList(env, ids::kDisp_XML_AS3_processingInstructions, self, {name});
}

XMLObject* XML_closure_prependChild(Atom self, Atom value, MethodEnv* env) {
  return forwardXML(env, ids::kDisp_XML_AS3_prependChild, self, {value});
}

XMLObject* XML_closure_removeNamespace(Atom self, Atom ns, MethodEnv* env) {
  return forwardXML(env, ids::kDisp_XML_AS3_removeNamespace, self, {ns});
}

XMLObject* XML_closure_replace(Atom self, Atom propertyName, Atom value, MethodEnv* env) {
  return forwardXML(env, ids::kDisp_XML_AS3_replace, self, {propertyName, value});
}

XMLObject* XML_closure_setChildren(Atom self, Atom value, MethodEnv* env) {
  return forwardXML(env, ids::kDisp_XML_AS3_setChildren, self, {value});
}

void XML_closure_setLocalName(Atom self, Atom name, MethodEnv* env) {
  forward(env, ids::kDisp_XML_AS3_setLocalName, self, {name});
}

void XML_closure_setName(Atom self, Atom name, MethodEnv* env) {
  forward(env, ids::kDisp_XML_AS3_setName, self, {name});
}

void XML_closure_setNamespace(Atom self, Atom ns, MethodEnv* env) {
  forward(env, ids::kDisp_XML_AS3_setNamespace, self, {ns});
}

XMLListObject* XML_closure_text(Atom self, MethodEnv* env) {
  return forwardList(env, ids::kDisp_XML_AS3_text, self);
}

korvex::String* XML_closure_toXMLString(Atom self, MethodEnv* env) {
  return env->core()->atomToString(forward(env, ids::kDisp_XML_AS3_toXMLString, self));
}

// Whatever the receiver and the key: the class name.
Atom XML_closure_toJSON(Atom, korvex::String*, MethodEnv* env) {
  return env->core()->internStringLatin1("XML")->toAtom();
}

}  // namespace compiled

}  // namespace scripts_core
