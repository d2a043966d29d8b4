// The node records, their strings and name parts, the tree operations and the script objects bound to
// nodes. The list of children is the order; the sibling and first-child links mirror it (in version-5
// content the placeholders of declarations are left out of them).
#include "legacy/xml/xml_node.h"

#include <utility>
#include <vector>

#include "legacy/xml/xml_text.h"
#include "player/core/legacy/legacy_host.h"

namespace coreplayer {

namespace {

constexpr uint32_t kXmlRecordFlags =
    QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;

bool xmlContentIsVersion5(LegacyBridge& bridge) {
  return bridge.host().contentVersion() == 5;
}

// The node record of an object of the XML kinds.
XmlNode* recordOfXmlObject(ScriptObject* o) {
  if (!o || (o->kind != kObjectXml && o->kind != kObjectXmlNode)) return nullptr;
  const ObjectAuxiliary* aux = o->auxiliaryRecord(false);
  if (!aux || !aux->nativeDataTraced()) return nullptr;
  return dynamic_cast<XmlNode*>(reinterpret_cast<QZgc::GCObject*>(aux->nativeData()));
}

// A new plain object holding copies of the object's own properties, in its order.
ScriptObject* copyOwnAttributes(LegacyBridge& bridge, ScriptObject* from) {
  ScriptObject* copy = bridge.createScriptObject();
  PropertyIterator it;
  ScriptObject::initPropertyIterator(it, from, false);
  while (PropertyEntry* slot = ScriptObject::nextProperty(it))
    copy->setSlot(slot->name(), slot->plainValue(), 0);
  return copy;
}

bool startsWithXmlns(const VexilString16& name) {
  return VexilString16::startsWithAscii(name, "xmlns") && name.length() >= 5;
}

// The prefix an "xmlns" attribute declares: empty for the default declaration.
VexilString16 declaredPrefix(LegacyBridge& bridge, const VexilString16& name) {
  String16Owner& strings = bridge.host().strings();
  if (name.length() < 7 || name.chars()[5] != ':') return VexilString16::initEmpty(strings);
  return VexilString16::substring(strings, name, 6, -1);
}

}  // namespace

XmlNode* xmlNodeOf(ScriptAtom value) {
  return recordOfXmlObject(atomKind(value) == kKindObject ? atomObject(value) : nullptr);
}

XmlDocument* xmlDocumentOf(ScriptAtom value) {
  XmlNode* n = xmlNodeOf(value);
  return n && n->isDocument() ? static_cast<XmlDocument*>(n) : nullptr;
}

// ---- construction

XmlNode* XmlNode::make(LegacyBridge& bridge, uint8_t type, int32_t offset, int32_t length, StringRep16* text,
                       ScriptObject* object) {
  QZgc::GC* gc = bridge.host().collector();
  auto* n = new (gc->alloc(sizeof(XmlNode), kXmlRecordFlags)) XmlNode(gc, type);
  n->textKind = type == kXmlElementNode ? kXmlNameText : kXmlValueText;
  n->sliceOffset_ = offset;
  n->sliceLength_ = length;
  n->text_ = text;
  if (object) n->bind(object, kObjectXmlNode);
  return n;
}

XmlDocument* XmlDocument::make(LegacyBridge& bridge, StringRep16* source, ScriptObject* object) {
  QZgc::GC* gc = bridge.host().collector();
  auto* d = new (gc->alloc(sizeof(XmlDocument), kXmlRecordFlags)) XmlDocument(gc);
  d->textKind = kXmlNoText;
  if (object) d->bind(object, kObjectXml);
  if (source && source->length() > 0) parseXml(d, source, bridge);
  return d;
}

bool XmlNode::gcTrace(QZgc::GC* gc, size_t) {
  next_.trace(gc);
  previous_.trace(gc);
  parent_.trace(gc);
  firstChild_.trace(gc);
  attributes_.trace(gc);
  text_.trace(gc);
  prefix_.trace(gc);
  localName_.trace(gc);
  namespaceUri_.trace(gc);
  childNodes_.trace(gc);
  scriptObject_.trace(gc);
  children_.gcTrace(gc);
  return false;
}

bool XmlDocument::gcTrace(QZgc::GC* gc, size_t cursor) {
  contentType_.trace(gc);
  xmlDecl_.trace(gc);
  docTypeDecl_.trace(gc);
  return XmlNode::gcTrace(gc, cursor);
}

void XmlNode::bind(ScriptObject* object, uint8_t kind) {
  scriptObject_ = object;
  object->kind = kind;
  object->setNativePointer(this);
}

void XmlNode::resetNode(LegacyBridge& bridge, StringRep16* text) {
  next_ = nullptr;
  previous_ = nullptr;
  parent_ = nullptr;
  removeAllChildren(bridge);
  attributes_ = nullptr;
  text_ = text;
  textKind = kXmlNoText;
  sliceOffset_ = sliceLength_ = 0;
  clearNameCaches();
}

// ---- strings

VexilString16 XmlNode::text(LegacyBridge& bridge) {
  String16Owner& strings = bridge.host().strings();
  if (!text_) return VexilString16::initEmpty(strings);
  if (sliceLength_ == 0) return sliceOffset_ ? VexilString16::initEmpty(strings) : VexilString16(text_.get());
  if (int64_t(text_->length()) < int64_t(sliceOffset_) + sliceLength_ || sliceOffset_ < 0)
    return VexilString16::initEmpty(strings);
  return VexilString16::substring(strings, VexilString16(text_.get()), sliceOffset_,
                                  sliceOffset_ + sliceLength_);
}

VexilString16 XmlNode::name(LegacyBridge& bridge) {
  return textKind == kXmlNameText ? text(bridge) : VexilString16();
}

VexilString16 XmlNode::value(LegacyBridge& bridge) {
  if (textKind == kXmlEncodedValueText) {
    const VexilString16 decoded = decodeXmlEntities(bridge, text(bridge));
    text_ = decoded.rep();
    sliceOffset_ = sliceLength_ = 0;
    textKind = kXmlValueText;
    return decoded;
  }
  return textKind == kXmlValueText ? text(bridge) : VexilString16();
}

void XmlNode::setName(StringRep16* name) {
  text_ = name;
  textKind = kXmlNameText;
  sliceOffset_ = sliceLength_ = 0;
  clearNameCaches();
}

void XmlNode::setValue(StringRep16* value) {
  text_ = value;
  textKind = kXmlValueText;
  sliceOffset_ = sliceLength_ = 0;
}

void XmlNode::clearNameCaches() {
  prefix_ = nullptr;
  localName_ = nullptr;
  namespaceUri_ = nullptr;
}

bool XmlNode::splitName(LegacyBridge& bridge, VexilString16* before, VexilString16* after) {
  const VexilString16 n = name(bridge);
  const int32_t colon = VexilString16::indexOf(n, ':', 0);
  if (colon < 0 || colon == int32_t(n.length()) - 1) return false;
  String16Owner& strings = bridge.host().strings();
  *before = VexilString16::substring(strings, n, 0, colon);
  *after = VexilString16::substring(strings, n, colon + 1, -1);
  return true;
}

VexilString16 XmlNode::prefix(LegacyBridge& bridge) {
  if (textKind != kXmlNameText) return VexilString16();
  if (!prefix_) {
    VexilString16 before, after;
    prefix_ = splitName(bridge, &before, &after) ? before.rep()
                                                 : VexilString16::initEmpty(bridge.host().strings()).rep();
  }
  return VexilString16(prefix_.get());
}

VexilString16 XmlNode::localName(LegacyBridge& bridge) {
  if (textKind != kXmlNameText) return VexilString16();
  if (!localName_) {
    VexilString16 before, after;
    localName_ = splitName(bridge, &before, &after) ? after.rep() : name(bridge).rep();
  }
  return VexilString16(localName_.get());
}

VexilString16 XmlNode::namespaceUri(LegacyBridge& bridge) {
  if (textKind != kXmlNameText) return VexilString16();
  if (!namespaceUri_) {
    VexilString16 uri = namespaceForPrefix(bridge, prefix(bridge));
    namespaceUri_ = uri.rep() ? uri.rep() : VexilString16::initEmpty(bridge.host().strings()).rep();
  }
  return VexilString16(namespaceUri_.get());
}

namespace {

// Walks from the node to the root over each node's "xmlns" attributes (declared prefix, value), the last
// stored first, until the visitor answers a result.
template <class Visit>
VexilString16 searchXmlnsDeclarations(LegacyBridge& bridge, XmlNode* from, Visit visit) {
  for (XmlNode* n = from; n; n = n->parent()) {
    PropertyIterator it;
    ScriptObject::initPropertyIterator(it, n->attributesIfAny(), true);
    while (PropertyEntry* slot = ScriptObject::nextProperty(it)) {
      const VexilString16 attribute(slot->nameString());
      if (!startsWithXmlns(attribute)) continue;
      VexilString16 found =
          visit(declaredPrefix(bridge, attribute), bridge.coerceToString16(slot->plainValue()));
      if (found.rep()) return found;
    }
  }
  return VexilString16();
}

}  // namespace

VexilString16 XmlNode::namespaceForPrefix(LegacyBridge& bridge, const VexilString16& prefix) {
  return searchXmlnsDeclarations(bridge, this, [&](const VexilString16& declared, const VexilString16& uri) {
    return VexilString16::equals(declared, prefix) ? uri : VexilString16();
  });
}

VexilString16 XmlNode::prefixForNamespace(LegacyBridge& bridge, const VexilString16& uri) {
  return searchXmlnsDeclarations(bridge, this,
                                 [&](const VexilString16& declared, const VexilString16& value) {
                                   return VexilString16::equals(value, uri) ? declared : VexilString16();
                                 });
}

// ---- objects

ScriptObject* XmlNode::attributes(LegacyBridge& bridge) {
  if (!attributes_) attributes_ = bridge.createScriptObject();
  return attributes_;
}

ScriptObject* XmlNode::scriptObject(LegacyBridge& bridge, bool create) {
  if (scriptObject_ || !create) return scriptObject_;
  if (isPlaceholder() && !xmlContentIsVersion5(bridge)) return nullptr;
  ScriptObject* o = bridge.createScriptObject();
  bridge.attachClassByName(o, "XMLNode", false);
  bind(o, kObjectXmlNode);
  o->addNativeProperties(kXmlNodeProperties, &xmlNodeProperty, 0);
  return o;
}

ScriptObject* XmlNode::childNodes(LegacyBridge& bridge) {
  if (!childNodes_) childNodes_ = bridge.newArray(0);
  refreshChildNodes(bridge);
  return childNodes_;
}

void XmlNode::refreshChildNodes(LegacyBridge& bridge) {
  ScriptObject* array = childNodes_;
  if (!array) return;
  array->setLength(0, false);
  for (uint32_t i = 0; i < childCount(); i++) {
    ScriptObject* o = childAt(i)->scriptObject(bridge, true);
    array->pushElement(o ? objectAtom(o) : kUndefinedValue, 0);
  }
}

// ---- the tree

XmlNode* XmlNode::lastLinkedChild() const {
  XmlNode* last = firstChild_;
  while (last && last->next_) last = last->next_;
  return last;
}

bool XmlNode::isAncestorOf(const XmlNode* node) const {
  for (const XmlNode* p = node ? node->parent_.get() : nullptr; p; p = p->parent_)
    if (p == this) return true;
  return false;
}

void XmlNode::linkChildAt(LegacyBridge& bridge, uint32_t i) {
  XmlNode* child = childAt(i);
  XmlNode* before = nullptr;
  XmlNode* after = nullptr;
  const uint32_t n = childCount();
  if (xmlContentIsVersion5(bridge)) {
    if (child->isPlaceholder()) {
      child->previous_ = nullptr;
      child->next_ = nullptr;
      return;
    }
    for (uint32_t j = i; j-- > 0 && !before;)
      if (!childAt(j)->isPlaceholder()) before = childAt(j);
    for (uint32_t j = i + 1; j < n && !after; j++)
      if (!childAt(j)->isPlaceholder()) after = childAt(j);
  } else {
    before = i > 0 ? childAt(i - 1) : nullptr;
    after = i + 1 < n ? childAt(i + 1) : nullptr;
  }
  child->previous_ = before;
  child->next_ = after;
  if (before)
    before->next_ = child;
  else
    firstChild_ = child;
  if (after) after->previous_ = child;
}

void XmlNode::adoptChild(LegacyBridge& bridge, XmlNode* child) {
  children_.add(child);
  child->parent_ = this;
  linkChildAt(bridge, childCount() - 1);
  refreshChildNodes(bridge);
}

void XmlNode::appendChild(LegacyBridge& bridge, XmlNode* child) {
  if (!child || child == this || child->isAncestorOf(this) || child->parent_ == this) return;
  if (child->parent_) child->parent_->removeChild(bridge, child);
  adoptChild(bridge, child);
}

void XmlNode::insertBefore(LegacyBridge& bridge, XmlNode* child, XmlNode* before) {
  if (!before) {
    appendChild(bridge, child);
    return;
  }
  // A node inserted under its own descendant would make the tree a cycle: refused as appendChild refuses.
  if (!child || before->parent_ != this || child->parent_ == this || child == this ||
      child->isAncestorOf(this))
    return;
  if (child->parent_) child->parent_->removeChild(bridge, child);
  const int32_t found = children_.indexOf(before);
  const uint32_t at = found < 0 ? childCount() : uint32_t(found);
  children_.insert(at, child);
  child->parent_ = this;
  linkChildAt(bridge, at);
  refreshChildNodes(bridge);
}

void XmlNode::removeChild(LegacyBridge& bridge, XmlNode* child) {
  if (!child || child->parent_ != this) return;
  XmlNode* before = child->previous_;
  XmlNode* after = child->next_;
  if (before)
    before->next_ = after;
  else if (firstChild_ == child)
    firstChild_ = after;
  if (after) after->previous_ = before;
  const int32_t at = children_.indexOf(child);
  if (at >= 0) children_.removeAt(uint32_t(at));
  child->previous_ = nullptr;
  child->next_ = nullptr;
  child->parent_ = nullptr;
  refreshChildNodes(bridge);
}

void XmlNode::removeAllChildren(LegacyBridge& bridge) {
  for (uint32_t i = 0; i < childCount(); i++) {
    XmlNode* c = childAt(i);
    c->previous_ = nullptr;
    c->next_ = nullptr;
    c->parent_ = nullptr;
  }
  children_.clear();
  firstChild_ = nullptr;
  refreshChildNodes(bridge);
}

XmlNode* XmlNode::copyAlone(LegacyBridge& bridge) {
  XmlNode* copy = make(bridge, nodeType, sliceOffset_, sliceLength_, text_, nullptr);
  copy->textKind = textKind;
  if (attributes_) copy->attributes_ = copyOwnAttributes(bridge, attributes_);
  return copy;
}

XmlNode* XmlNode::cloneNode(LegacyBridge& bridge, bool deep) {
  XmlNode* root = copyAlone(bridge);
  if (!deep) return root;
  // Each copy is appended to its parent's copy before it waits on the stack, so the collector reaches it
  // through the root.
  std::vector<std::pair<XmlNode*, XmlNode*>> pending{{this, root}};
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    for (uint32_t i = 0; i < from->childCount(); i++) {
      XmlNode* child = from->childAt(i);
      XmlNode* copy = child->copyAlone(bridge);
      to->adoptChild(bridge, copy);
      pending.emplace_back(child, copy);
    }
  }
  return root;
}

// ---- native properties

const char* const kXmlNodeProperties[] = {
    "attributes", "childNodes", "firstChild",      "lastChild", "nextSibling", "nodeName",     "nodeType",
    "nodeValue",  "parentNode", "previousSibling", "prefix",    "localName",   "namespaceURI", ""};

namespace {

enum XmlNodeProperty : uint64_t {
  kXmlAttributesProperty,
  kXmlChildNodesProperty,
  kXmlFirstChildProperty,
  kXmlLastChildProperty,
  kXmlNextSiblingProperty,
  kXmlNodeNameProperty,
  kXmlNodeTypeProperty,
  kXmlNodeValueProperty,
  kXmlParentNodeProperty,
  kXmlPreviousSiblingProperty,
  kXmlPrefixProperty,
  kXmlLocalNameProperty,
  kXmlNamespaceUriProperty,
};

ScriptAtom linkedNodeValue(LegacyBridge& bridge, XmlNode* node) {
  ScriptObject* o = node ? node->scriptObject(bridge, true) : nullptr;
  return o ? objectAtom(o) : kNullValue;
}

ScriptAtom textOrNull(const VexilString16& s) {
  return s.rep() ? stringAtom(s.rep()) : kNullValue;
}

void readXmlNodeProperty(LegacyBridge& bridge, XmlNode* node, uint64_t property, ScriptAtom* out) {
  switch (property) {
    case kXmlAttributesProperty:
      *out = objectAtom(node->attributes(bridge));
      return;
    case kXmlChildNodesProperty:
      *out = objectAtom(node->childNodes(bridge));
      return;
    case kXmlFirstChildProperty:
      *out = linkedNodeValue(bridge, node->firstChild());
      return;
    case kXmlLastChildProperty:
      *out = linkedNodeValue(bridge, node->lastLinkedChild());
      return;
    case kXmlNextSiblingProperty:
      *out = linkedNodeValue(bridge, node->nextSibling());
      return;
    case kXmlNodeNameProperty:
      *out = textOrNull(node->name(bridge));
      return;
    case kXmlNodeTypeProperty:
      *out = intAtom(node->nodeType);
      return;
    case kXmlNodeValueProperty:
      *out = textOrNull(node->value(bridge));
      return;
    case kXmlParentNodeProperty:
      *out = linkedNodeValue(bridge, node->parent());
      return;
    case kXmlPreviousSiblingProperty:
      *out = linkedNodeValue(bridge, node->previousSibling());
      return;
    case kXmlPrefixProperty:
      *out = textOrNull(node->prefix(bridge));
      return;
    case kXmlLocalNameProperty:
      *out = textOrNull(node->localName(bridge));
      return;
    case kXmlNamespaceUriProperty:
      *out = textOrNull(node->namespaceUri(bridge));
      return;
    default:
      return;
  }
}

void writeXmlNodeProperty(LegacyBridge& bridge, XmlNode* node, uint64_t property, ScriptAtom value) {
  switch (property) {
    case kXmlAttributesProperty:
      if (atomKind(value) == kKindObject && atomObject(value))
        node->setAttributes(copyOwnAttributes(bridge, atomObject(value)));
      return;
    case kXmlNodeNameProperty:
      if (atomKind(value) != kKindUndefined) node->setName(bridge.coerceToString16(value).rep());
      return;
    case kXmlNodeValueProperty:
      if (atomKind(value) != kKindUndefined) node->setValue(bridge.coerceToString16(value).rep());
      return;
    default:
      return;
  }
}

}  // namespace

void xmlNodeProperty(NativeCallInfo& call) {
  XmlNode* node = xmlNodeOf(call.thisValue);
  LegacyBridge* bridge = node ? LegacyBridge::of(QZgc::gcOf(node)) : nullptr;
  if (!bridge || !node) return;
  const uint64_t property = call.index / 2;
  if (call.index % 2 == 0)
    readXmlNodeProperty(*bridge, node, property, &call.result);
  else if (call.argc >= 1)
    writeXmlNodeProperty(*bridge, node, property, call.args[0]);
}

}  // namespace coreplayer
