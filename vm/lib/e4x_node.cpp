// The E4X node tree: node classes, structural edits, names and namespaces of markup, deep copy, structural
// equality and change notifications.
#include "vm/lib/e4x_node.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "vm/core/avm_core.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr int32_t kCyclicalLoop = 1118;
constexpr int32_t kNotQName = 1084;
constexpr int32_t kPrefixNotBound = 1083;
constexpr int32_t kDuplicateAttribute = 1104;

QZgc::GC* gcOfNode(const void* node) {
  return QZgc::gcOf(node);
}

uint64_t blockBytes(const void* object) {
  return QZgc::blockHeaderOf(object)->size;
}

bool isUndefinedPrefix(const Namespace* ns) {
  return ns->prefix() == kUndefinedAtom;
}

// Prefixes compare as strings (interned ones by identity first); undefined matches only undefined.
bool samePrefix(const Namespace* a, const Namespace* b) {
  if (a->prefix() == b->prefix()) return true;
  return String::equalsNullable(namespacePrefixString(a), namespacePrefixString(b)) &&
         namespacePrefixString(a) != nullptr;
}

bool sameUri(const Namespace* a, const Namespace* b) {
  return a->uri() == b->uri() || String::equalsNullable(a->uri(), b->uri());
}

bool isEmptyUri(const Namespace* ns) {
  return !ns->uri() || ns->uri()->length() == 0;
}

bool isXmlValue(Atom a) {
  if (!isObject(a)) return false;
  auto* o = reinterpret_cast<ScriptObject*>(atomPointer(a));
  uint8_t type = o->traits()->builtinType();
  return type == kBuiltinXML || type == kBuiltinXMLList;
}

}  // namespace

// ---- holders

XmlNameRecord* XmlNameRecord::create(QZgc::GC* gc, String* name, Namespace* ns, ScriptObject* notifier) {
  auto* r = new (gc->alloc(sizeof(XmlNameRecord), XmlTreeNode::kAllocFlags)) XmlNameRecord();
  r->name = name;
  r->ns = ns;
  r->notifier = notifier;
  return r;
}

bool XmlNameRecord::gcTrace(QZgc::GC* gc, size_t) {
  name.trace(gc);
  ns.trace(gc);
  notifier.trace(gc);
  return false;
}

XmlNodeList* XmlNodeList::create(QZgc::GC* gc, uint32_t capacity) {
  return new (gc->alloc(sizeof(XmlNodeList), XmlTreeNode::kAllocFlags)) XmlNodeList(gc, capacity);
}

bool XmlNodeList::gcTrace(QZgc::GC* gc, size_t) {
  list.gcTrace(gc);
  return false;
}

XmlNamespaceList* XmlNamespaceList::create(QZgc::GC* gc, uint32_t capacity) {
  return new (gc->alloc(sizeof(XmlNamespaceList), XmlTreeNode::kAllocFlags)) XmlNamespaceList(gc, capacity);
}

bool XmlNamespaceList::gcTrace(QZgc::GC* gc, size_t) {
  list.gcTrace(gc);
  return false;
}

// ---- the base

XmlTreeNode::XmlTreeNode(XmlElementNode* parent) {
  parent_ = parent;
}

XmlTreeNode::~XmlTreeNode() = default;

bool XmlTreeNode::gcTrace(QZgc::GC* gc, size_t) {
  parent_.trace(gc);
  plainName_.trace(gc);
  record_.trace(gc);
  return false;
}

String* XmlTreeNode::localName() const {
  return record_ ? record_->name.get() : plainName_.get();
}

Namespace* XmlTreeNode::nameNamespace() const {
  return record_ ? record_->ns.get() : nullptr;
}

bool XmlTreeNode::nameAsMultiname(Multiname& out, Namespace* publicNs) const {
  String* name = localName();
  if (!name) return false;
  Namespace* ns = nameNamespace();
  out = Multiname(ns ? ns : publicNs, name, ns != nullptr);
  if (kind() == kXmlAttribute) out.setFlags(out.flags() | Multiname::kAttribute);
  return true;
}

void XmlTreeNode::assignName(AvmCore* core, String* name, Namespace* ns) {
  if (name && !name->isInterned()) name = core->internString(name);
  if (record_) {
    record_->name = name;
    record_->ns = ns;
    return;
  }
  if (!name && !ns) {
    plainName_ = nullptr;
    return;
  }
  String* prefix = ns ? namespacePrefixString(ns) : nullptr;
  if (!ns || ns->isPublic() || (prefix && prefix->length() == 0 && isEmptyUri(ns))) {
    plainName_ = name;
    return;
  }
  plainName_ = nullptr;
  record_ = XmlNameRecord::create(core->gc(), name, ns, nullptr);
}

void XmlTreeNode::assignNameFromMultiname(AvmCore* core, const Multiname* name) {
  if (!name) {
    assignName(core, nullptr, nullptr);
    return;
  }
  assignName(core, name->name(), name->namespaceCount() ? name->namespaceAt(0) : nullptr);
}

void XmlTreeNode::storeNotifier(AvmCore* core, ScriptObject* fn, Namespace* publicNs) {
  if (record_) {
    record_->notifier = fn;
    return;
  }
  record_ = XmlNameRecord::create(core->gc(), plainName_, plainName_ ? publicNs : nullptr, fn);
  plainName_ = nullptr;
}

void XmlTreeNode::dispose() {}

uint64_t XmlTreeNode::baseSizeEstimate() const {
  uint64_t size = blockBytes(this);
  if (record_) {
    size += blockBytes(record_.get());
    if (record_->name) size += record_->name->bytesUsed();
  } else if (plainName_) {
    size += plainName_->bytesUsed();
  }
  return size;
}

uint64_t XmlTreeNode::sizeEstimate() const {
  return baseSizeEstimate();
}

bool XmlTreeNode::isSimpleContent() const {
  uint32_t k = kind();
  if (k & xml_kinds::kCommentOrInstruction) return false;
  for (uint32_t i = 0, n = childCount(); i < n; i++) {
    XmlTreeNode* c = childAt(i);
    if (c && c->kind() == kXmlElement) return false;
  }
  return true;
}

bool XmlTreeNode::isComplexContent() const {
  if (kind() & xml_kinds::kNotElement) return false;
  for (uint32_t i = 0, n = childCount(); i < n; i++) {
    XmlTreeNode* c = childAt(i);
    if (c && c->kind() == kXmlElement) return true;
  }
  return false;
}

int32_t XmlTreeNode::indexInParent() const {
  XmlElementNode* p = parent();
  if (!p || kind() == kXmlAttribute) return -1;
  for (uint32_t i = 0, n = p->childCount(); i < n; i++)
    if (p->childAt(i) == this) return int32_t(i);
  return -1;
}

String* XmlTreeNode::kindName(AvmCore* core) const {
  switch (kind()) {
    case kXmlAttribute:
      return core->constant(ConstantString::attribute);
    case kXmlComment:
      return core->constant(ConstantString::comment);
    case kXmlInstruction:
      return core->constant(ConstantString::processing_instruction);
    case kXmlElement:
      return core->constant(ConstantString::element);
    default:
      return core->constant(ConstantString::text);
  }
}

const char* XmlTreeNode::allocationMetric(uint32_t kind) {
  switch (kind) {
    case kXmlAttribute:
      return ".mem.xml.attribute";
    case kXmlText:
      return ".mem.xml.text";
    case kXmlCData:
      return ".mem.xml.cdata";
    case kXmlComment:
      return ".mem.xml.comment";
    case kXmlInstruction:
      return ".mem.xml.processinginstruction";
    default:
      return ".mem.xml.element";
  }
}

// ---- value kinds

XmlValueNode::XmlValueNode(XmlElementNode* parent, String* value) : XmlTreeNode(parent) {
  value_ = value;
}

XmlValueNode::~XmlValueNode() = default;

bool XmlValueNode::gcTrace(QZgc::GC* gc, size_t cursor) {
  XmlTreeNode::gcTrace(gc, cursor);
  value_.trace(gc);
  return false;
}

uint64_t XmlValueNode::sizeEstimate() const {
  uint64_t size = baseSizeEstimate();
  if (value_) size += value_->bytesUsed();
  return size;
}

XmlTreeNode* newXmlValueNode(QZgc::GC* gc, uint32_t kind, XmlElementNode* parent, String* value) {
  switch (kind) {
    case kXmlAttribute:
      return XmlAttributeNode::create(gc, parent, value);
    case kXmlCData:
      return XmlCDataNode::create(gc, parent, value);
    case kXmlComment:
      return XmlCommentNode::create(gc, parent, value);
    case kXmlInstruction:
      return XmlInstructionNode::create(gc, parent, value);
    default:
      return XmlTextNode::create(gc, parent, value);
  }
}

// ---- elements

XmlElementNode* XmlElementNode::create(QZgc::GC* gc, XmlElementNode* parent) {
  return new (gc->alloc(sizeof(XmlElementNode), kAllocFlags)) XmlElementNode(parent);
}

bool XmlElementNode::gcTrace(QZgc::GC* gc, size_t cursor) {
  XmlTreeNode::gcTrace(gc, cursor);
  attributes_.trace(gc);
  namespaces_.trace(gc);
  inlineChild_.trace(gc);
  children_.trace(gc);
  return false;
}

uint32_t XmlElementNode::childCount() const {
  if (children_) return children_->list.length();
  return inlineChild_ ? 1 : 0;
}

XmlTreeNode* XmlElementNode::childAt(uint32_t i) const {
  if (i >= childCount()) return nullptr;
  return children_ ? children_->list.get(i) : inlineChild_.get();
}

void XmlElementNode::clearChildren() {
  children_ = nullptr;
  inlineChild_ = nullptr;
}

void XmlElementNode::convertChildrenToList() {
  if (children_) return;
  XmlNodeList* list = XmlNodeList::create(gcOfNode(this), inlineChild_ ? 2 : 1);
  if (inlineChild_) list->list.add(inlineChild_);
  children_ = list;
  inlineChild_ = nullptr;
}

XmlNodeList* XmlElementNode::childList() {
  convertChildrenToList();
  return children_;
}

void XmlElementNode::reserveChildren(uint32_t n) {
  if (!children_ && !inlineChild_) children_ = XmlNodeList::create(gcOfNode(this), std::max(n, 1u));
}

void XmlElementNode::setChildAt(uint32_t i, XmlTreeNode* node) {
  if (i == 0 && !children_ && inlineChild_) {
    inlineChild_ = node;
    return;
  }
  GCList<XmlTreeNode>& list = childList()->list;
  while (list.length() < i) list.add(nullptr);
  if (i == list.length())
    list.add(node);
  else
    list.set(i, node);
}

void XmlElementNode::insertChildAt(uint32_t i, XmlTreeNode* node) {
  childList()->list.insert(i, node);
}

void XmlElementNode::removeChildSlot(uint32_t i) {
  GCList<XmlTreeNode>& list = childList()->list;
  if (i < list.length()) list.removeAt(i);
}

void XmlElementNode::appendChildNode(XmlTreeNode* node) {
  node->setParent(this);
  if (!children_ && !inlineChild_) {
    inlineChild_ = node;
    return;
  }
  childList()->list.add(node);
}

void XmlElementNode::addAttribute(XmlTreeNode* node) {
  if (!attributes_) attributes_ = XmlNodeList::create(gcOfNode(this), 1);
  attributes_->list.add(node);
}

void XmlElementNode::reserveAttributes(uint32_t n) {
  attributes_ = XmlNodeList::create(gcOfNode(this), std::max(n, 1u));
}

void XmlElementNode::clearAttributesAndDeclarations() {
  attributes_ = nullptr;
  namespaces_ = nullptr;
}

void XmlElementNode::addDeclaration(Namespace* ns) {
  if (!namespaces_) namespaces_ = XmlNamespaceList::create(gcOfNode(this), 1);
  namespaces_->list.add(ns);
}

void XmlElementNode::removeDeclaration(uint32_t i) {
  if (namespaces_ && i < namespaces_->list.length()) namespaces_->list.removeAt(i);
}

void XmlElementNode::setNotifier(AvmCore* core, ScriptObject* fn, Namespace* publicNs) {
  storeNotifier(core, fn, publicNs);
}

ScriptObject* XmlElementNode::notifier() const {
  XmlNameRecord* r = nameRecord();
  return r ? r->notifier.get() : nullptr;
}

void XmlElementNode::checkNotAncestor(Toplevel* toplevel, const XmlTreeNode* node) const {
  for (const XmlTreeNode* p = this; p; p = p->parent())
    if (p == node) toplevel->throwTypeError(kCyclicalLoop);
}

void XmlElementNode::insertValueAt(Toplevel* toplevel, XmlObjectFactory* objects, uint32_t i,
                                   const XmlInsertValue& value) {
  if (value.isList && value.count == 0) return;
  // Every node is checked before any is linked, so a cycle leaves the element as it was.
  for (uint32_t k = 0; k < value.count; k++) checkNotAncestor(toplevel, value.nodes[k]);
  reserveChildren(std::max(value.count, 1u));
  // Beyond the end the value is appended (an index past the end would leave an empty entry before it).
  i = std::min(i, numChildren());
  if (!value.isList) {
    insertChildAt(i, nullptr);
    replaceValueAt(toplevel, objects, i, value, nullptr);
    return;
  }
  for (uint32_t k = 0; k < value.count; k++) {
    XmlTreeNode* item = value.nodes[k];
    item->setParent(this);
    insertChildAt(i + k, item);
  }
}

void XmlElementNode::replaceValueAt(Toplevel* toplevel, XmlObjectFactory* objects, uint32_t i,
                                    const XmlInsertValue& value, String* previousText) {
  // The cycle test comes first: a refused value must not leave an appended empty entry behind.
  for (uint32_t k = 0; k < value.count; k++) checkNotAncestor(toplevel, value.nodes[k]);
  AvmCore* core = toplevel->core();
  if (i >= numChildren()) {
    i = numChildren();
    childList()->list.add(nullptr);
  }
  XmlTreeNode* old = childAt(i);
  if (!value.isList && value.count == 1 && (value.nodes[0]->kind() & xml_kinds::kNotAttribute)) {
    XmlTreeNode* node = value.nodes[0];
    if (old && old != node) old->setParent(nullptr);
    node->setParent(this);
    setChildAt(i, node);
    return;
  }
  if (value.isList) {
    removeChildAt(this, i);
    insertValueAt(toplevel, objects, i, value);
    return;
  }
  String* text = value.count == 1 ? value.nodes[0]->textValue() : value.text;
  if (!text) text = core->emptyString();
  XmlTreeNode* node = XmlTextNode::create(core->gc(), this, text);
  if (old) old->setParent(nullptr);
  setChildAt(i, node);
  if (objects && hasXmlNotifier(node)) {
    String* detail = old ? old->textValue() : previousText;
    callXmlNotifiers(toplevel, objects, node, core->findPublicNamespace(),
                     core->constant(ConstantString::textSet), text->toAtom(),
                     detail ? detail->toAtom() : kNullObjectAtom);
  }
}

void XmlElementNode::declareNamespace(AvmCore* core, Namespace* ns) {
  if (!ns || isUndefinedPrefix(ns)) return;
  String* prefix = namespacePrefixString(ns);
  bool emptyPrefix = prefix && prefix->length() == 0;
  if (emptyPrefix && hasName()) {
    Namespace* own = nameNamespace();
    if (!own || isEmptyUri(own)) return;
  }
  if (namespaces_) {
    RCList<Namespace>& list = namespaces_->list;
    for (uint32_t k = list.length(); k-- > 0;) {
      Namespace* d = list.get(k);
      if (!samePrefix(d, ns)) continue;
      if (!sameUri(d, ns)) list.removeAt(k);
      break;
    }
  }
  addDeclaration(ns);
  // A name whose prefix is now bound to this declaration keeps its uri but loses the prefix; the writer
  // finds or invents one.
  auto unprefix = [&](XmlTreeNode* node) {
    Namespace* own = node->nameNamespace();
    if (!own || isUndefinedPrefix(own) || !samePrefix(own, ns)) return;
    Atom p = isEmptyUri(own) ? core->emptyString()->toAtom() : kUndefinedAtom;
    node->assignName(
        core, node->localName(),
        Namespace::create(core->gc(), p, own->uri(), kPublicNamespace, core->currentApiVersion()));
  };
  unprefix(this);
  for (uint32_t k = 0, n = attributeCount(); k < n; k++) unprefix(attributeAt(k));
}

void XmlElementNode::dispose() {
  // Iterative: the depth of a tree is the input's.
  std::vector<XmlElementNode*> pending{this};
  while (!pending.empty()) {
    XmlElementNode* e = pending.back();
    pending.pop_back();
    for (uint32_t k = 0, n = e->attributeCount(); k < n; k++) e->attributeAt(k)->dispose();
    for (uint32_t k = 0, n = e->childCount(); k < n; k++) {
      XmlTreeNode* c = e->childAt(k);
      if (!c) continue;
      c->setParent(nullptr);
      if (c->kind() == kXmlElement) pending.push_back(static_cast<XmlElementNode*>(c));
    }
    if (e != this) e->clearChildren();
  }
}

uint64_t XmlElementNode::sizeEstimate() const {
  uint64_t size = 0;
  std::vector<const XmlElementNode*> pending{this};
  while (!pending.empty()) {
    const XmlElementNode* e = pending.back();
    pending.pop_back();
    size += e->baseSizeEstimate();
    for (uint32_t k = 0, n = e->namespaceCount(); k < n; k++) size += e->namespaceAt(k)->bytesUsed();
    for (uint32_t k = 0, n = e->attributeCount(); k < n; k++) size += e->attributeAt(k)->sizeEstimate();
    for (uint32_t k = 0, n = e->childCount(); k < n; k++) {
      const XmlTreeNode* c = e->childAt(k);
      if (!c) continue;
      if (c->kind() == kXmlElement)
        pending.push_back(static_cast<const XmlElementNode*>(c));
      else
        size += c->sizeEstimate();
    }
  }
  return size;
}

// ---- names and namespaces of markup

bool xmlKeywordAt(const String* s, int32_t position, const char* text) {
  for (int32_t i = 0; text[i]; i++) {
    if (position + i >= s->length()) return false;
    uint32_t u = s->charAt(position + i);
    if (u >= 'A' && u <= 'Z') u += 'a' - 'A';
    if (u != uint32_t(text[i] >= 'A' && text[i] <= 'Z' ? text[i] + ('a' - 'A') : text[i])) return false;
  }
  return true;
}

String* namespacePrefixString(const Namespace* ns) {
  Atom p = ns->prefix();
  return isString(p) && atomPointer(p) ? reinterpret_cast<String*>(atomPointer(p)) : nullptr;
}

Namespace* newXmlNamespace(AvmCore* core, String* prefix, String* uri) {
  return core->newNamespaceWithPrefix(prefix ? core->internString(prefix)->toAtom() : kUndefinedAtom,
                                      (uri ? uri : core->emptyString())->toAtom(), kPublicNamespace);
}

Namespace* resolvePrefix(XmlTreeNode* node, Toplevel* toplevel, String*& name, bool attribute) {
  AvmCore* core = toplevel->core();
  int32_t colon = name->indexOfChar(':', 0, name->length());
  if (colon == 0) toplevel->throwTypeError(kNotQName, name);
  String* prefix = core->emptyString();
  if (colon > 0) {
    prefix = core->internSubstring(name, 0, colon);
    name = core->internSubstring(name, colon + 1, name->length());
  }
  if (attribute && prefix->length() == 0) return nullptr;
  for (XmlTreeNode* n = node; n; n = n->parent()) {
    if (n->kind() != kXmlElement) continue;
    auto* e = static_cast<XmlElementNode*>(n);
    for (uint32_t k = 0, count = e->namespaceCount(); k < count; k++) {
      Namespace* d = e->namespaceAt(k);
      String* dp = namespacePrefixString(d);
      bool match = prefix->length() == 0 ? !dp || dp->length() == 0 : dp && dp->equals(prefix);
      if (match) return d;
    }
  }
  if (prefix->equalsLatin1("xml")) {
    return Namespace::create(core->gc(), core->emptyString()->toAtom(),
                             core->internString(core->constant(ConstantString::xmlNamespaceUri)),
                             kPublicNamespace, core->currentApiVersion());
  }
  if (prefix->length() != 0) toplevel->throwTypeError(kPrefixNotBound, prefix, name);
  return nullptr;
}

void gatherInScopeNamespaces(const XmlTreeNode* node, RCList<Namespace>& out) {
  for (const XmlTreeNode* n = node; n; n = n->parent()) {
    for (uint32_t k = 0, count = n->namespaceCount(); k < count; k++) {
      Namespace* d = static_cast<const XmlElementNode*>(n)->namespaceAt(k);
      bool present = false;
      for (uint32_t j = 0, have = out.length(); j < have && !present; j++) {
        Namespace* o = out.get(j);
        present = isUndefinedPrefix(d) ? sameUri(o, d) : samePrefix(o, d);
      }
      if (!present) out.add(d);
    }
  }
}

int32_t indexOfDeclaredNamespace(const XmlElementNode* element, const Namespace* ns) {
  for (uint32_t k = 0, count = element->namespaceCount(); k < count; k++) {
    Namespace* d = element->namespaceAt(k);
    if (!sameUri(d, ns)) continue;
    if (isUndefinedPrefix(ns)) return int32_t(k);
    String* dp = namespacePrefixString(d);
    if (dp && dp->length() == 0) return -1;
    if (samePrefix(d, ns)) return int32_t(k);
  }
  return -1;
}

namespace {

// "xmlns" (any case) alone, or followed by ":" and the prefix: a namespace declaration. Answers the
// prefix (empty for the default namespace) or null for an ordinary attribute.
String* declarationPrefix(Toplevel* toplevel, String* name) {
  int32_t len = name->length();
  if (len < 5 || !xmlKeywordAt(name, 0, "xmlns")) return nullptr;
  AvmCore* core = toplevel->core();
  if (len == 5) return core->emptyString();
  if (name->charAt(5) != ':') return nullptr;
  if (len == 6) toplevel->throwTypeError(kNotQName, name);
  return core->internSubstring(name, 6, len);
}

}  // namespace

void applyTagAttributes(XmlElementNode* element, Toplevel* toplevel, const RCList<String>& pairs,
                        String* tagName, Namespace* publicNs) {
  AvmCore* core = toplevel->core();
  element->clearAttributesAndDeclarations();
  const uint32_t n = pairs.length() / 2;
  uint32_t ordinary = 0;
  for (uint32_t k = 0; k < n; k++) {
    String* prefix = declarationPrefix(toplevel, pairs.get(2 * k));
    if (!prefix) {
      ordinary++;
      continue;
    }
    if (Namespace* ns = newXmlNamespace(core, prefix, pairs.get(2 * k + 1)))
      element->declareNamespace(core, ns);
  }
  if (ordinary == 0) return;
  element->reserveAttributes(ordinary);
  for (uint32_t k = 0; k < n; k++) {
    String* written = pairs.get(2 * k);
    if (declarationPrefix(toplevel, written)) continue;
    XmlTreeNode* attribute = XmlAttributeNode::create(core->gc(), element, pairs.get(2 * k + 1));
    String* local = written;
    Namespace* ns = resolvePrefix(element, toplevel, local, true);
    attribute->assignName(core, local, ns ? ns : publicNs);
    for (uint32_t j = 0, have = element->attributeCount(); j < have; j++) {
      if (sameName(attribute, element->attributeAt(j), publicNs))
        toplevel->throwTypeError(kDuplicateAttribute, written, tagName);
    }
    element->addAttribute(attribute);
  }
}

void removeChildAt(XmlTreeNode* node, uint32_t i) {
  if (i >= node->numChildren()) return;
  if (XmlTreeNode* child = node->childAt(i)) child->setParent(nullptr);
  node->removeChildSlot(i);
}

bool sameName(const XmlTreeNode* a, const XmlTreeNode* b, Namespace* publicNs) {
  String* na = a->localName();
  String* nb = b->localName();
  if (!na || !nb) return !na && !nb;
  if ((a->kind() == kXmlAttribute) != (b->kind() == kXmlAttribute)) return false;
  if (na != nb && !na->equals(nb)) return false;
  return sameUri(a->nameNamespaceOr(publicNs), b->nameNamespaceOr(publicNs));
}

namespace {

XmlTreeNode* shallowCopy(AvmCore* core, const XmlTreeNode* src) {
  XmlTreeNode* copy = src->kind() == kXmlElement
                          ? XmlElementNode::create(core->gc(), nullptr)
                          : newXmlValueNode(core->gc(), src->kind(), nullptr, src->textValue());
  copy->assignName(core, src->localName(), src->nameNamespace());
  return copy;
}

}  // namespace

XmlTreeNode* cloneDeep(XmlTreeNode* node, Toplevel* toplevel, Namespace*, const XmlSettings& settings) {
  AvmCore* core = toplevel->core();
  XmlTreeNode* root = shallowCopy(core, node);
  // Iterative, so that the depth of the tree never meets the native stack.
  std::vector<std::pair<const XmlTreeNode*, XmlTreeNode*>> pending{{node, root}};
  while (!pending.empty()) {
    auto [src, dst] = pending.back();
    pending.pop_back();
    if (src->kind() != kXmlElement) continue;
    auto* from = static_cast<const XmlElementNode*>(src);
    auto* to = static_cast<XmlElementNode*>(dst);
    for (uint32_t k = 0, n = from->namespaceCount(); k < n; k++) to->addDeclaration(from->namespaceAt(k));
    if (uint32_t n = from->attributeCount()) {
      to->reserveAttributes(n);
      for (uint32_t k = 0; k < n; k++) {
        XmlTreeNode* a = shallowCopy(core, from->attributeAt(k));
        a->setParent(to);
        to->addAttribute(a);
      }
    }
    const uint32_t n = from->childCount();
    if (n > 1) to->reserveChildren(n);
    for (uint32_t k = 0; k < n; k++) {
      const XmlTreeNode* c = from->childAt(k);
      if (!c) continue;
      if (c->kind() == kXmlComment && settings.ignoreComments) continue;
      if (c->kind() == kXmlInstruction && settings.ignoreProcessingInstructions) continue;
      XmlTreeNode* copy = shallowCopy(core, c);
      to->appendChildNode(copy);
      if (c->kind() == kXmlElement) pending.emplace_back(c, copy);
    }
  }
  return root;
}

bool sameContent(const XmlTreeNode* a, const XmlTreeNode* b, Toplevel*, Namespace* publicNs) {
  auto shallowSame = [publicNs](const XmlTreeNode* x, const XmlTreeNode* y) {
    if (x == y) return true;
    if (x->kind() != y->kind()) return false;
    if (!sameName(x, y, publicNs)) return false;
    if (x->attributeCount() != y->attributeCount() || x->childCount() != y->childCount()) return false;
    String* vx = x->textValue();
    String* vy = y->textValue();
    return vx == vy || (vx && vy && vx->equals(vy));
  };
  std::vector<std::pair<const XmlTreeNode*, const XmlTreeNode*>> pending{{a, b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (x == y) continue;
    if (!x || !y || !shallowSame(x, y)) return false;
    for (uint32_t i = 0, n = x->attributeCount(); i < n; i++) {
      bool found = false;
      for (uint32_t j = 0; j < n && !found; j++) found = shallowSame(x->attributeAt(i), y->attributeAt(j));
      if (!found) return false;
    }
    for (uint32_t i = 0, n = x->childCount(); i < n; i++) pending.emplace_back(x->childAt(i), y->childAt(i));
  }
  return true;
}

// ---- notifications

bool hasXmlNotifier(const XmlTreeNode* node) {
  for (const XmlTreeNode* n = node; n; n = n->parent())
    if (n->notifier()) return true;
  return false;
}

void callXmlNotifiers(Toplevel*, XmlObjectFactory* objects, XmlTreeNode* target, Namespace* publicNs,
                      String* type, Atom value, Atom detail) {
  Atom targetObject = objects->wrapNode(target, publicNs);
  for (XmlTreeNode* n = target; n; n = n->parent()) {
    ScriptObject* fn = n->notifier();
    if (!fn) continue;
    Atom argv[6] = {objects->notifierReceiver(),
                    objects->wrapNode(n, publicNs),
                    type->toAtom(),
                    targetObject,
                    value,
                    detail};
    fn->call(5, argv);
  }
}

void notifyNonChild(Toplevel* toplevel, XmlObjectFactory* objects, XmlTreeNode* node, Namespace* publicNs,
                    String* type, Atom value, Atom detail) {
  if (!objects || !hasXmlNotifier(node)) return;
  callXmlNotifiers(toplevel, objects, node, publicNs, type, value, detail);
}

void notifyChild(Toplevel* toplevel, XmlObjectFactory* objects, XmlTreeNode* node, Namespace* publicNs,
                 String* type, Atom childValue, XmlTreeNode* detailNode) {
  if (!objects || !hasXmlNotifier(node) || !isXmlValue(childValue)) return;
  Atom detail = detailNode ? objects->wrapNode(detailNode, publicNs) : kUndefinedAtom;
  callXmlNotifiers(toplevel, objects, node, publicNs, type, childValue, detail);
}

}  // namespace korvex
