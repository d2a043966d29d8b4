// The compiled members of vexil.xml::XMLNode: the tree operations over the parent, child and sibling
// links, the children cache kept in step with the chain, attribute access, the namespace lookups up the
// parents and printing. The links are public variables, so every walk along them polls the interrupt (a
// script-made cycle ends in the script timeout) and every member that recurses through the tree checks
// the stack on entry (a script-made deep tree ends in the stack-overflow error).
//
// Members that a node calls on itself or on another node go through that node's method table, so a
// subclass's override runs.
#include "scripts/core/object_compiled.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts/platform/net/url_support.h"
#include "scripts/platform/platform_types.h"
#include "scripts/platform/xml/xml_nodes.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::ScriptObject;
using korvex::String;
using scripts_core::callVirtual;

namespace xml {

ScriptObject* link(ScriptObject* node, uint32_t slot) {
  Atom a = node->getSlotAtom(slot);
  return korvex::isNullOrUndefined(a) ? nullptr : reinterpret_cast<ScriptObject*>(korvex::atomPointer(a));
}

void setLink(ScriptObject* node, uint32_t slot, ScriptObject* value) {
  node->coerceAndSetSlot(slot, geom::object(value));
}

String* textSlot(ScriptObject* node, uint32_t slot) {
  Atom a = node->getSlotAtom(slot);
  return korvex::isNullOrUndefined(a) ? nullptr : reinterpret_cast<String*>(korvex::atomPointer(a));
}

korvex::ArrayObject* cache(ScriptObject* node) {
  ScriptObject* array = link(node, ids::kSlot_XMLNode_private__childNodes);
  return array ? array->asArray() : nullptr;
}

ScriptObject* newNode(MethodFrame* frame, uint32_t type, String* value) {
  Atom made = net::construct(frame, ids::kClass_XMLNode, ids::kName_XMLNode,
                             {korvex::aotUintToAtom(frame, type), xml::textAtom(value)});
  return reinterpret_cast<ScriptObject*>(korvex::atomPointer(made));
}

String* escape(MethodFrame* frame, String* text) {
  korvex::ClassClosure* nodeClass = geom::libraryClass(frame, ids::kClass_XMLNode, ids::kName_XMLNode);
  return natives::XMLNode_static_private_escapeXML(nodeClass, text);
}

void detachChildren(MethodEnv* env, ScriptObject* parent) {
  ScriptObject* child = link(parent, ids::kSlot_XMLNode_firstChild);
  while (child && link(child, ids::kSlot_XMLNode_parentNode) == parent) {
    env->core()->pollInterrupt(env->method()->flags());
    ScriptObject* next = link(child, ids::kSlot_XMLNode_nextSibling);
    setLink(child, ids::kSlot_XMLNode_parentNode, nullptr);
    setLink(child, ids::kSlot_XMLNode_previousSibling, nullptr);
    setLink(child, ids::kSlot_XMLNode_nextSibling, nullptr);
    child = next;
  }
}

ScriptObject* receiver(MethodEnv* env, ScriptObject* node) {
  if (!node) korvex::aotThrowNullReceiver(env, korvex::kNullObjectAtom);
  return node;
}

}  // namespace xml

namespace {

constexpr int32_t kXmlBeforeNotChild = 2102;
constexpr int32_t kXmlRecursion = 2103;

using xml::link;
using xml::setLink;

// Error 2103 when node is self or one of its ancestors.
void refuseAncestor(MethodEnv* env, ScriptObject* self, ScriptObject* node) {
  for (ScriptObject* n = self; n; n = link(n, ids::kSlot_XMLNode_parentNode)) {
    env->core()->pollInterrupt(env->method()->flags());
    if (n == node) env->toplevel()->throwError(kXmlRecursion);
  }
}

// The node's attribute value by name (for-in name converted to String).
Atom attributeValue(MethodFrame* frame, Atom attributes, String* name) {
  korvex::Multiname property = net::runtimeName(frame->env(), name);
  return korvex::aotGetProperty(frame, &property, attributes);
}

// Calls visit(name) for each name the for-in enumeration of the node's attribute object yields, until
// visit answers true.
template <class Visit>
void forEachAttribute(MethodFrame* frame, ScriptObject* node, Visit&& visit) {
  MethodEnv* env = frame->env();
  Atom attributes = node->getSlotAtom(ids::kSlot_XMLNode_private__attributes);
  if (korvex::isNullOrUndefined(attributes)) return;
  int32_t index = 0;
  for (Atom cursor = attributes; korvex::hasNext2(env, cursor, index);) {
    env->core()->pollInterrupt(env->method()->flags());
    String* name = korvex::aotToString(frame, korvex::nextName(env, cursor, index));
    if (visit(attributes, name)) return;
  }
}

// Links node into parent's chain between previous and next (either may be null: the chain's end).
void linkBetween(ScriptObject* parent, ScriptObject* node, ScriptObject* previous, ScriptObject* next) {
  setLink(previous ? previous : parent,
          previous ? ids::kSlot_XMLNode_nextSibling : ids::kSlot_XMLNode_firstChild, node);
  setLink(next ? next : parent, next ? ids::kSlot_XMLNode_previousSibling : ids::kSlot_XMLNode_lastChild,
          node);
  setLink(node, ids::kSlot_XMLNode_previousSibling, previous);
  setLink(node, ids::kSlot_XMLNode_nextSibling, next);
  setLink(node, ids::kSlot_XMLNode_parentNode, parent);
}

// The first index of the cache that holds node, or -1.
int32_t cacheIndex(MethodEnv* env, korvex::ArrayObject* children, ScriptObject* node) {
  const uint32_t length = children->getLengthProperty();
  for (uint32_t i = 0; i < length; i++) {
    env->core()->pollInterrupt(env->method()->flags());
    if (children->getUintProperty(i) == node->toAtom()) return int32_t(i);
  }
  return -1;
}

// The same lookup on the parent (null at the root).
String* askParent(MethodFrame* frame, ScriptObject* node, uint32_t lookup, String* argument) {
  ScriptObject* parent = link(node, ids::kSlot_XMLNode_parentNode);
  if (!parent) return nullptr;
  return korvex::aotCoerceToString(frame,
                                   callVirtual(frame, lookup, parent->toAtom(), {xml::textAtom(argument)}));
}

bool beginsWithXmlns(String* name) {
  return name->length() >= 5 && name->matchesLatin1("xmlns", 5, 0);
}

bool colonAtFive(String* name) {
  return name->length() > 5 && name->charAt(5) == ':';
}

}  // namespace

namespace compiled {

void XMLNode_construct(coreplayer::XMLNodeObject* self, uint32_t type, String* value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_XMLNode_private__attributes, korvex::kNullObjectAtom);
  scripts_core::constructBase(env, self->toAtom());
  callVirtual(&frame, ids::kDisp_XMLNode_private_init, self->toAtom(),
              {korvex::aotUintToAtom(&frame, type), xml::textAtom(value)});
}

void XMLNode_private_init(coreplayer::XMLNodeObject* self, uint32_t type, String* value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_XMLNode_nodeType, korvex::aotUintToAtom(&frame, type));
  self->coerceAndSetSlot(
      type == xml::kElementNode ? ids::kSlot_XMLNode_nodeName : ids::kSlot_XMLNode_nodeValue,
      xml::textAtom(value));
}

korvex::ArrayObject* XMLNode_get_childNodes(coreplayer::XMLNodeObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (korvex::ArrayObject* existing = xml::cache(self)) return existing;
  korvex::ArrayObject* children = korvex::aotNewArray(&frame, 0, nullptr);
  setLink(self, ids::kSlot_XMLNode_private__childNodes, children);
  for (ScriptObject* child = link(self, ids::kSlot_XMLNode_firstChild); child;
       child = link(child, ids::kSlot_XMLNode_nextSibling)) {
    env->core()->pollInterrupt(env->method()->flags());
    children->push(child->toAtom());
  }
  return children;
}

Atom XMLNode_get_attributes(coreplayer::XMLNodeObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom attributes = self->getSlotAtom(ids::kSlot_XMLNode_private__attributes);
  if (!korvex::isNullOrUndefined(attributes)) return attributes;
  attributes = korvex::aotNewObject(&frame, 0, nullptr)->toAtom();
  self->coerceAndSetSlot(ids::kSlot_XMLNode_private__attributes, attributes);
  return attributes;
}

void XMLNode_set_attributes(coreplayer::XMLNodeObject* self, Atom value, MethodEnv*) {
  self->coerceAndSetSlot(ids::kSlot_XMLNode_private__attributes, value);
}

bool XMLNode_hasChildNodes(coreplayer::XMLNodeObject* self, MethodEnv*) {
  return link(self, ids::kSlot_XMLNode_firstChild) != nullptr;
}

coreplayer::XMLNodeObject* XMLNode_cloneNode(coreplayer::XMLNodeObject* self, bool deep, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  env->core()->stackCheck(env->toplevel());
  const uint32_t type = korvex::AvmCore::toUint32(self->getSlotAtom(ids::kSlot_XMLNode_nodeType));
  ScriptObject* clone =
      xml::newNode(&frame, type,
                   xml::textSlot(self, type == xml::kElementNode ? ids::kSlot_XMLNode_nodeName
                                                                 : ids::kSlot_XMLNode_nodeValue));
  Atom attributes = self->getSlotAtom(ids::kSlot_XMLNode_private__attributes);
  if (!korvex::isNull(attributes)) {
    Atom copy = korvex::aotNewObject(&frame, 0, nullptr)->toAtom();
    callVirtual(&frame, ids::kDisp_XMLNode_set_attributes, clone->toAtom(), {copy});
    forEachAttribute(&frame, self, [&](Atom source, String* name) {
      korvex::Multiname property = net::runtimeName(env, name);
      korvex::aotSetProperty(&frame, &property, copy, attributeValue(&frame, source, name));
      return false;
    });
  }
  if (deep) {
    for (ScriptObject* child = link(self, ids::kSlot_XMLNode_firstChild); child;
         child = link(child, ids::kSlot_XMLNode_nextSibling)) {
      env->core()->pollInterrupt(env->method()->flags());
      Atom copied = callVirtual(&frame, ids::kDisp_XMLNode_cloneNode, child->toAtom(), {korvex::kTrueAtom});
      callVirtual(&frame, ids::kDisp_XMLNode_appendChild, clone->toAtom(), {copied});
    }
  }
  return clone;
}

void XMLNode_removeNode(coreplayer::XMLNodeObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  ScriptObject* parent = link(self, ids::kSlot_XMLNode_parentNode);
  if (!parent) return;
  ScriptObject* previous = link(self, ids::kSlot_XMLNode_previousSibling);
  ScriptObject* next = link(self, ids::kSlot_XMLNode_nextSibling);
  if (previous)
    setLink(previous, ids::kSlot_XMLNode_nextSibling, next);
  else
    setLink(parent, ids::kSlot_XMLNode_firstChild, next);
  if (next)
    setLink(next, ids::kSlot_XMLNode_previousSibling, previous);
  else
    setLink(parent, ids::kSlot_XMLNode_lastChild, previous);
  if (korvex::ArrayObject* children = xml::cache(parent)) {
    const int32_t index = cacheIndex(env, children, self);
    if (index >= 0) children->removeAt(index);
  }
  setLink(self, ids::kSlot_XMLNode_parentNode, nullptr);
  setLink(self, ids::kSlot_XMLNode_previousSibling, nullptr);
  setLink(self, ids::kSlot_XMLNode_nextSibling, nullptr);
}

void XMLNode_insertBefore(coreplayer::XMLNodeObject* self, coreplayer::XMLNodeObject* node,
                          coreplayer::XMLNodeObject* before, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!before) {
    callVirtual(&frame, ids::kDisp_XMLNode_appendChild, self->toAtom(), {geom::object(node)});
    return;
  }
  refuseAncestor(env, self, node);
  if (link(before, ids::kSlot_XMLNode_parentNode) != self) env->toplevel()->throwError(kXmlBeforeNotChild);
  xml::receiver(env, node);
  if (link(node, ids::kSlot_XMLNode_parentNode) == self) env->toplevel()->throwError(kXmlBeforeNotChild);
  callVirtual(&frame, ids::kDisp_XMLNode_removeNode, node->toAtom(), {});
  linkBetween(self, node, link(before, ids::kSlot_XMLNode_previousSibling), before);
  korvex::ArrayObject* children = xml::cache(self);
  if (!children) return;
  const int32_t index = cacheIndex(env, children, before);
  if (index < 0) env->toplevel()->throwError(kXmlBeforeNotChild);
  children->insertAt(index, node->toAtom());
}

void XMLNode_appendChild(coreplayer::XMLNodeObject* self, coreplayer::XMLNodeObject* node, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  refuseAncestor(env, self, node);
  xml::receiver(env, node);
  if (link(node, ids::kSlot_XMLNode_parentNode) == self) return;
  callVirtual(&frame, ids::kDisp_XMLNode_removeNode, node->toAtom(), {});
  linkBetween(self, node, link(self, ids::kSlot_XMLNode_lastChild), nullptr);
  if (korvex::ArrayObject* children = xml::cache(self)) children->push(node->toAtom());
}

String* XMLNode_toString(coreplayer::XMLNodeObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  core->stackCheck(env->toplevel());
  if (korvex::AvmCore::toUint32(self->getSlotAtom(ids::kSlot_XMLNode_nodeType)) != xml::kElementNode)
    return xml::escape(&frame, xml::textSlot(self, ids::kSlot_XMLNode_nodeValue));
  String* name = xml::textSlot(self, ids::kSlot_XMLNode_nodeName);
  String* out = core->emptyString();
  auto append = [&](String* s) { out = korvex::aotConcatStrings(&frame, out, s); };
  auto appendText = [&](const char* latin1) { append(core->internStringLatin1(latin1)); };
  if (name) {
    appendText("<");
    append(name);
  }
  forEachAttribute(&frame, self, [&](Atom attributes, String* attribute) {
    appendText(" ");
    append(attribute);
    appendText("=\"");
    append(xml::escape(&frame, korvex::aotToString(&frame, attributeValue(&frame, attributes, attribute))));
    appendText("\"");
    return false;
  });
  ScriptObject* child = link(self, ids::kSlot_XMLNode_firstChild);
  if (name) appendText(child ? ">" : " />");
  if (!child) return out;
  for (; child; child = link(child, ids::kSlot_XMLNode_nextSibling)) {
    core->pollInterrupt(env->method()->flags());
    append(
        korvex::aotToString(&frame, callVirtual(&frame, ids::kDisp_XMLNode_toString, child->toAtom(), {})));
  }
  if (name) {
    appendText("</");
    append(name);
    appendText(">");
  }
  return out;
}

String* XMLNode_getNamespaceForPrefix(coreplayer::XMLNodeObject* self, String* prefix, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  env->core()->stackCheck(env->toplevel());
  bool found = false;
  String* answer = nullptr;
  forEachAttribute(&frame, self, [&](Atom attributes, String* name) {
    if (!beginsWithXmlns(name)) return false;
    if (colonAtFive(name)) {
      if (!prefix || !name->substring(6, name->length())->equals(prefix)) return false;
    } else {
      if (!prefix) korvex::aotThrowNullReceiver(env, korvex::kNullObjectAtom);
      if (prefix->length() != 0) return false;
    }
    answer = korvex::aotCoerceToString(&frame, attributeValue(&frame, attributes, name));
    found = true;
    return true;
  });
  return found ? answer : askParent(&frame, self, ids::kDisp_XMLNode_getNamespaceForPrefix, prefix);
}

String* XMLNode_getPrefixForNamespace(coreplayer::XMLNodeObject* self, String* ns, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  env->core()->stackCheck(env->toplevel());
  bool found = false;
  String* answer = nullptr;
  forEachAttribute(&frame, self, [&](Atom attributes, String* name) {
    if (!beginsWithXmlns(name)) return false;
    if (!korvex::aotEquals(&frame, attributeValue(&frame, attributes, name), xml::textAtom(ns))) return false;
    answer = colonAtFive(name) ? name->substring(6, name->length()) : env->core()->emptyString();
    found = true;
    return true;
  });
  return found ? answer : askParent(&frame, self, ids::kDisp_XMLNode_getPrefixForNamespace, ns);
}

String* XMLNode_get_localName(coreplayer::XMLNodeObject* self, MethodEnv*) {
  String* name = xml::textSlot(self, ids::kSlot_XMLNode_nodeName);
  if (!name) return nullptr;
  const int32_t colon = name->indexOfChar(':', 0, name->length());
  return colon < 0 ? name : name->substring(colon + 1, name->length());
}

String* XMLNode_get_prefix(coreplayer::XMLNodeObject* self, MethodEnv* env) {
  String* name = xml::textSlot(self, ids::kSlot_XMLNode_nodeName);
  if (!name) return nullptr;
  const int32_t colon = name->indexOfChar(':', 0, name->length());
  return colon < 0 ? env->core()->emptyString() : name->substring(0, colon);
}

String* XMLNode_get_namespaceURI(coreplayer::XMLNodeObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!xml::textSlot(self, ids::kSlot_XMLNode_nodeName)) return nullptr;
  Atom prefix = callVirtual(&frame, ids::kDisp_XMLNode_get_prefix, self->toAtom(), {});
  return korvex::aotCoerceToString(
      &frame, callVirtual(&frame, ids::kDisp_XMLNode_getNamespaceForPrefix, self->toAtom(), {prefix}));
}

}  // namespace compiled

}  // namespace scripts_platform
