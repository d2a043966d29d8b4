// The node work of XML's builtin methods: insertions (with the preparation of the inserted value),
// replacement, the lists of children by kind, names and namespaces, normalisation, and the text the
// debugger shows. Property access itself is xml_property.cpp.
#include <vector>

#include "vm/core/avm_core.h"
#include "vm/core/print_writer.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/qname_object.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/xml_object.h"
#include "vm/lib/xml_property.h"
#include "vm/lib/xml_serialize.h"
#include "vm/lib/xmllist_object.h"

namespace korvex {

namespace {

constexpr int32_t kInvalidXMLName = 1117;
// Compatibility bits: inserted values are taken unconverted; an inserted node leaves its old parent.
constexpr uint32_t kUnconvertedChildValues = 1u << 0;
constexpr uint32_t kMoveInsertedNodes = 1u << 20;

bool valuesUnconverted(XMLObject* x) {
  return (x->toplevel()->compatibilityBits() & kUnconvertedChildValues) || x->core()->legacyValues;
}

String* constant(XMLObject* x, ConstantString which) {
  return x->core()->constant(which);
}

// An insertion value for the node operations; storage keeps a list's nodes while it is used.
XmlInsertValue insertValueOf(XMLObject* x, Atom v, std::vector<XmlTreeNode*>& storage) {
  if (XMLObject* node = asXMLObject(v)) {
    storage.assign(1, node->node());
    return XmlInsertValue::ofNode(storage.data());
  }
  if (XMLListObject* list = asXMLListObject(v)) {
    storage.resize(list->length());
    for (uint32_t i = 0; i < list->length(); i++) storage[i] = list->nodeAt(i);
    return XmlInsertValue::ofList(storage.data(), uint32_t(storage.size()));
  }
  return XmlInsertValue::ofText(x->core()->atomToString(v));
}

bool isWhitespaceOnly(const String* s) {
  for (int32_t i = 0, n = s ? s->length() : 0; i < n; i++) {
    uint32_t u = s->charAt(i);
    if (u != ' ' && u != '\t' && u != '\n' && u != '\r') return false;
  }
  return true;
}

Namespace* namespaceOfValue(AvmCore* core, Atom v) {
  if (isNamespace(v)) return reinterpret_cast<Namespace*>(atomPointer(v));
  return core->newNamespace(v, kPublicNamespace);
}

}  // namespace

Atom XMLObject::prepareChildValue(Atom value) {
  if (valuesUnconverted(this)) return value;
  if (!asXMLObject(value) && !asXMLListObject(value)) value = xmlClass()->toXML(value)->toAtom();
  if (toplevel()->compatibilityBits() & kMoveInsertedNodes) {
    if (XMLObject* v = asXMLObject(value)) {
      int32_t at = v->node()->indexInParent();
      if (at >= 0 && v->node()->parent()->childAt(uint32_t(at)) == v->node())
        removeChildAt(v->node()->parent(), uint32_t(at));
    }
  }
  return value;
}

XMLObject* XMLObject::addNamespace(Atom ns) {
  Namespace* n = namespaceOfValue(core(), ns);
  node()->declareNamespace(core(), n);
  notifyNonChild(toplevel(), xmlClass(), node(), publicNs(), constant(this, ConstantString::namespaceAdded),
                 n->toAtom(), kUndefinedAtom);
  return this;
}

XMLObject* XMLObject::appendChild(Atom child) {
  Atom v = prepareChildValue(child);
  Multiname all(publicNs(), nullptr, false);
  Atom children = getMultinameProperty(&all);
  asXMLListObject(children)->setUintProperty(node()->numChildren(), v);
  return this;
}

XMLObject* XMLObject::prependChild(Atom child) {
  Atom v = prepareChildValue(child);
  std::vector<XmlTreeNode*> storage;
  node()->insertValueAt(toplevel(), xmlClass(), 0, insertValueOf(this, v, storage));
  notifyChild(toplevel(), xmlClass(), node(), publicNs(), constant(this, ConstantString::nodeAdded), v,
              nullptr);
  return this;
}

Atom XMLObject::insertChild(Atom anchor, Atom child, bool after) {
  if (node()->kind() != kXmlElement) return kUndefinedAtom;
  Atom v = prepareChildValue(child);
  XmlTreeNode* n = node();
  uint32_t index;
  if (isNull(anchor)) {
    index = after ? 0 : n->numChildren();
  } else {
    XmlTreeNode* a = nullptr;
    if (XMLObject* x = asXMLObject(anchor))
      a = x->node();
    else if (XMLListObject* l = asXMLListObject(anchor); l && l->length() == 1)
      a = l->nodeAt(0);
    if (!a || n->numChildren() == 0) return kUndefinedAtom;
    int64_t found = -1;
    for (uint32_t k = 0; k < n->numChildren() && found < 0; k++)
      if (n->childAt(k) == a) found = k;
    if (found < 0) return kUndefinedAtom;
    index = uint32_t(found) + (after ? 1 : 0);
  }
  std::vector<XmlTreeNode*> storage;
  n->insertValueAt(toplevel(), xmlClass(), index, insertValueOf(this, v, storage));
  notifyChild(toplevel(), xmlClass(), n, publicNs(), constant(this, ConstantString::nodeAdded), v, nullptr);
  return toAtom();
}

XMLObject* XMLObject::replace(Atom propertyName, Atom value) {
  XmlTreeNode* n = node();
  if (n->kind() != kXmlElement) return this;
  Toplevel* t = toplevel();
  XMLClass* objects = xmlClass();
  Atom c;
  if (XMLObject* v = asXMLObject(value))
    c = objects->create(cloneDeep(v->node(), t, v->publicNs(), objects->settings()), v->publicNs())->toAtom();
  else if (XMLListObject* l = asXMLListObject(value))
    c = l->deepCopyList()->toAtom();
  else if (valuesUnconverted(this))
    c = core()->atomToString(value)->toAtom();
  else
    c = objects->toXML(core()->atomToString(value)->toAtom())->toAtom();
  std::vector<XmlTreeNode*> storage;
  uint32_t index;
  if (core()->atomToString(propertyName)->parseArrayIndex(&index)) {
    XmlTreeNode* previous = n->childAt(index);
    n->replaceValueAt(t, objects, index, insertValueOf(this, c, storage), nullptr);
    notifyChild(t, objects, n, publicNs(), constant(this, ConstantString::nodeChanged), c, previous);
    return this;
  }
  // The one-argument QName rule: "*" every name in every namespace, a string a name in the default
  // namespace.
  Atom argv[2] = {kUndefinedAtom, propertyName};
  QNameObject* q = QNameClass::asQName(QNameClass::of(t)->construct(1, argv));
  const Multiname& m = q->name();
  int64_t found = -1;
  for (uint32_t k = n->numChildren(); k-- > 0;) {
    XmlTreeNode* child = n->childAt(k);
    if (!child || !xmlNameMatches(m, child, publicNs())) continue;
    if (found >= 0) {
      XmlTreeNode* later = n->childAt(uint32_t(found));
      removeChildAt(n, uint32_t(found));
      if (later && later->kind() == kXmlElement)
        notifyChild(t, objects, n, publicNs(), constant(this, ConstantString::nodeRemoved),
                    objects->wrapNode(later, publicNs()), nullptr);
    }
    found = k;
  }
  if (found < 0) return this;
  XmlTreeNode* previous = n->childAt(uint32_t(found));
  n->replaceValueAt(t, objects, uint32_t(found), insertValueOf(this, c, storage), nullptr);
  if (previous)
    notifyChild(t, objects, n, publicNs(), constant(this, ConstantString::nodeChanged), c, previous);
  else
    notifyChild(t, objects, n, publicNs(), constant(this, ConstantString::nodeAdded), c, nullptr);
  return this;
}

XMLObject* XMLObject::setChildren(Atom value) {
  Multiname all(publicNs(), nullptr, false);
  setMultinameProperty(&all, value);
  return this;
}

Atom XMLObject::childrenOfKinds(uint32_t kinds, const Multiname* name) {
  XMLListObject* list = XMLListClass::of(toplevel())->create(toAtom(), nullptr);
  XmlTreeNode* n = node();
  for (uint32_t k = 0; k < n->numChildren(); k++) {
    XmlTreeNode* child = n->childAt(k);
    if (!child || !(child->kind() & kinds)) continue;
    if (name && !xmlNameMatches(*name, child, publicNs())) continue;
    list->appendNode(child);
  }
  return list->toAtom();
}

Atom XMLObject::namedChildrenOfKind(uint32_t kind, Atom name) {
  Multiname source;
  toplevel()->toXMLName(name, source);
  Multiname m;
  normalizeXmlName(toplevel(), source, m);
  if (m.isAttribute()) return XMLListClass::of(toplevel())->create(toAtom(), nullptr)->toAtom();
  return childrenOfKinds(kind, &m);
}

Atom XMLObject::child(Atom name) {
  uint32_t index;
  if (core()->atomToString(name)->parseArrayIndex(&index)) {
    XMLListObject* list = XMLListClass::of(toplevel())->create();
    if (XmlTreeNode* c = node()->childAt(index)) list->appendNode(c);
    return list->toAtom();
  }
  return getAtomProperty(name);
}

ArrayObject* XMLObject::inScopeNamespaces() {
  RCList<Namespace> found(core()->gc(), 4);
  gatherInScopeNamespaces(node(), found);
  ArrayObject* out = ArrayClass::of(toplevel())->newArray(found.length());
  for (uint32_t k = 0; k < found.length(); k++) out->push(found.get(k)->toAtom());
  if (found.length() == 0) out->push(core()->findPublicNamespace()->toAtom());
  return out;
}

ArrayObject* XMLObject::namespaceDeclarations() {
  ArrayObject* out = ArrayClass::of(toplevel())->newArray();
  XmlTreeNode* n = node();
  if (n->kind() != kXmlElement) return out;
  RCList<Namespace> ancestors(core()->gc(), 4);
  if (n->parent()) gatherInScopeNamespaces(n->parent(), ancestors);
  auto* e = static_cast<XmlElementNode*>(n);
  for (uint32_t k = 0; k < e->namespaceCount(); k++) {
    Namespace* d = e->namespaceAt(k);
    String* prefix = namespacePrefixString(d);
    bool hidden = false;
    if (prefix && prefix->length() > 0) {
      for (uint32_t j = 0; j < ancestors.length() && !hidden; j++) {
        String* p = namespacePrefixString(ancestors.get(j));
        hidden = p && p->equals(prefix) && String::equalsNullable(ancestors.get(j)->uri(), d->uri());
      }
    } else {
      hidden = !d->uri() || d->uri()->length() == 0;
      for (uint32_t j = 0; j < ancestors.length() && !hidden; j++)
        hidden = String::equalsNullable(ancestors.get(j)->uri(), d->uri());
    }
    if (!hidden) out->push(d->toAtom());
  }
  return out;
}

Atom XMLObject::name() {
  Multiname m;
  if (!node()->nameAsMultiname(m, publicNs())) return kNullObjectAtom;
  return QNameClass::of(toplevel())->newQName(m)->toAtom();
}

Atom XMLObject::namespaceOf(Atom prefix, int32_t argc) {
  RCList<Namespace> scope(core()->gc(), 4);
  gatherInScopeNamespaces(node(), scope);
  XmlTreeNode* n = node();
  if (argc > 0) {
    String* wanted = core()->internString(core()->atomToString(prefix));
    for (uint32_t k = 0; k < scope.length(); k++) {
      String* p = namespacePrefixString(scope.get(k));
      if (p && (p == wanted || p->equals(wanted))) return scope.get(k)->toAtom();
    }
    return kUndefinedAtom;
  }
  if (n->kind() & xml_kinds::kContentValues) return kNullObjectAtom;
  XmlMarkupWriter writer(toplevel(), xmlClass()->settings(), publicNs());
  return writer.findNamespaceForName(n->nameNamespaceOr(publicNs()), scope, n->kind() == kXmlAttribute)
      ->toAtom();
}

XMLObject* XMLObject::normalize() {
  Toplevel* t = toplevel();
  XMLClass* objects = xmlClass();
  const bool notify = hasXmlNotifier(node());
  // (element, index of its next child): elements are normalised depth first, without recursion.
  std::vector<std::pair<XmlTreeNode*, uint32_t>> open{{node(), 0}};
  while (!open.empty()) {
    XmlTreeNode* e = open.back().first;
    uint32_t k = open.back().second;
    if (k >= e->numChildren()) {
      open.pop_back();
      continue;
    }
    XmlTreeNode* child = e->childAt(k);
    if (child && child->kind() == kXmlElement) {
      open.back().second = k + 1;
      open.emplace_back(child, 0);
      continue;
    }
    if (!child || !(child->kind() & xml_kinds::kTextOrCData)) {
      open.back().second = k + 1;
      continue;
    }
    String* before = child->textValue();
    String* text = before ? before : core()->emptyString();
    while (k + 1 < e->numChildren()) {
      XmlTreeNode* next = e->childAt(k + 1);
      if (!next || !(next->kind() & xml_kinds::kTextOrCData)) break;
      if (next->textValue()) text = core()->concatStrings(text, next->textValue());
      removeChildAt(e, k + 1);
      if (notify)
        notifyChild(t, objects, e, publicNs(), constant(this, ConstantString::nodeRemoved),
                    objects->wrapNode(next, publicNs()), nullptr);
    }
    if (isWhitespaceOnly(text)) {
      removeChildAt(e, k);
      if (notify)
        notifyChild(t, objects, e, publicNs(), constant(this, ConstantString::nodeRemoved),
                    objects->wrapNode(child, publicNs()), nullptr);
      continue;
    }
    if (text != before) {
      child->setTextValue(text);
      if (notify)
        notifyNonChild(t, objects, child, publicNs(), constant(this, ConstantString::textSet), text->toAtom(),
                       before ? before->toAtom() : kUndefinedAtom);
    }
    open.back().second = k + 1;
  }
  return this;
}

XMLObject* XMLObject::removeNamespace(Atom nsValue) {
  if (node()->kind() != kXmlElement) return this;
  Namespace* ns = namespaceOfValue(core(), nsValue);
  XmlMarkupWriter writer(toplevel(), xmlClass()->settings(), publicNs());
  std::vector<XmlElementNode*> pending{static_cast<XmlElementNode*>(node())};
  while (!pending.empty()) {
    XmlElementNode* e = pending.back();
    pending.pop_back();
    // A declaration that the element's name or an attribute's name uses stays.
    RCList<Namespace> own(core()->gc(), e->namespaceCount());
    for (uint32_t k = 0; k < e->namespaceCount(); k++) own.add(e->namespaceAt(k));
    auto uses = [&](const XmlTreeNode* named) {
      return named->hasName() && writer.findNamespaceForName(named->nameNamespaceOr(publicNs()), own,
                                                             named->kind() == kXmlAttribute) == ns;
    };
    bool used = uses(e);
    for (uint32_t k = 0; k < e->attributeCount() && !used; k++) used = uses(e->attributeAt(k));
    if (used) continue;
    int32_t at = indexOfDeclaredNamespace(e, ns);
    if (at >= 0) e->removeDeclaration(uint32_t(at));
    for (uint32_t k = e->numChildren(); k-- > 0;) {
      XmlTreeNode* c = e->childAt(k);
      if (c && c->kind() == kXmlElement) pending.push_back(static_cast<XmlElementNode*>(c));
    }
    notifyNonChild(toplevel(), xmlClass(), e, publicNs(), constant(this, ConstantString::namespaceRemoved),
                   ns->toAtom(), kUndefinedAtom);
  }
  return this;
}

void XMLObject::setLocalName(Atom name) {
  XmlTreeNode* n = node();
  if (n->kind() & xml_kinds::kTextCDataComment) return;
  String* local;
  if (QNameObject* q = QNameClass::asQName(name))
    local = q->localName();
  else
    local = core()->internString(core()->atomToString(name));
  if (!core()->isXMLName(local->toAtom())) toplevel()->throwTypeError(kInvalidXMLName, local);
  if (!n->hasName()) return;
  String* previous = n->localName();
  n->assignName(core(), local, n->nameNamespace());
  notifyNonChild(toplevel(), xmlClass(), n, publicNs(), constant(this, ConstantString::nameSet),
                 local->toAtom(), previous ? previous->toAtom() : kUndefinedAtom);
}

void XMLObject::setName(Atom name) {
  XmlTreeNode* n = node();
  if (n->kind() & xml_kinds::kTextCDataComment) return;
  Atom source = name;
  if (QNameObject* q = QNameClass::asQName(name); q && !q->uri()) source = q->localName()->toAtom();
  Atom argv[2] = {kUndefinedAtom, source};
  QNameObject* q = QNameClass::asQName(QNameClass::of(toplevel())->construct(1, argv));
  String* local = q->localName();
  if (!core()->isXMLName(local->toAtom())) toplevel()->throwTypeError(kInvalidXMLName, local);
  if (!n->hasName()) return;
  String* previous = n->localName();
  if (n->kind() == kXmlInstruction) {
    n->assignName(core(), local, nullptr);
  } else {
    Namespace* ns = q->name().namespaceCount() ? q->name().namespaceAt(0) : nullptr;
    n->assignName(core(), local, ns);
    if (ns && ns->uri() && ns->uri()->length() > 0) {
      XmlTreeNode* declarer = n->kind() == kXmlAttribute ? n->parent() : n;
      if (declarer) declarer->declareNamespace(core(), ns);
    }
  }
  notifyNonChild(toplevel(), xmlClass(), n, publicNs(), constant(this, ConstantString::nameSet), name,
                 previous ? previous->toAtom() : kUndefinedAtom);
}

void XMLObject::setNamespace(Atom nsValue) {
  XmlTreeNode* n = node();
  if (n->kind() & xml_kinds::kContentValues) return;
  Namespace* ns;
  if (isNamespace(nsValue)) {
    Namespace* given = reinterpret_cast<Namespace*>(atomPointer(nsValue));
    ns =
        Namespace::create(core()->gc(), given->prefix(), given->uri(), kPublicNamespace, given->apiVersion());
  } else {
    ns = namespaceOfValue(core(), nsValue);
  }
  if (n->hasName()) n->assignName(core(), n->localName(), ns);
  XmlTreeNode* declarer = n->kind() == kXmlAttribute ? n->parent() : n;
  if (declarer) declarer->declareNamespace(core(), ns);
  notifyNonChild(toplevel(), xmlClass(), n, publicNs(), constant(this, ConstantString::namespaceSet),
                 ns->toAtom(), kUndefinedAtom);
}

String* XMLObject::describeForDebugger() {
  StringOutputStream identity;
  PrintWriter w(core(), &identity);
  printIdentity(w);
  XmlMarkupWriter writer(toplevel(), xmlClass()->settings(), publicNs());
  RCList<Namespace> none(core()->gc(), 0);
  writer.writeMarkup(node(), none, 0, false);
  String* head =
      core()->newStringUTF8(reinterpret_cast<const uint8_t*>(identity.c_str()), int32_t(identity.length()));
  String* s = core()->concatStrings(head, core()->newStringLatin1(" "));
  s = core()->concatStrings(s, node()->kindName(core()));
  s = core()->concatStrings(s, core()->newStringLatin1(" "));
  return core()->concatStrings(s, writer.result());
}

}  // namespace korvex
