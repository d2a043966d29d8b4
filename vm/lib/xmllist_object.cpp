// XMLList values: the item list with its lazily derived target, the list primitives the XML operations
// build on, the property operations that map the XML ones over the items, assignment through a list
// (which creates the missing node in the target's tree) and the conversion of values to lists.
#include "vm/lib/xmllist_object.h"

#include <vector>

#include "vm/core/avm_core.h"
#include "vm/core/constant_strings.h"
#include "vm/core/error_messages.h"
#include "vm/core/namespace.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/lib/e4x_node.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/xml_object.h"
#include "vm/lib/xml_parser.h"
#include "vm/lib/xml_property.h"
#include "vm/lib/xml_serialize.h"

namespace korvex {

namespace {

constexpr int32_t kNullPointer = 1009;
constexpr int32_t kConvertUndefined = 1010;
constexpr int32_t kNotAFunction = 1006;
constexpr int32_t kAssignToList = 1089;
constexpr Atom kRawNodeTag = 7;

Atom rawItem(XmlTreeNode* node) {
  return reinterpret_cast<uintptr_t>(node) | kRawNodeTag;
}

bool isRawItem(Atom a) {
  return atomTag(a) == kRawNodeTag && atomPointer(a);
}

XmlTreeNode* rawNode(Atom a) {
  return reinterpret_cast<XmlTreeNode*>(atomPointer(a));
}

bool isEmptyList(Atom a) {
  XMLListObject* l = asXMLListObject(a);
  return l && l->length() == 0;
}

bool isNonEmptyList(Atom a) {
  XMLListObject* l = asXMLListObject(a);
  return l && l->length() > 0;
}

XmlElementNode* asElement(XmlTreeNode* n) {
  return n && n->kind() == kXmlElement ? static_cast<XmlElementNode*>(n) : nullptr;
}

// The nodes of a list's items, in order.
std::vector<XmlTreeNode*> nodesOf(const XMLListObject* list) {
  std::vector<XmlTreeNode*> nodes(list->length());
  for (uint32_t i = 0; i < list->length(); i++) nodes[i] = list->nodeAt(i);
  return nodes;
}

}  // namespace

XMLListObject* asXMLListObject(Atom a) {
  if (!isObject(a) || !atomPointer(a)) return nullptr;
  auto* o = reinterpret_cast<ScriptObject*>(atomPointer(a));
  return o->traits()->builtinType() == kBuiltinXMLList ? static_cast<XMLListObject*>(o) : nullptr;
}

// ---- XMLListObject: the list

XMLListObject::XMLListObject(VTable* ivtable, ScriptObject* delegate, Atom targetObject,
                             const Multiname* targetProperty)
    : ScriptObject(ivtable, delegate), items_(QZgc::gcOf(this), 0) {
  setTargetObject(targetObject);
  setTargetProperty(targetProperty);
}

XMLListObject::~XMLListObject() {
  targetProperty_.clear();
  releaseAtomSlot(&targetObject_);
  if (!items_.destroyed()) {
    // Items that died in the same sweep are not touched (releaseAtomSlot checks).
    Atom* words = items_.words();
    for (uint32_t i = 0, n = items_.length(); i < n; i++) releaseAtomSlot(&words[i]);
    items_.destroy();
  }
}

bool XMLListObject::gcTrace(QZgc::GC* gc, size_t) {
  traceInstance(gc);
  targetProperty_.trace(gc);
  gc->markAtom(targetObject_);
  items_.gcTrace(gc);
  return false;
}

size_t XMLListObject::bytesUsed() const {
  return ScriptObject::bytesUsed() + size_t(items_.capacity()) * sizeof(Atom);
}

void XMLListObject::setTargetObject(Atom target) {
  QZgc::atomWriteBarrier(QZgc::gcOf(this), this, &targetObject_, isNull(target) ? kNullObjectAtom : target);
}

void XMLListObject::setTargetProperty(const Multiname* name) {
  targetProperty_.store(name ? *name : Multiname());
}

XMLObject* XMLListObject::getItemAsXML(uint32_t i) {
  if (i >= items_.length()) return nullptr;
  Atom a = items_.get(i);
  if (isRawItem(a)) {
    XMLObject* x = XMLClass::of(toplevel())->create(rawNode(a));
    items_.set(i, x->toAtom());
    return x;
  }
  return asXMLObject(a);
}

XmlTreeNode* XMLListObject::nodeAt(uint32_t i) const {
  if (i >= items_.length()) return nullptr;
  Atom a = items_.get(i);
  if (isRawItem(a)) return rawNode(a);
  XMLObject* x = asXMLObject(a);
  return x ? x->node() : nullptr;
}

void XMLListObject::appendNode(XmlTreeNode* node) {
  items_.add(rawItem(node));
  targetDirty_ = true;
}

void XMLListObject::appendValue(Atom value) {
  if (asXMLObject(value)) {
    items_.add(value);
    targetDirty_ = true;
  } else if (XMLListObject* other = asXMLListObject(value)) {
    if (other != this) {
      items_.addAll(other->items_);
      setTargetProperty(&other->targetProperty_);
    } else {
      items_.addAll(items_);
    }
    setTargetObject(other->targetObject_);
    targetDirty_ = false;
  }
}

void XMLListObject::storeItem(uint32_t i, Atom item) {
  if (i >= items_.length())
    items_.add(item);
  else
    items_.set(i, item);
}

void XMLListObject::insertItemsOf(uint32_t index, XMLListObject* other) {
  items_.spliceFrom(index, other->length(), 0, other->items_, 0);
}

void XMLListObject::removeItem(uint32_t i) {
  items_.removeAt(i);
}

void XMLListObject::fixTarget() {
  if (!targetDirty_) return;
  targetDirty_ = false;
  const uint32_t n = length();
  if (n == 0) return;
  XmlTreeNode* last = nodeAt(n - 1);
  if (XmlElementNode* parent = last->parent()) {
    XMLObject* target = asXMLObject(targetObject_);
    if (target && target->node() != parent)
      setTargetObject(XMLClass::of(toplevel())->create(parent, target->publicNs())->toAtom());
  } else {
    setTargetObject(kNullObjectAtom);
  }
  if (last->kind() == kXmlInstruction) return;
  Multiname name;
  if (last->nameAsMultiname(name, core()->findPublicNamespace())) setTargetProperty(&name);
}

Atom XMLListObject::equalsValue(Atom other) {
  AvmCore* c = core();
  const uint32_t n = length();
  if (other == kUndefinedAtom && n == 0) return kTrueAtom;
  if (XMLListObject* list = asXMLListObject(other)) {
    if (list->length() != n) return kFalseAtom;
    for (uint32_t i = 0; i < n; i++)
      if (c->equals(getItemAsXML(i)->toAtom(), list->getItemAsXML(i)->toAtom()) != kTrueAtom)
        return kFalseAtom;
    return kTrueAtom;
  }
  return n == 1 ? c->equals(getItemAsXML(0)->toAtom(), other) : kFalseAtom;
}

Atom XMLListObject::resolveValue() {
  if (length() > 0) return toAtom();
  Toplevel* t = toplevel();
  core()->stackCheck(t);
  fixTarget();
  if (isNull(targetObject_) || targetProperty_.isAttribute() || !targetProperty_.name())
    return kNullObjectAtom;
  Atom base = targetObject_;
  if (XMLListObject* l = asXMLListObject(base)) base = l->resolveValue();
  if (!isObject(base) || isNull(base)) return kNullObjectAtom;
  auto* object = reinterpret_cast<ScriptObject*>(atomPointer(base));
  // Kept on the stack: the target can change while the property is created.
  Multiname property = targetProperty_;
  Atom found = object->getMultinameProperty(&property);
  if (!isEmptyList(found)) return found;
  XMLListObject* baseList = asXMLListObject(base);
  if (baseList && baseList->length() > 1) t->throwTypeError(kAssignToList);
  object->setMultinameProperty(&property, core()->emptyString()->toAtom());
  return object->getMultinameProperty(&property);
}

XMLListObject* XMLListObject::newList(Atom targetObject, const Multiname* targetProperty) {
  return ScriptObject::createOf<XMLListObject>(vtable(), getDelegate(), targetObject, targetProperty);
}

XMLListObject* XMLListObject::deepCopyList() {
  fixTarget();
  XMLListObject* copy = newList(targetObject_, &targetProperty_);
  Toplevel* t = toplevel();
  XMLClass* xmlClass = XMLClass::of(t);
  XmlSettings settings = xmlClass->settings();
  for (uint32_t i = 0; i < length(); i++) {
    XMLObject* x = getItemAsXML(i);
    copy->items_.add(
        xmlClass->create(cloneDeep(x->node(), t, x->publicNs(), settings), x->publicNs())->toAtom());
  }
  return copy;
}

XMLListObject* XMLListObject::shallowCopy() {
  XMLListObject* copy = newList(kNullObjectAtom, nullptr);
  copy->items_.addAll(items_);
  return copy;
}

// ---- XMLListObject: property operations

Atom XMLListObject::descendants(const Multiname* name) {
  XMLListObject* result = newList(kNullObjectAtom, nullptr);
  for (uint32_t i = 0; i < length(); i++) {
    if (nodeAt(i)->kind() != kXmlElement) continue;
    Atom d = getItemAsXML(i)->descendants(name);
    if (isNonEmptyList(d)) result->appendValue(d);
  }
  return result->toAtom();
}

Atom XMLListObject::callProperty(const Multiname* name, int32_t argc, Atom* argv) {
  // Functions of the prototype chain win over item names.
  Atom f = kUndefinedAtom;
  if (ScriptObject* delegate = getDelegate()) f = delegate->getMultinameProperty(name);
  if (f == kUndefinedAtom) {
    f = getMultinameProperty(name);
    if (isEmptyList(f) && length() == 1) return getItemAsXML(0)->callProperty(name, argc, argv);
  }
  if (!isObject(f) || isNull(f))
    toplevel()->throwTypeError(kNotAFunction, core()->constant(ConstantString::value));
  argv[0] = toAtom();
  return reinterpret_cast<ScriptObject*>(atomPointer(f))->call(argc, argv);
}

Atom XMLListObject::getAtomProperty(Atom name) {
  Multiname m;
  toplevel()->toXMLName(name, m);
  return getMultinameProperty(&m);
}

void XMLListObject::setAtomProperty(Atom name, Atom value) {
  Multiname m;
  toplevel()->toXMLName(name, m);
  setMultinameProperty(&m, value);
}

bool XMLListObject::deleteAtomProperty(Atom name) {
  Multiname m;
  toplevel()->toXMLName(name, m);
  return deleteMultinameProperty(&m);
}

bool XMLListObject::hasAtomProperty(Atom name) {
  Multiname m;
  toplevel()->toXMLName(name, m);
  return hasMultinameProperty(&m);
}

Atom XMLListObject::getMultinameProperty(const Multiname* name) {
  uint32_t index;
  if (isXmlIndexName(*name, &index)) return getUintProperty(index);
  XMLListObject* result = newList(toAtom(), name);
  for (uint32_t i = 0; i < length(); i++) {
    if (nodeAt(i)->kind() != kXmlElement) continue;
    Atom r = getItemAsXML(i)->getMultinameProperty(name);
    if (isNonEmptyList(r)) result->appendValue(r);
  }
  return result->toAtom();
}

void XMLListObject::setMultinameProperty(const Multiname* name, Atom value) {
  uint32_t index;
  if (isXmlIndexName(*name, &index)) return setUintProperty(index, value);
  if (length() > 1) toplevel()->throwTypeError(kAssignToList);
  if (length() == 0) {
    Atom r = resolveValue();
    if (isNullOrUndefined(r)) return;
    if (XMLObject* x = asXMLObject(r)) {
      if (x->node()->numChildren() != 1) return;
    } else if (XMLListObject* l = asXMLListObject(r)) {
      if (l->length() != 1) return;
    } else {
      return;
    }
    appendValue(r);
    if (length() == 0) return;
  }
  getItemAsXML(0)->setMultinameProperty(name, value);
}

bool XMLListObject::deleteMultinameProperty(const Multiname* name) {
  uint32_t index;
  if (isXmlIndexName(*name, &index)) return delUintProperty(index);
  for (uint32_t i = 0; i < length(); i++)
    if (nodeAt(i)->kind() == kXmlElement) getItemAsXML(i)->deleteMultinameProperty(name);
  return true;
}

bool XMLListObject::hasMultinameProperty(const Multiname* name) {
  uint32_t index;
  if (isXmlIndexName(*name, &index)) return index < length();
  for (uint32_t i = 0; i < length(); i++)
    if (nodeAt(i)->kind() == kXmlElement && getItemAsXML(i)->hasMultinameProperty(name)) return true;
  return false;
}

Atom XMLListObject::getUintProperty(uint32_t i) {
  XMLObject* x = getItemAsXML(i);
  return x ? x->toAtom() : kUndefinedAtom;
}

bool XMLListObject::hasUintProperty(uint32_t i) {
  return i < length();
}

void XMLListObject::setUintProperty(uint32_t i, Atom value) {
  Toplevel* t = toplevel();
  AvmCore* c = core();
  XMLClass* xmlClass = XMLClass::of(t);
  Namespace* publicNs = c->findPublicNamespace();
  fixTarget();

  // The parent the assignment works in: none without a target object.
  Atom r = kEmptyAtom;
  if (!isNull(targetObject_)) {
    if (asXMLObject(targetObject_))
      r = targetObject_;
    else if (XMLListObject* l = asXMLListObject(targetObject_))
      r = l->resolveValue();
    if (!isObject(r) || isNull(r)) return;
  }

  const uint32_t len = length();
  if (i >= len) {
    // A new item: created in r's tree (an element of r, or of r's only item), or without parent.
    XmlElementNode* parent = nullptr;
    XMLObject* parentObject = nullptr;
    if (r != kEmptyAtom) {
      parentObject = asXMLObject(r);
      if (XMLListObject* l = asXMLListObject(r))
        parentObject = l->length() == 1 ? l->getItemAsXML(0) : nullptr;
      parent = parentObject ? asElement(parentObject->node()) : nullptr;
      if (!parent) return;
    }
    XmlTreeNode* created = nullptr;
    if (targetProperty_.isAttribute()) {
      // Without an element to hold it, an attribute cannot be made.
      if (!parent) return;
      Multiname property = targetProperty_;
      if (!isEmptyList(parentObject->getMultinameProperty(&property))) return;
      created = XmlAttributeNode::create(c->gc(), parent, nullptr);
      created->assignNameFromMultiname(c, &property);
      String* attributeName = property.name();
      notifyNonChild(t, xmlClass, parent, parentObject->publicNs(),
                     c->constant(ConstantString::attributeAdded),
                     attributeName ? attributeName->toAtom() : kNullObjectAtom, kUndefinedAtom);
    } else {
      XMLObject* v = asXMLObject(value);
      bool textNode = !targetProperty_.name() || (v && (v->node()->kind() & xml_kinds::kAttributeOrText));
      if (textNode) {
        created = XmlTextNode::create(c->gc(), parent, c->emptyString());
      } else {
        created = XmlElementNode::create(c->gc(), parent);
        created->assignNameFromMultiname(c, &targetProperty_);
      }
      if (parent) {
        uint32_t at = parent->numChildren();
        if (len > 0) {
          XmlTreeNode* last = nodeAt(len - 1);
          if (last->parent() == parent) at = uint32_t(last->indexInParent()) + 1;
        }
        parent->insertChildAt(at, created);
      }
      Multiname name;
      if (v && v->node()->nameAsMultiname(name, v->publicNs())) {
        created->assignNameFromMultiname(c, &name);
      } else if (XMLListObject* vl = asXMLListObject(value); vl && vl->targetProperty().name()) {
        Multiname listName = vl->targetProperty();
        created->assignNameFromMultiname(c, &listName);
      }
    }
    appendNode(created);
    targetDirty_ = false;
    i = len;
  }

  XmlTreeNode* item = nodeAt(i);
  // Values that are not XML, and XML values of one attribute or text node, are assigned as text.
  {
    XMLObject* vx = asXMLObject(value);
    XMLListObject* vl = asXMLListObject(value);
    bool asText = (!vx && !vl) || (vx && (vx->node()->kind() & xml_kinds::kAttributeOrText)) ||
                  (vl && vl->length() == 1 && (vl->nodeAt(0)->kind() & xml_kinds::kAttributeOrText));
    if (asText) value = c->atomToString(value)->toAtom();
  }

  if (item->kind() == kXmlAttribute) {
    XmlElementNode* owner = item->parent();
    // An attribute deleted from its element has nothing left to assign through.
    if (!owner) return;
    XMLObject* ownerObject = xmlClass->create(owner, publicNs);
    Multiname name;
    item->nameAsMultiname(name, publicNs);
    ownerObject->setMultinameProperty(&name, value);
    XMLListObject* attributes = asXMLListObject(ownerObject->getMultinameProperty(&name));
    if (attributes && attributes->length() > 0) storeItem(i, attributes->getItemAsXML(0)->toAtom());
    return;
  }

  if (XMLListObject* vl = asXMLListObject(value)) {
    XMLListObject* inserted = newList(kNullObjectAtom, nullptr);
    inserted->items_.addAll(vl->items_);
    XmlElementNode* p = item->parent();
    if (p) {
      const uint32_t at = uint32_t(item->indexInParent());
      std::vector<XmlTreeNode*> nodes = nodesOf(inserted);
      p->replaceValueAt(t, xmlClass, at, XmlInsertValue::ofList(nodes.data(), uint32_t(nodes.size())),
                        nullptr);
      // The items become the nodes now in p, wrapped afresh.
      XMLListObject* placed = newList(kNullObjectAtom, nullptr);
      for (uint32_t k = 0; k < nodes.size(); k++) placed->appendNode(p->childAt(at + k));
      placed->targetDirty_ = false;
      inserted = placed;
    }
    removeItem(i);
    insertItemsOf(i, inserted);
    if (p && hasXmlNotifier(p)) {
      for (uint32_t k = 0; k < inserted->length(); k++) {
        XMLObject* added = inserted->getItemAsXML(k);
        if (k == 0) {
          if (added->node() != item)
            notifyChild(t, xmlClass, p, publicNs, c->constant(ConstantString::nodeChanged), added->toAtom(),
                        item);
        } else {
          notifyChild(t, xmlClass, p, publicNs, c->constant(ConstantString::nodeAdded), added->toAtom(),
                      nullptr);
        }
      }
    }
    return;
  }

  if (!asXMLObject(value) && item->kind() == kXmlElement) {
    Multiname all;
    t->toXMLName(c->internStringLatin1("*")->toAtom(), all);
    getItemAsXML(i)->setMultinameProperty(&all, value);
    return;
  }

  if (XmlElementNode* p = item->parent()) {
    const uint32_t at = uint32_t(item->indexInParent());
    XMLObject* vx = asXMLObject(value);
    XmlTreeNode* vnode = vx ? vx->node() : nullptr;
    XmlInsertValue insert =
        vx ? XmlInsertValue::ofNode(&vnode) : XmlInsertValue::ofText(c->atomToString(value));
    p->replaceValueAt(t, xmlClass, at, insert, nullptr);
    value = xmlClass->create(p->childAt(at), vx ? vx->publicNs() : publicNs)->toAtom();
    notifyChild(t, xmlClass, p, publicNs, c->constant(ConstantString::nodeAdded), value, nullptr);
  }
  if (isString(value)) value = xmlClass->toXML(value)->toAtom();
  storeItem(i, value);
}

bool XMLListObject::delUintProperty(uint32_t i) {
  if (i >= length()) return true;
  XmlTreeNode* item = nodeAt(i);
  if (XmlElementNode* p = item->parent()) {
    Toplevel* t = toplevel();
    AvmCore* c = core();
    Namespace* publicNs = c->findPublicNamespace();
    XMLClass* xmlClass = XMLClass::of(t);
    if (item->kind() == kXmlAttribute) {
      Multiname name;
      item->nameAsMultiname(name, publicNs);
      xmlClass->create(p, publicNs)->deleteMultinameProperty(&name);
    } else {
      int32_t at = item->indexInParent();
      if (at >= 0) {
        removeChildAt(p, uint32_t(at));
        if (item->kind() == kXmlElement && hasXmlNotifier(p))
          notifyChild(t, xmlClass, p, publicNs, c->constant(ConstantString::nodeRemoved),
                      xmlClass->create(item, publicNs)->toAtom(), nullptr);
      }
    }
  }
  if (i < length()) removeItem(i);
  return true;
}

String* XMLListObject::toString() {
  Toplevel* t = toplevel();
  std::vector<XmlTreeNode*> nodes = nodesOf(this);
  return xmlListToString(t, nodes.data(), uint32_t(nodes.size()), XMLClass::of(t)->settings(),
                         core()->findPublicNamespace());
}

int32_t XMLListObject::nextNameIndex(int32_t index) {
  return index >= 0 && uint32_t(index) < length() ? index + 1 : 0;
}

Atom XMLListObject::nextName(int32_t index) {
  if (index < 1 || uint32_t(index) > length()) return kNullStringAtom;
  return core()->internUint(uint32_t(index - 1))->toAtom();
}

Atom XMLListObject::nextValue(int32_t index) {
  if (index < 1 || uint32_t(index) > length()) return kUndefinedAtom;
  return getItemAsXML(uint32_t(index - 1))->toAtom();
}

// ---- XMLListClass

XMLListClass::XMLListClass(VTable* cvtable) : ClassClosure(cvtable) {
  createVanillaPrototype();
}

XMLListClass* XMLListClass::of(Toplevel* toplevel) {
  auto* c = dynamic_cast<XMLListClass*>(toplevel->builtinClass(kClassIndex));
  if (!c) toplevel->throwVerifyError(kCorruptABCError);
  return c;
}

XMLListObject* XMLListClass::create(Atom targetObject, const Multiname* targetProperty) {
  return ScriptObject::createOf<XMLListObject>(ivtable(), prototypePtr(), targetObject, targetProperty);
}

XMLListObject* XMLListClass::toXMLList(Atom value) {
  Toplevel* t = toplevel();
  AvmCore* c = core();
  if (isNull(value)) t->throwTypeError(kNullPointer);
  if (value == kUndefinedAtom) t->throwTypeError(kConvertUndefined);
  if (XMLListObject* l = asXMLListObject(value)) return l;
  if (XMLObject* x = asXMLObject(value)) {
    XmlTreeNode* node = x->node();
    Atom parent =
        node->parent() ? XMLClass::of(t)->create(node->parent(), x->publicNs())->toAtom() : kNullObjectAtom;
    Multiname name;
    node->nameAsMultiname(name, x->publicNs());
    XMLListObject* list = create(parent, &name);
    list->appendValue(value);
    list->fixTarget();
    list->setTargetObject(parent);
    list->setTargetProperty(&name);
    return list;
  }
  String* text = c->atomToString(value);
  const int32_t n = text->length();
  if (n >= 5 && text->charAt(0) == '<' && text->charAt(1) == '>' && text->charAt(n - 3) == '<' &&
      text->charAt(n - 2) == '/' && text->charAt(n - 1) == '>')
    text = text->substring(2, n - 3);
  Namespace* dxns = t->defaultNamespace();
  XMLClass* xmlClass = XMLClass::of(t);
  XmlTreeNode* wrapper = buildFromMarkup(t, text, dxns, xmlClass->settings(), c->findPublicNamespace());
  XMLListObject* list = create();
  const uint32_t count = wrapper ? wrapper->numChildren() : 0;
  for (uint32_t i = 0; i < count; i++) {
    XmlTreeNode* child = wrapper->childAt(i);
    child->setParent(nullptr);
    if (child->kind() == kXmlElement) child->declareNamespace(c, dxns);
    list->appendNode(child);
  }
  return list;
}

// Without a value the empty text gives an empty list: nothing is parsed, so no default namespace is needed.
Atom XMLListClass::call(int32_t argc, Atom* argv) {
  if (argc <= 0 || isNullOrUndefined(argv[1])) return create()->toAtom();
  return toXMLList(argv[1])->toAtom();
}

Atom XMLListClass::construct(int32_t argc, Atom* argv) {
  if (argc <= 0 || isNullOrUndefined(argv[1])) return create()->toAtom();
  if (XMLListObject* l = asXMLListObject(argv[1])) return l->shallowCopy()->toAtom();
  return toXMLList(argv[1])->toAtom();
}

}  // namespace korvex
