// The XML form of a type description. The reads follow the description as a script would read it (public
// property reads, for-each and for-in enumeration, coercion of metadata lists to Array), so the describer
// stays the one walk over the traits.
#include "vm/lib/type_description_xml.h"

#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/error_messages.h"
#include "vm/core/multiname.h"
#include "vm/core/namespace.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/lib/e4x_node.h"
#include "vm/lib/type_description.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/xml_object.h"
#include "vm/lib/xml_parser.h"

namespace korvex {

namespace {

constexpr int32_t kNullPointer = 1009;
constexpr int32_t kConvertUndefined = 1010;

const char* const kTemplateMarkup[kTypeXmlTemplateCount] = {
    "<extendsClass/>", "<implementsInterface/>",
    "<constructor/>",  "<constant/>",
    "<variable/>",     "<accessor/>",
    "<method/>",       "<parameter/>",
    "<metadata/>",     "<arg/>",
    "<type/>",         "<factory/>",
};

const char* const kTemplateName[kTypeXmlTemplateCount] = {
    "extendsXml", "implementsXml", "constructorXml", "constantXml", "variableXml", "accessorXml",
    "methodXml",  "parameterXml",  "metadataXml",    "argXml",      "typeXml",     "factoryXml",
};

bool isStrictNull(Atom a) {
  return AvmCore::stricteq(a, kNullObjectAtom) == kTrueAtom;
}

}  // namespace

enum TypeDescriptionXml::Key : uint8_t {
  kAccess,
  kAccessors,
  kBase,
  kBases,
  kConstructor,
  kDeclaredBy,
  kIndex,
  kInterfaces,
  kIsDynamic,
  kIsFinal,
  kIsStatic,
  kKey,
  kLength,
  kMetadata,
  kMethods,
  kName,
  kOptional,
  kParameters,
  kReadonly,
  kReturnType,
  kTraits,
  kType,
  kUri,
  kValue,
  kVariables,
  kKeyCount
};

namespace {

const char* const kKeyText[] = {
    "access",     "accessors", "base",     "bases",      "constructor", "declaredBy", "index",
    "interfaces", "isDynamic", "isFinal",  "isStatic",   "key",         "length",     "metadata",
    "methods",    "name",      "optional", "parameters", "readonly",    "returnType", "traits",
    "type",       "uri",       "value",    "variables",
};

}  // namespace

const char* typeXmlTemplateName(TypeXmlTemplate t) {
  return kTemplateName[t];
}

const char* typeXmlTemplateMarkup(TypeXmlTemplate t) {
  return kTemplateMarkup[t];
}

XMLObject* newTypeXmlTemplate(Toplevel* toplevel, XMLClass* xmlClass, TypeXmlTemplate t) {
  AvmCore* core = toplevel->core();
  Namespace* publicNs = core->findPublicNamespace();
  XmlTreeNode* wrapper = buildFromMarkup(toplevel, core->newStringLatin1(kTemplateMarkup[t]), publicNs,
                                         xmlClass->settings(), publicNs);
  XmlTreeNode* element = wrapper->childAt(0);
  element->setParent(nullptr);
  return xmlClass->create(element, publicNs);
}

TypeDescriptionXml::TypeDescriptionXml(Toplevel* toplevel, const Atom* templates)
    : toplevel_(toplevel),
      core_(toplevel->core()),
      xmlClass_(XMLClass::of(toplevel)),
      publicNs_(toplevel->core()->findPublicNamespace()),
      templates_(templates) {
  static_assert(sizeof(kKeyText) / sizeof(kKeyText[0]) == kKeyCount);
  static_assert(kKeyCount <= sizeof(keys_) / sizeof(keys_[0]));
}

String* TypeDescriptionXml::key(Key k) {
  if (!keys_[k]) keys_[k] = core_->internStringLatin1(kKeyText[k]);
  return keys_[k];
}

Atom TypeDescriptionXml::field(Atom receiver, Key k) {
  if (isNull(receiver)) toplevel_->throwTypeError(kNullPointer);
  if (receiver == kUndefinedAtom) toplevel_->throwTypeError(kConvertUndefined);
  if (isObject(receiver))
    return toplevel_->getPublicProperty(reinterpret_cast<ScriptObject*>(atomPointer(receiver)), key(k));
  Multiname name(publicNs_, key(k));
  return toplevel_->getProperty(receiver, name, toVTable(toplevel_, receiver));
}

XMLObject* TypeDescriptionXml::copyOf(TypeXmlTemplate t) {
  Atom value = templates_[t];
  XMLObject* source = asXMLObject(value);
  if (!source) toplevel_->throwTypeError(value == kUndefinedAtom ? kConvertUndefined : kNullPointer);
  XmlTreeNode* copy = cloneDeep(source->node(), toplevel_, source->publicNs(), xmlClass_->settings());
  return xmlClass_->create(copy, source->publicNs());
}

void TypeDescriptionXml::requireElement(XMLObject* x) {
  if (!x) toplevel_->throwTypeError(kNullPointer);
}

void TypeDescriptionXml::setAttribute(XMLObject* element, Key name, Atom value) {
  XmlTreeNode* node = element->node();
  if (node->kind() != kXmlElement) return;
  String* text = core_->atomToString(value);
  String* local = key(name);
  for (uint32_t i = 0, n = node->attributeCount(); i < n; i++) {
    XmlTreeNode* a = node->attributeAt(i);
    if (a->localName() == local && a->nameNamespaceOr(publicNs_)->uri()->length() == 0) {
      a->setTextValue(text);
      return;
    }
  }
  XmlTreeNode* attribute = XmlAttributeNode::create(core_->gc(), static_cast<XmlElementNode*>(node), text);
  attribute->assignName(core_, local, publicNs_);
  node->addAttribute(attribute);
}

void TypeDescriptionXml::append(XMLObject* parent, XMLObject* child) {
  XmlTreeNode* node = parent->node();
  if (node->kind() != kXmlElement) return;
  node->appendChildNode(child->node());
}

template <typename Each>
void TypeDescriptionXml::forEachValue(Atom v, Each each) {
  if (!isObject(v)) return;
  auto* o = reinterpret_cast<ScriptObject*>(atomPointer(v));
  for (int32_t i = o->nextNameIndex(0); i > 0; i = o->nextNameIndex(i)) each(o->nextValue(i));
}

Atom TypeDescriptionXml::coerceToArray(Atom v) {
  return toplevel_->coerce(v, core_->builtinTraits(kBuiltinArray));
}

XMLObject* TypeDescriptionXml::describe(Atom value, uint32_t flags) {
  Atom o = TypeDescriber(toplevel_).describe(value, flags);
  XMLObject* x = copyOf(kTypeXml);
  setAttribute(x, kName, field(o, kName));
  Atom bases = field(field(o, kTraits), kBases);
  if (AvmCore::toBoolean(field(bases, kLength))) {
    Atom first = isObject(bases) ? reinterpret_cast<ScriptObject*>(atomPointer(bases))->getUintProperty(0)
                                 : kUndefinedAtom;
    setAttribute(x, kBase, first);
  }
  setAttribute(x, kIsDynamic, field(o, kIsDynamic));
  setAttribute(x, kIsFinal, field(o, kIsFinal));
  setAttribute(x, kIsStatic, field(o, kIsStatic));
  describeTraits(x, field(o, kTraits));

  Atom oi = TypeDescriber(toplevel_).describe(value, flags | kUseITraits);
  if (!isStrictNull(oi)) {
    XMLObject* f = copyOf(kFactoryXml);
    setAttribute(f, kType, field(oi, kName));
    describeTraits(f, field(oi, kTraits));
    append(x, f);
  }
  return x;
}

void TypeDescriptionXml::describeTraits(XMLObject* x, Atom traits) {
  requireElement(x);
  forEachValue(field(traits, kBases), [&](Atom base) {
    XMLObject* e = copyOf(kExtendsXml);
    setAttribute(e, kType, core_->atomToString(base)->toAtom());
    append(x, e);
  });
  forEachValue(field(traits, kInterfaces), [&](Atom face) {
    XMLObject* e = copyOf(kImplementsXml);
    setAttribute(e, kType, core_->atomToString(face)->toAtom());
    append(x, e);
  });
  Atom constructor = field(traits, kConstructor);
  if (!isStrictNull(constructor)) {
    XMLObject* e = copyOf(kConstructorXml);
    describeParams(e, constructor);
    append(x, e);
  }
  forEachValue(field(traits, kVariables), [&](Atom v) {
    bool constant = core_->equals(field(v, kAccess), key(kReadonly)->toAtom()) == kTrueAtom;
    XMLObject* e = copyOf(constant ? kConstantXml : kVariableXml);
    setAttribute(e, kName, field(v, kName));
    setAttribute(e, kType, field(v, kType));
    finish(e, v);
    append(x, e);
  });
  forEachValue(field(traits, kAccessors), [&](Atom v) {
    XMLObject* e = copyOf(kAccessorXml);
    for (Key k : {kName, kAccess, kType, kDeclaredBy}) setAttribute(e, k, field(v, k));
    finish(e, v);
    append(x, e);
  });
  forEachValue(field(traits, kMethods), [&](Atom v) {
    XMLObject* e = copyOf(kMethodXml);
    for (Key k : {kName, kDeclaredBy, kReturnType}) setAttribute(e, k, field(v, k));
    describeParams(e, field(v, kParameters));
    finish(e, v);
    append(x, e);
  });
  describeMetadata(x, coerceToArray(field(traits, kMetadata)));
}

void TypeDescriptionXml::finish(XMLObject* e, Atom item) {
  requireElement(e);
  Atom uri = field(item, kUri);
  if (!isStrictNull(uri)) setAttribute(e, kUri, uri);
  Atom metadata = field(item, kMetadata);
  if (!isStrictNull(metadata)) describeMetadata(e, coerceToArray(metadata));
}

void TypeDescriptionXml::describeMetadata(XMLObject* x, Atom metadata) {
  requireElement(x);
  forEachValue(metadata, [&](Atom md) {
    XMLObject* m = copyOf(kMetadataXml);
    setAttribute(m, kName, field(md, kName));
    forEachValue(field(md, kValue), [&](Atom kv) {
      XMLObject* a = copyOf(kArgXml);
      setAttribute(a, kKey, field(kv, kKey));
      setAttribute(a, kValue, field(kv, kValue));
      append(m, a);
    });
    append(x, m);
  });
}

void TypeDescriptionXml::describeParams(XMLObject* x, Atom parameters) {
  requireElement(x);
  if (!isObject(parameters)) return;
  auto* o = reinterpret_cast<ScriptObject*>(atomPointer(parameters));
  for (int32_t i = o->nextNameIndex(0); i > 0; i = o->nextNameIndex(i)) {
    Atom k = o->nextName(i);
    Atom p = o->getAtomProperty(k);
    XMLObject* e = copyOf(kParameterXml);
    // k + 1 as the script's + reads it: an index name adds, any other name concatenates.
    Atom index = isNumber(k) ? core_->doubleToAtom(AvmCore::toNumber(k) + 1)
                             : core_->concatStrings(core_->atomToString(k), core_->intToString(1))->toAtom();
    setAttribute(e, kIndex, index);
    setAttribute(e, kType, field(p, kType));
    setAttribute(e, kOptional, field(p, kOptional));
    append(x, e);
  }
}

}  // namespace korvex
