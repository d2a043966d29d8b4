// E4X property access on XML values: name matching, the visits of matches and descendants, and the
// property protocol of XMLObject.
#include "vm/lib/xml_property.h"

#include <vector>

#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/error_messages.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/xml_object.h"
#include "vm/lib/xml_serialize.h"
#include "vm/lib/xmllist_object.h"

namespace korvex {

namespace {

bool sameString(const String* a, const String* b) {
  return a == b || (a && b && a->equals(b));
}

}  // namespace

void normalizeXmlName(Toplevel* toplevel, const Multiname& name, Multiname& out) {
  toplevel->withDefaultNamespace(name, out);
}

bool xmlNameMatches(const Multiname& name, const XmlTreeNode* node, Namespace* publicNs) {
  if ((node->kind() == kXmlAttribute) != name.isAttribute()) return false;
  const bool unqualifiedWildcard = !name.name() && !name.isQualified();
  String* local = node->localName();
  if (!local) return unqualifiedWildcard;
  if (unqualifiedWildcard) return true;
  if (name.name() && !sameString(name.name(), local)) return false;
  if (name.isAnyNamespace()) return true;
  const String* uri = node->nameNamespaceOr(publicNs)->uri();
  for (uint32_t i = 0, n = name.namespaceCount(); i < n; i++) {
    const Namespace* ns = name.namespaceAt(i);
    if (ns && sameString(ns->uri(), uri)) return true;
  }
  return false;
}

bool isXmlIndexName(const Multiname& name, uint32_t* index) {
  return !name.isAttribute() && name.name() && name.name()->parseArrayIndex(index);
}

void forEachXmlMatch(XmlTreeNode* node, const Multiname& name, Namespace* publicNs, XmlNodeSink sink) {
  if (name.isAttribute()) {
    for (uint32_t i = 0, n = node->attributeCount(); i < n; i++) {
      XmlTreeNode* a = node->attributeAt(i);
      if (xmlNameMatches(name, a, publicNs)) sink(a);
    }
    return;
  }
  for (uint32_t i = 0, n = node->childCount(); i < n; i++) {
    XmlTreeNode* c = node->childAt(i);
    if (c && xmlNameMatches(name, c, publicNs)) sink(c);
  }
}

bool hasXmlMatch(XmlTreeNode* node, const Multiname& name, Namespace* publicNs) {
  if (name.isAttribute()) {
    for (uint32_t i = 0, n = node->attributeCount(); i < n; i++)
      if (xmlNameMatches(name, node->attributeAt(i), publicNs)) return true;
    return false;
  }
  for (uint32_t i = 0, n = node->childCount(); i < n; i++) {
    XmlTreeNode* c = node->childAt(i);
    if (c && xmlNameMatches(name, c, publicNs)) return true;
  }
  return false;
}

void forEachXmlDescendant(XmlTreeNode* node, const Multiname& name, Namespace* publicNs, XmlNodeSink sink) {
  const bool attribute = name.isAttribute();
  auto attributesOf = [&](XmlTreeNode* n) {
    if (!attribute) return;
    for (uint32_t i = 0, count = n->attributeCount(); i < count; i++) {
      XmlTreeNode* a = n->attributeAt(i);
      if (xmlNameMatches(name, a, publicNs)) sink(a);
    }
  };
  attributesOf(node);
  // (element, index of its next child): a pre-order walk of the subtree below node.
  std::vector<std::pair<XmlTreeNode*, uint32_t>> open{{node, 0}};
  while (!open.empty()) {
    auto& [parent, next] = open.back();
    if (next >= parent->childCount()) {
      open.pop_back();
      continue;
    }
    XmlTreeNode* child = parent->childAt(next++);
    if (!child) continue;
    if (!attribute && xmlNameMatches(name, child, publicNs)) sink(child);
    if (child->kind() == kXmlElement) {
      attributesOf(child);
      open.emplace_back(child, 0);
    }
  }
}

// ---- the property protocol of XML values

namespace {

constexpr int32_t kAssignmentToIndexedXML = 1087;

// What [[Put]] assigns: the text of a value that stands for text (a string, an attribute or text node,
// a one-item list of one), else a deep copy of the node or of the list.
struct PutValue {
  String* text = nullptr;
  XmlTreeNode* node = nullptr;
  XMLListObject* list = nullptr;
};

PutValue putValueOf(XMLObject* x, Atom value) {
  PutValue c;
  if (XMLListObject* l = asXMLListObject(value)) {
    XmlTreeNode* only = l->length() == 1 ? l->nodeAt(0) : nullptr;
    if (only && (only->kind() & xml_kinds::kAttributeOrText))
      c.text = only->textValue();
    else
      c.list = l->deepCopyList();
  } else if (XMLObject* v = asXMLObject(value)) {
    if (v->node()->kind() & xml_kinds::kAttributeOrText)
      c.text = v->node()->textValue();
    else
      c.node = cloneDeep(v->node(), x->toplevel(), v->publicNs(), x->xmlClass()->settings());
  } else {
    c.text = x->core()->atomToString(value);
  }
  if (!c.list && !c.node && !c.text) c.text = x->core()->emptyString();
  return c;
}

// The nodes of a list's items, for an insertion (the list keeps them reachable).
std::vector<XmlTreeNode*> nodesOf(XMLListObject* list) {
  std::vector<XmlTreeNode*> nodes(list->length());
  for (uint32_t i = 0; i < list->length(); i++) nodes[i] = list->nodeAt(i);
  return nodes;
}

// The attribute text of a value: a list's item strings joined with single spaces.
String* attributeText(XMLObject* x, const PutValue& c) {
  AvmCore* core = x->core();
  XmlSettings settings = x->xmlClass()->settings();
  if (c.node) return xmlNodeToString(x->toplevel(), c.node, settings, x->publicNs());
  if (!c.list) return c.text;
  String* out = core->emptyString();
  for (uint32_t i = 0; i < c.list->length(); i++) {
    if (i) out = core->concatStrings(out, core->newStringLatin1(" "));
    out =
        core->concatStrings(out, xmlNodeToString(x->toplevel(), c.list->nodeAt(i), settings, x->publicNs()));
  }
  return out;
}

Atom nameAtom(String* s) {
  return s ? s->toAtom() : kNullObjectAtom;
}

ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<ScriptObject*>(atomPointer(a));
}

Atom textAtom(String* s) {
  return s ? s->toAtom() : kUndefinedAtom;
}

// The namespace a new node takes from a name: its one namespace, else (a set of several) fallback.
Namespace* namespaceForNewNode(const Multiname& m, Namespace* fallback) {
  if (m.namespaceSet() && m.namespaceCount() > 1) return fallback;
  return m.namespaceCount() ? m.namespaceAt(0) : fallback;
}

void putAttribute(XMLObject* x, XmlElementNode* e, const Multiname& m, const PutValue& c) {
  Toplevel* toplevel = x->toplevel();
  AvmCore* core = x->core();
  String* text = attributeText(x, c);
  XmlTreeNode* kept = nullptr;
  XmlNodeList* attributes = e->attributeList();
  for (uint32_t k = 0; attributes && k < attributes->list.length();) {
    XmlTreeNode* a = attributes->list.get(k);
    if (!xmlNameMatches(m, a, x->publicNs())) {
      k++;
      continue;
    }
    if (!kept) {
      kept = a;
      k++;
      continue;
    }
    // A later match goes the way [[Delete]] removes it.
    a->setParent(nullptr);
    attributes->list.removeAt(k);
    notifyNonChild(toplevel, x->xmlClass(), e, x->publicNs(),
                   core->constant(ConstantString::attributeRemoved), nameAtom(a->localName()),
                   textAtom(a->textValue()));
    attributes = e->attributeList();
  }
  if (kept) {
    String* previous = kept->textValue();
    kept->setTextValue(text);
    notifyNonChild(toplevel, x->xmlClass(), e, x->publicNs(),
                   core->constant(ConstantString::attributeChanged), nameAtom(kept->localName()),
                   textAtom(previous));
    return;
  }
  // The wildcard names no attribute to make.
  if (!m.name()) return;
  XmlTreeNode* a = XmlAttributeNode::create(core->gc(), e, text);
  Namespace* ns = namespaceForNewNode(m, nullptr);
  a->assignName(core, m.name(), ns);
  e->addAttribute(a);
  e->declareNamespace(core, ns);
  notifyNonChild(toplevel, x->xmlClass(), e, x->publicNs(), core->constant(ConstantString::attributeAdded),
                 nameAtom(m.name()), text->toAtom());
}

void putElement(XMLObject* x, XmlElementNode* e, const Multiname& m, const PutValue& c) {
  Toplevel* toplevel = x->toplevel();
  AvmCore* core = x->core();
  XMLClass* objects = x->xmlClass();
  Namespace* publicNs = x->publicNs();
  if (m.name() && !core->isXMLName(m.name()->toAtom())) return;
  const bool primitiveAssign = c.text && m.name();
  // Every match but the earliest goes, last first.
  int64_t found = -1;
  for (uint32_t k = e->childCount(); k-- > 0;) {
    XmlTreeNode* child = e->childAt(k);
    if (!child || !xmlNameMatches(m, child, publicNs)) continue;
    if (found >= 0) {
      XmlTreeNode* later = e->childAt(uint32_t(found));
      removeChildAt(e, uint32_t(found));
      if (later && later->kind() == kXmlElement && hasXmlNotifier(e))
        notifyChild(toplevel, objects, e, publicNs, core->constant(ConstantString::nodeRemoved),
                    objects->wrapNode(later, publicNs), nullptr);
    }
    found = k;
  }
  if (!primitiveAssign) {
    const uint32_t i = found >= 0 ? uint32_t(found) : e->childCount();
    XmlTreeNode* replaced = e->childAt(i);
    std::vector<XmlTreeNode*> items;
    XmlInsertValue value = XmlInsertValue::ofText(c.text);
    if (c.list) {
      items = nodesOf(c.list);
      value = XmlInsertValue::ofList(items.data(), uint32_t(items.size()));
    } else if (c.node) {
      value = XmlInsertValue::ofNode(&c.node);
    }
    e->replaceValueAt(toplevel, objects, i, value, nullptr);
    if (hasXmlNotifier(e) && i < e->childCount()) {
      Atom added = objects->wrapNode(e->childAt(i), publicNs);
      if (replaced)
        notifyChild(toplevel, objects, e, publicNs, core->constant(ConstantString::nodeChanged), added,
                    replaced);
      else
        notifyChild(toplevel, objects, e, publicNs, core->constant(ConstantString::nodeAdded), added,
                    nullptr);
    }
    return;
  }
  XmlTreeNode* y;
  if (found < 0) {
    XmlElementNode* made = XmlElementNode::create(core->gc(), e);
    Namespace* ns = namespaceForNewNode(m, toplevel->defaultNamespace());
    made->assignName(core, m.name(), ns);
    XmlTreeNode* node = made;
    e->replaceValueAt(toplevel, objects, e->childCount(), XmlInsertValue::ofNode(&node), nullptr);
    made->declareNamespace(core, ns);
    y = made;
  } else {
    y = e->childAt(uint32_t(found));
  }
  // The child keeps only the text.
  if (hasXmlNotifier(y)) {
    for (uint32_t k = 0; k < y->childCount(); k++) {
      XmlTreeNode* grandchild = y->childAt(k);
      if (grandchild && grandchild->kind() == kXmlElement)
        notifyChild(toplevel, objects, y, publicNs, core->constant(ConstantString::nodeRemoved),
                    objects->wrapNode(grandchild, publicNs), nullptr);
    }
  }
  XmlTreeNode* first = y->childAt(0);
  String* previous = first ? first->textValue() : nullptr;
  for (uint32_t k = 0; k < y->childCount(); k++)
    if (XmlTreeNode* gone = y->childAt(k)) gone->setParent(nullptr);
  y->clearChildren();
  if (c.text->length() > 0) y->replaceValueAt(toplevel, objects, 0, XmlInsertValue::ofText(c.text), previous);
}

}  // namespace

XMLClass* XMLObject::xmlClass() const {
  return XMLClass::of(toplevel());
}

Atom XMLObject::getMultinameProperty(const Multiname* name) {
  Multiname m;
  normalizeXmlName(toplevel(), *name, m);
  uint32_t index;
  if (isXmlIndexName(m, &index)) return index == 0 ? toAtom() : kUndefinedAtom;
  XMLListObject* list = XMLListClass::of(toplevel())->create(toAtom(), &m);
  auto append = [list](XmlTreeNode* n) { list->appendNode(n); };
  forEachXmlMatch(node(), m, publicNs(), XmlNodeSink(append));
  // The raw appends would have the target derived from the last item; the result targets this value and
  // the name itself, so that assigning through the list of "*" adds text rather than a copy of the last
  // child's name.
  list->fixTarget();
  list->setTargetObject(toAtom());
  list->setTargetProperty(&m);
  return list->toAtom();
}

void XMLObject::setMultinameProperty(const Multiname* name, Atom value) {
  Multiname m;
  normalizeXmlName(toplevel(), *name, m);
  uint32_t index;
  if (isXmlIndexName(m, &index)) toplevel()->throwTypeError(kAssignmentToIndexedXML);
  if (node()->kind() != kXmlElement) return;
  auto* e = static_cast<XmlElementNode*>(node());
  PutValue c = putValueOf(this, value);
  if (m.isAttribute())
    putAttribute(this, e, m, c);
  else
    putElement(this, e, m, c);
}

bool XMLObject::deleteMultinameProperty(const Multiname* name) {
  Multiname m;
  normalizeXmlName(toplevel(), *name, m);
  uint32_t index;
  if (isXmlIndexName(m, &index)) return true;
  XmlTreeNode* n = node();
  AvmCore* c = core();
  XMLClass* objects = xmlClass();
  if (m.isAttribute()) {
    for (uint32_t k = n->attributeCount(); k-- > 0;) {
      if (k >= n->attributeCount()) continue;
      XmlTreeNode* a = n->attributeAt(k);
      if (!xmlNameMatches(m, a, publicNs())) continue;
      a->setParent(nullptr);
      n->attributeList()->list.removeAt(k);
      notifyNonChild(toplevel(), objects, n, publicNs(), c->constant(ConstantString::attributeRemoved),
                     nameAtom(a->localName()), textAtom(a->textValue()));
    }
    return true;
  }
  for (uint32_t k = n->childCount(); k-- > 0;) {
    if (k >= n->childCount()) continue;
    XmlTreeNode* child = n->childAt(k);
    if (!child || !xmlNameMatches(m, child, publicNs())) continue;
    removeChildAt(n, k);
    if (child->kind() == kXmlElement && hasXmlNotifier(n))
      notifyChild(toplevel(), objects, n, publicNs(), c->constant(ConstantString::nodeRemoved),
                  objects->wrapNode(child, publicNs()), nullptr);
  }
  return true;
}

bool XMLObject::hasMultinameProperty(const Multiname* name) {
  Multiname m;
  normalizeXmlName(toplevel(), *name, m);
  uint32_t index;
  if (isXmlIndexName(m, &index)) return index == 0;
  return hasXmlMatch(node(), m, publicNs());
}

Atom XMLObject::getAtomProperty(Atom name) {
  Multiname m;
  toplevel()->toXMLName(name, m);
  return getMultinameProperty(&m);
}

void XMLObject::setAtomProperty(Atom name, Atom value) {
  Multiname m;
  toplevel()->toXMLName(name, m);
  setMultinameProperty(&m, value);
}

bool XMLObject::deleteAtomProperty(Atom name) {
  Multiname m;
  toplevel()->toXMLName(name, m);
  return deleteMultinameProperty(&m);
}

bool XMLObject::hasAtomProperty(Atom name) {
  Multiname m;
  toplevel()->toXMLName(name, m);
  return hasMultinameProperty(&m);
}

Atom XMLObject::getUintProperty(uint32_t i) {
  return i == 0 ? toAtom() : kUndefinedAtom;
}

void XMLObject::setUintProperty(uint32_t, Atom) {
  toplevel()->throwTypeError(kAssignmentToIndexedXML);
}

bool XMLObject::delUintProperty(uint32_t) {
  return true;
}

bool XMLObject::hasUintProperty(uint32_t i) {
  return i == 0;
}

Atom XMLObject::descendants(const Multiname* name) {
  Multiname m;
  normalizeXmlName(toplevel(), *name, m);
  XMLListObject* list = XMLListClass::of(toplevel())->create();
  auto append = [list](XmlTreeNode* n) { list->appendNode(n); };
  forEachXmlDescendant(node(), m, publicNs(), XmlNodeSink(append));
  return list->toAtom();
}

Atom XMLObject::callProperty(const Multiname* name, int32_t argc, Atom* argv) {
  Toplevel* t = toplevel();
  ScriptObject* proto = getDelegate();
  Atom f = proto && name->isValidDynamicName() ? proto->getMultinameProperty(name) : kUndefinedAtom;
  if (f == kUndefinedAtom) {
    f = getMultinameProperty(name);
    XMLListObject* found = asXMLListObject(f);
    if (found && found->length() == 0 && node()->isSimpleContent()) {
      // String methods work on the text of simple content.
      Atom text = toString()->toAtom();
      argv[0] = text;
      VTable* vt = toVTable(t, text);
      return korvex::callProperty(t, text, *name, argc, argv, vt, t->getBinding(vt->traits(), *name));
    }
  }
  if (!isObject(f) || isNull(f)) t->throwTypeError(kCallOfNonFunctionError, core()->newStringLatin1("value"));
  argv[0] = toAtom();
  return objectOf(f)->call(argc, argv);
}

String* XMLObject::toString() {
  return xmlNodeToString(toplevel(), node(), xmlClass()->settings(), publicNs());
}

int32_t XMLObject::nextNameIndex(int32_t index) {
  return index == 0 ? 1 : 0;
}

Atom XMLObject::nextName(int32_t index) {
  return index == 1 ? core()->internStringLatin1("0")->toAtom() : kNullObjectAtom;
}

Atom XMLObject::nextValue(int32_t index) {
  return index == 1 ? toAtom() : kUndefinedAtom;
}

}  // namespace korvex
