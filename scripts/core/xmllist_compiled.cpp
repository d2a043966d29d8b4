// XMLList's script half: the constructor (instances come from XMLListClass's call and construct),
// namespace, toJSON and valueOf in the builtin namespace, and the class initialiser with the functions it
// puts on XMLList.prototype, each of which coerces its receiver to XMLList and calls the method of the same
// name in the builtin namespace.
#include "scripts/core/builtin_glue.h"
#include "scripts/core/object_compiled.h"
#include "scripts/core/script_init.h"
#include "scripts/core/wrapper_support.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"

namespace scripts_core {

namespace ids = scripts_core_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::XMLListClass;
using korvex::XMLListObject;
using korvex::XMLObject;

namespace {

struct PrototypeFunction {
  const char* name;
  int32_t method;
};
constexpr PrototypeFunction kPrototypeFunctions[] = {
    {"hasOwnProperty", ids::kMethod_XMLList_closure_hasOwnProperty},
    {"propertyIsEnumerable", ids::kMethod_XMLList_closure_propertyIsEnumerable},
    {"toString", ids::kMethod_XMLList_closure_toString},
    {"addNamespace", ids::kMethod_XMLList_closure_addNamespace},
    {"appendChild", ids::kMethod_XMLList_closure_appendChild},
    {"attribute", ids::kMethod_XMLList_closure_attribute},
    {"attributes", ids::kMethod_XMLList_closure_attributes},
    {"child", ids::kMethod_XMLList_closure_child},
    {"childIndex", ids::kMethod_XMLList_closure_childIndex},
    {"children", ids::kMethod_XMLList_closure_children},
    {"comments", ids::kMethod_XMLList_closure_comments},
    {"contains", ids::kMethod_XMLList_closure_contains},
    {"copy", ids::kMethod_XMLList_closure_copy},
    {"descendants", ids::kMethod_XMLList_closure_descendants},
    {"elements", ids::kMethod_XMLList_closure_elements},
    {"hasComplexContent", ids::kMethod_XMLList_closure_hasComplexContent},
    {"hasSimpleContent", ids::kMethod_XMLList_closure_hasSimpleContent},
    {"inScopeNamespaces", ids::kMethod_XMLList_closure_inScopeNamespaces},
    {"insertChildAfter", ids::kMethod_XMLList_closure_insertChildAfter},
    {"insertChildBefore", ids::kMethod_XMLList_closure_insertChildBefore},
    {"length", ids::kMethod_XMLList_closure_length},
    {"localName", ids::kMethod_XMLList_closure_localName},
    {"name", ids::kMethod_XMLList_closure_name},
    {"namespace", ids::kMethod_XMLList_closure_namespace},
    {"namespaceDeclarations", ids::kMethod_XMLList_closure_namespaceDeclarations},
    {"nodeKind", ids::kMethod_XMLList_closure_nodeKind},
    {"normalize", ids::kMethod_XMLList_closure_normalize},
    {"parent", ids::kMethod_XMLList_closure_parent},
    {"processingInstructions", ids::kMethod_XMLList_closure_processingInstructions},
    {"prependChild", ids::kMethod_XMLList_closure_prependChild},
    {"removeNamespace", ids::kMethod_XMLList_closure_removeNamespace},
    {"replace", ids::kMethod_XMLList_closure_replace},
    {"setChildren", ids::kMethod_XMLList_closure_setChildren},
    {"setLocalName", ids::kMethod_XMLList_closure_setLocalName},
    {"setName", ids::kMethod_XMLList_closure_setName},
    {"setNamespace", ids::kMethod_XMLList_closure_setNamespace},
    {"text", ids::kMethod_XMLList_closure_text},
    {"toXMLString", ids::kMethod_XMLList_closure_toXMLString},
    {"toJSON", ids::kMethod_XMLList_closure_toJSON},
};

// The receiver as an XMLList: another object is TypeError 1034, null 1009 and undefined 1010.
Atom listOf(MethodEnv* env, Atom self) {
  korvex::aotCoerceToType(env, self, env->core()->builtinTraits(korvex::kBuiltinXMLList));
  if (korvex::isNullOrUndefined(self)) korvex::aotThrowNullReceiver(env, self);
  return self;
}

// The receiver's builtin-namespace method at dispatchId, called with args.
Atom forward(MethodEnv* env, uint32_t dispatchId, Atom self, std::initializer_list<Atom> args = {}) {
  MethodFrame frame(env->core(), env);
  return callVirtual(&frame, dispatchId, listOf(env, self), args);
}

korvex::ScriptObject* objectOrNull(Atom a) {
  return korvex::isObject(a) && !korvex::isNull(a)
             ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a))
             : nullptr;
}

// The typed results of the forwarded calls.
struct Result {
  Atom value;
  operator Atom() const { return value; }
  operator bool() const { return korvex::AvmCore::toBoolean(value); }
  operator int32_t() const { return korvex::AvmCore::toInt32(value); }
  operator korvex::String*() const {
    return korvex::isString(value) ? reinterpret_cast<korvex::String*>(korvex::atomPointer(value)) : nullptr;
  }
  operator XMLObject*() const { return korvex::asXMLObject(value); }
  operator XMLListObject*() const { return korvex::asXMLListObject(value); }
  operator korvex::ArrayObject*() const {
    korvex::ScriptObject* o = objectOrNull(value);
    return o ? o->asArray() : nullptr;
  }
};

Result call(MethodEnv* env, uint32_t dispatchId, Atom self, std::initializer_list<Atom> args = {}) {
  return Result{forward(env, dispatchId, self, args)};
}

}  // namespace

namespace compiled {

void XMLList_construct(XMLListObject* self, Atom, MethodEnv* env) {
  constructBase(env, self->toAtom());
}

// A missing prefix and a given null differ: the count of the arguments passed tells them apart.
Atom XMLList_AS3_namespace(XMLListObject* self, Atom prefix, Atom*, uint32_t argumentsCount, MethodEnv*) {
  return argumentsCount ? natives::XMLList_private__namespace(self, prefix, 1)
                        : natives::XMLList_private__namespace(self, korvex::kNullObjectAtom, 0);
}

// The public toJSON of this value (the prototype's, unless a script replaced it).
Atom XMLList_AS3_toJSON(XMLListObject* self, korvex::String* k, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  korvex::Multiname m(core->findPublicNamespace(), core->internStringLatin1("toJSON"));
  Atom argv[2] = {self->toAtom(), k ? k->toAtom() : korvex::kNullStringAtom};
  return env->toplevel()->callProperty(self->toAtom(), m, 1, argv);
}

XMLListObject* XMLList_AS3_valueOf(XMLListObject* self, MethodEnv*) {
  return self;
}

void XMLList_classInit(XMLListClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::Toplevel* toplevel = env->toplevel();
  rebindClassConstants(&frame, self, ids::kClass_XMLList);
  Atom proto = prototypeOf(&frame, self);
  korvex::ScriptObject* objectProto = toplevel->objectClass()->prototypePtr();
  setPublic(&frame, proto, "valueOf",
            toplevel->getPublicProperty(objectProto, env->core()->internStringLatin1("valueOf")));
  for (const PrototypeFunction& f : kPrototypeFunctions) installClosure(&frame, env, proto, f.name, f.method);
  hidePrototype(&frame, proto);
}

// On XMLList.prototype itself the two answer through Object's methods (dispatch ids 1 and 2).
bool XMLList_closure_hasOwnProperty(Atom self, Atom name, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (isOwnPrototype(&frame, XMLListClass::kClassIndex, self))
    return korvex::AvmCore::toBoolean(callVirtual(&frame, 1, self, {name}));
  return call(env, ids::kDisp_XMLList_AS3_hasOwnProperty, self, {name});
}

bool XMLList_closure_propertyIsEnumerable(Atom self, Atom name, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (isOwnPrototype(&frame, XMLListClass::kClassIndex, self))
    return korvex::AvmCore::toBoolean(callVirtual(&frame, 2, self, {name}));
  return call(env, ids::kDisp_XMLList_AS3_propertyIsEnumerable, self, {name});
}

// XMLList.prototype itself has the empty string as text.
korvex::String* XMLList_closure_toString(Atom self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (isOwnPrototype(&frame, XMLListClass::kClassIndex, self)) return env->core()->emptyString();
  return env->core()->atomToString(forward(env, ids::kDisp_XMLList_AS3_toString, self));
}

// The forwarding functions: (name, C++ result type, parameters, arguments).
#define TARRO_XMLLIST_FORWARD(Name, R, Params, ...)                       \
  R XMLList_closure_##Name(Atom self Params, MethodEnv* env) {            \
    return call(env, ids::kDisp_XMLList_AS3_##Name, self, {__VA_ARGS__}); \
  }
#define TARRO_XMLLIST_FORWARD_VOID(Name, Params, ...)                 \
  void XMLList_closure_##Name(Atom self Params, MethodEnv* env) {     \
    forward(env, ids::kDisp_XMLList_AS3_##Name, self, {__VA_ARGS__}); \
  }
#define TARRO_P1(a) , Atom a
#define TARRO_P2(a, b) , Atom a, Atom b

TARRO_XMLLIST_FORWARD(addNamespace, XMLObject*, TARRO_P1(ns), ns)
TARRO_XMLLIST_FORWARD(appendChild, XMLObject*, TARRO_P1(child), child)
TARRO_XMLLIST_FORWARD(attribute, XMLListObject*, TARRO_P1(arg), arg)
TARRO_XMLLIST_FORWARD(attributes, XMLListObject*, )
TARRO_XMLLIST_FORWARD(child, XMLListObject*, TARRO_P1(propertyName), propertyName)
TARRO_XMLLIST_FORWARD(childIndex, int32_t, )
TARRO_XMLLIST_FORWARD(children, XMLListObject*, )
TARRO_XMLLIST_FORWARD(comments, XMLListObject*, )
TARRO_XMLLIST_FORWARD(contains, bool, TARRO_P1(value), value)
TARRO_XMLLIST_FORWARD(copy, XMLListObject*, )
TARRO_XMLLIST_FORWARD(descendants, XMLListObject*, TARRO_P1(name), name)
TARRO_XMLLIST_FORWARD(elements, XMLListObject*, TARRO_P1(name), name)
TARRO_XMLLIST_FORWARD(hasComplexContent, bool, )
TARRO_XMLLIST_FORWARD(hasSimpleContent, bool, )
TARRO_XMLLIST_FORWARD(inScopeNamespaces, korvex::ArrayObject*, )
TARRO_XMLLIST_FORWARD(insertChildAfter, Atom, TARRO_P2(child1, child2), child1, child2)
TARRO_XMLLIST_FORWARD(insertChildBefore, Atom, TARRO_P2(child1, child2), child1, child2)
TARRO_XMLLIST_FORWARD(length, int32_t, )
TARRO_XMLLIST_FORWARD(localName, Atom, )
TARRO_XMLLIST_FORWARD(name, Atom, )
TARRO_XMLLIST_FORWARD(namespaceDeclarations, korvex::ArrayObject*, )
TARRO_XMLLIST_FORWARD(nodeKind, korvex::String*, )
TARRO_XMLLIST_FORWARD(normalize, XMLListObject*, )
TARRO_XMLLIST_FORWARD(parent, Atom, )
TARRO_XMLLIST_FORWARD(processingInstructions, XMLListObject*, TARRO_P1(name), name)
TARRO_XMLLIST_FORWARD(prependChild, XMLObject*, TARRO_P1(value), value)
TARRO_XMLLIST_FORWARD(removeNamespace, XMLObject*, TARRO_P1(ns), ns)
TARRO_XMLLIST_FORWARD(replace, XMLObject*, TARRO_P2(propertyName, value), propertyName, value)
TARRO_XMLLIST_FORWARD(setChildren, XMLObject*, TARRO_P1(value), value)
TARRO_XMLLIST_FORWARD_VOID(setLocalName, TARRO_P1(name), name)
TARRO_XMLLIST_FORWARD_VOID(setName, TARRO_P1(name), name)
TARRO_XMLLIST_FORWARD_VOID(setNamespace, TARRO_P1(ns), ns)
TARRO_XMLLIST_FORWARD(text, XMLListObject*, )
TARRO_XMLLIST_FORWARD(toXMLString, korvex::String*, )

#undef TARRO_P2
#undef TARRO_P1
#undef TARRO_XMLLIST_FORWARD_VOID
#undef TARRO_XMLLIST_FORWARD

// The receiver's namespace method is called with the function's own arguments, so that a call without
// an argument still tells the method that none was passed.
Atom XMLList_closure_namespace(Atom self, Atom prefix, Atom* arguments, uint32_t argumentsCount,
                               MethodEnv* env) {
  XMLListObject* list = korvex::asXMLListObject(listOf(env, self));
  return XMLList_AS3_namespace(list, prefix, arguments, argumentsCount, env);
}

// Whatever the receiver and the key: the class name.
Atom XMLList_closure_toJSON(Atom, korvex::String*, MethodEnv* env) {
  return env->core()->internStringLatin1("XMLList")->toAtom();
}

}  // namespace compiled

}  // namespace scripts_core
