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
#include "vm/core/method_env.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/exec/class_glue.h"
#include "vm/lib/xml_serialize.h"

namespace scripts_core {

namespace ids = scripts_core_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::XMLClass;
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

}  // namespace natives

namespace {

struct PrototypeFunction {
  const char* name;
  int32_t method;
};
constexpr PrototypeFunction kPrototypeFunctions[] = {
    {"toString", ids::kMethod_XML_closure_toString},
    {"childIndex", ids::kMethod_XML_closure_childIndex},
    {"contains", ids::kMethod_XML_closure_contains},
    {"copy", ids::kMethod_XML_closure_copy},
    {"hasComplexContent", ids::kMethod_XML_closure_hasComplexContent},
    {"hasSimpleContent", ids::kMethod_XML_closure_hasSimpleContent},
    {"length", ids::kMethod_XML_closure_length},
    {"localName", ids::kMethod_XML_closure_localName},
    {"nodeKind", ids::kMethod_XML_closure_nodeKind},
    {"parent", ids::kMethod_XML_closure_parent},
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

}  // namespace

namespace compiled {

void XML_construct(XMLObject* self, Atom, MethodEnv* env) {
  constructBase(env, self->toAtom());
}

int32_t XML_AS3_length(XMLObject*, MethodEnv*) {
  return 1;
}

XMLObject* XML_AS3_valueOf(XMLObject* self, MethodEnv*) {
  return self;
}

void XML_classInit(XMLClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  for (const PrototypeFunction& f : kPrototypeFunctions)
    installClosure(&frame, env, prototypeOf(&frame, self), f.name, f.method);
  hidePrototype(&frame, prototypeOf(&frame, self));
}

// XML.prototype itself has the empty string as text.
korvex::String* XML_closure_toString(Atom self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (isOwnPrototype(&frame, XMLClass::kClassIndex, self)) return env->core()->emptyString();
  return env->core()->atomToString(forward(env, ids::kDisp_XML_AS3_toString, self));
}

int32_t XML_closure_childIndex(Atom self, MethodEnv* env) {
  return korvex::AvmCore::toInt32(forward(env, ids::kDisp_XML_AS3_childIndex, self));
}

bool XML_closure_contains(Atom self, Atom value, MethodEnv* env) {
  return korvex::AvmCore::toBoolean(forward(env, ids::kDisp_XML_AS3_contains, self, {value}));
}

XMLObject* XML_closure_copy(Atom self, MethodEnv* env) {
  return korvex::asXMLObject(forward(env, ids::kDisp_XML_AS3_copy, self));
}

bool XML_closure_hasComplexContent(Atom self, MethodEnv* env) {
  return korvex::AvmCore::toBoolean(forward(env, ids::kDisp_XML_AS3_hasComplexContent, self));
}

bool XML_closure_hasSimpleContent(Atom self, MethodEnv* env) {
  return korvex::AvmCore::toBoolean(forward(env, ids::kDisp_XML_AS3_hasSimpleContent, self));
}

int32_t XML_closure_length(Atom self, MethodEnv* env) {
  return korvex::AvmCore::toInt32(forward(env, ids::kDisp_XML_AS3_length, self));
}

Atom XML_closure_localName(Atom self, MethodEnv* env) {
  return forward(env, ids::kDisp_XML_AS3_localName, self);
}

korvex::String* XML_closure_nodeKind(Atom self, MethodEnv* env) {
  return env->core()->atomToString(forward(env, ids::kDisp_XML_AS3_nodeKind, self));
}

Atom XML_closure_parent(Atom self, MethodEnv* env) {
  return forward(env, ids::kDisp_XML_AS3_parent, self);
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
