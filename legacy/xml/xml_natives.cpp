// Class 253, XML and XMLNode: the constructors (and the LoadVars constructor step), the tree methods, the
// text form, the namespace queries and the document methods, and the document's accessor properties. Wrong
// receivers or arguments do nothing; no script error is raised.
//
// A node object gets the node properties on its prototype, once per prototype. A document gets its own
// properties on itself: content sets "ignoreWhite" and "contentType" on the class's prototype as plain
// values, which a document without a value of its own then takes.
#include "legacy/xml/xml_natives.h"
#include "legacy/natives/native_call.h"
#include "legacy/xml/xml_node.h"
#include "legacy/xml/xml_text.h"
#include "player/core/legacy/native_classes.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyXmlClass = 253;
constexpr uint8_t kObjectLoadVars = 25;

enum XmlMethod : uint64_t {
  kXmlNodeConstructor = 0,
  kXmlCloneNode = 1,
  kXmlRemoveNode = 2,
  kXmlInsertBefore = 3,
  kXmlAppendChild = 4,
  kXmlHasChildNodes = 5,
  kXmlToString = 6,
  kXmlNamespaceForPrefix = 7,
  kXmlPrefixForNamespace = 8,
  kXmlDocumentConstructor = 9,
  kXmlCreateElement = 10,
  kXmlCreateTextNode = 11,
  kXmlParse = 12,
  kXmlLoadVarsConstructor = 13,
};

enum XmlDocumentProperty : uint64_t {
  kXmlContentTypeProperty,
  kXmlDocTypeDeclProperty,
  kXmlIgnoreWhiteProperty,
  kXmlLoadedProperty,
  kXmlStatusProperty,
  kXmlXmlDeclProperty,
};

// The document's names, then the node's.
const char* const kXmlDocumentProperties[] = {"contentType", "docTypeDecl", "ignoreWhite",
                                              "loaded",      "status",      "xmlDecl"};

LegacyBridge* xmlCallBridge(const NativeCallInfo& call) {
  return call.function ? LegacyBridge::of(QZgc::gcOf(call.function)) : nullptr;
}

ScriptAtom stringOrUndefined(StringRep16* s) {
  return s ? stringAtom(s) : kUndefinedValue;
}

void readXmlDocumentProperty(LegacyBridge& bridge, XmlDocument* d, uint64_t property, ScriptAtom* out) {
  switch (property) {
    case kXmlContentTypeProperty: {
      if (!d->contentTypeDefault && d->contentType()) {
        *out = stringAtom(d->contentType());
        return;
      }
      ScriptObject* o = d->scriptObject(bridge, false);
      ScriptObject* prototype = o ? o->getPrototype() : nullptr;
      ScriptAtom inherited = kUndefinedValue;
      if (bridge.host().contentVersion() >= 6 && prototype &&
          bridge.getPropertyByName(prototype, "contentType", &inherited, 0, nullptr) &&
          atomKind(inherited) != kKindUndefined) {
        *out = bridge.coerceToStringAtom(inherited);
        return;
      }
      *out = stringAtom(VexilString16::fromUtf8(bridge.host().strings(), "application/x-www-form-urlencoded",
                                                bridge.host().contentVersion())
                            .rep());
      return;
    }
    case kXmlDocTypeDeclProperty:
      *out = stringOrUndefined(d->docTypeDecl());
      return;
    case kXmlIgnoreWhiteProperty:
      *out = boolAtom(resolveXmlIgnoreWhite(bridge, d));
      return;
    case kXmlLoadedProperty:
      *out = d->loaded ? boolAtom(*d->loaded) : kUndefinedValue;
      return;
    case kXmlStatusProperty:
      *out = bridge.numberToAtom(double(d->status));
      return;
    case kXmlXmlDeclProperty:
      *out = stringOrUndefined(d->xmlDecl());
      return;
    default:
      return;
  }
}

void writeXmlDocumentProperty(LegacyBridge& bridge, XmlDocument* d, uint64_t property, ScriptAtom value) {
  switch (property) {
    case kXmlContentTypeProperty:
      d->setContentType(bridge.coerceToString16(value).rep());
      d->contentTypeDefault = 0;
      return;
    case kXmlDocTypeDeclProperty:
      d->setDocTypeDecl(bridge.coerceToString16(value).rep());
      return;
    case kXmlIgnoreWhiteProperty:
      d->ignoreWhite = bridge.atomToBoolean(value) ? kXmlIgnoreWhiteOn : kXmlIgnoreWhiteOff;
      return;
    case kXmlLoadedProperty:
      d->loaded = bridge.atomToBoolean(value);
      return;
    case kXmlStatusProperty:
      d->status = bridge.atomToInt(value);
      return;
    case kXmlXmlDeclProperty:
      d->setXmlDecl(bridge.coerceToString16(value).rep());
      return;
    default:
      return;
  }
}

// The constructors act on the object `new` made, or on one already bound to a node.
bool constructibleXmlReceiver(const NativeCallInfo& call, ScriptObject* self) {
  if (!call.constructing || !self) return false;
  return isPlainObject(self) || self->kind == kObjectXml || self->kind == kObjectXmlNode;
}

ScriptAtom nodeObjectValue(LegacyBridge& bridge, XmlNode* n) {
  ScriptObject* o = n ? n->scriptObject(bridge, true) : nullptr;
  return o ? objectAtom(o) : kUndefinedValue;
}

void prepareXmlArguments(LegacyBridge& bridge, NativeCallInfo& call) {
  ScriptAtom* args = callArguments(call);
  if (call.index == kXmlNodeConstructor && call.argc > 1) {
    if (atomKind(args[0]) == kKindObject) args[0] = bridge.numberToAtom(bridge.toNumber(args[0], false));
    if (atomKind(args[1]) == kKindObject) args[1] = bridge.coerceToStringAtom(args[1]);
  }
  if (call.index >= kXmlNamespaceForPrefix && call.index <= kXmlParse && call.argc >= 1 &&
      atomKind(args[0]) == kKindObject)
    args[0] = bridge.coerceToStringAtom(args[0]);
}

void constructXml(LegacyBridge& bridge, NativeCallInfo& call, ScriptObject* self) {
  switch (call.index) {
    case kXmlNodeConstructor: {
      if (call.argc < 2 || !given(call, 0) || !given(call, 1)) return;
      const uint8_t type = uint8_t(bridge.atomToInt(call.args[0]));
      XmlNode::make(bridge, type, 0, 0, bridge.coerceToString16(call.args[1]).rep(), self);
      installXmlNodeProperties(self);
      return;
    }
    case kXmlDocumentConstructor: {
      const VexilString16 source = given(call, 0) ? bridge.coerceToString16(call.args[0]) : VexilString16();
      XmlDocument::make(bridge, source.rep(), self);
      installXmlDocumentProperties(self);
      return;
    }
    default:
      return;
  }
}

void runXmlMethod(LegacyBridge& bridge, NativeCallInfo& call, XmlNode* node) {
  XmlDocument* document = node->isDocument() ? static_cast<XmlDocument*>(node) : nullptr;
  const ScriptAtom first = call.argc >= 1 ? call.args[0] : kUndefinedValue;
  switch (call.index) {
    case kXmlCloneNode:
      call.result =
          nodeObjectValue(bridge, node->cloneNode(bridge, call.argc >= 1 && bridge.atomToBoolean(first)));
      return;
    case kXmlRemoveNode:
      if (XmlNode* parent = node->parent()) parent->removeChild(bridge, node);
      return;
    case kXmlInsertBefore: {
      XmlNode* child = xmlNodeOf(first);
      if (call.argc < 2 || !child) return;
      const ScriptAtom second = call.args[1];
      if (atomKind(second) == kKindNull) return;
      XmlNode* before = xmlNodeOf(second);
      if (before)
        node->insertBefore(bridge, child, before);
      else
        node->appendChild(bridge, child);
      return;
    }
    case kXmlAppendChild:
      node->appendChild(bridge, xmlNodeOf(first));
      return;
    case kXmlHasChildNodes:
      call.result = boolAtom(node->childCount() > 0);
      return;
    case kXmlToString: {
      std::u16string buffer;
      if (document)
        serializeDocument(bridge, document, buffer);
      else
        serializeNode(bridge, node, buffer);
      call.result = stringAtom(xmlBufferText(bridge, buffer).rep());
      return;
    }
    case kXmlNamespaceForPrefix: {
      call.result = kNullValue;
      if (!given(call, 0)) return;
      const VexilString16 uri = node->namespaceForPrefix(bridge, bridge.coerceToString16(first));
      if (uri.rep() && !uri.isEmpty()) call.result = stringAtom(uri.rep());
      return;
    }
    case kXmlPrefixForNamespace: {
      call.result = kNullValue;
      if (!given(call, 0)) return;
      const VexilString16 prefix = node->prefixForNamespace(bridge, bridge.coerceToString16(first));
      if (prefix.rep()) call.result = stringAtom(prefix.rep());
      return;
    }
    case kXmlCreateElement:
    case kXmlCreateTextNode: {
      if (!document || !given(call, 0)) return;
      const uint8_t type = call.index == kXmlCreateElement ? kXmlElementNode : kXmlTextNode;
      call.result = nodeObjectValue(
          bridge, XmlNode::make(bridge, type, 0, 0, bridge.coerceToString16(first).rep(), nullptr));
      return;
    }
    case kXmlParse:
      if (document && given(call, 0)) parseXml(document, bridge.coerceToString16(first).rep(), bridge);
      return;
    default:
      return;
  }
}

}  // namespace

void xmlDocumentProperty(NativeCallInfo& call) {
  XmlDocument* d = xmlDocumentOf(call.thisValue);
  LegacyBridge* bridge = d ? LegacyBridge::of(QZgc::gcOf(d)) : nullptr;
  if (!bridge) return;
  if (call.index % 2 == 0)
    readXmlDocumentProperty(*bridge, d, call.index / 2, &call.result);
  else if (given(call, 0))
    writeXmlDocumentProperty(*bridge, d, call.index / 2, call.args[0]);
}

void installXmlDocumentProperties(ScriptObject* object) {
  LegacyBridge* bridge = object ? LegacyBridge::of(QZgc::gcOf(object)) : nullptr;
  if (!bridge) return;
  uint64_t id = 0;
  for (const char* name : kXmlDocumentProperties) {
    if (!object->findOwn(bridge->cstringToNameAtom(name, bridge->host().contentVersion()), true))
      object->addNativeProperty(bridge->cstringToNameAtom(name, bridge->host().contentVersion()),
                                &xmlDocumentProperty, id, id + 1, kPropDontEnum);
    id += 2;
  }
  installXmlNodeProperties(object);
}

void installXmlNodeProperties(ScriptObject* object) {
  if (object) object->addNativeProperties(kXmlNodeProperties, &xmlNodeProperty, 0);
}

void legacyXmlNative(NativeCallInfo& call) {
  LegacyBridge* bridge = xmlCallBridge(call);
  if (!bridge) return;
  prepareXmlArguments(*bridge, call);
  ScriptObject* self = atomKind(call.thisValue) == kKindObject ? atomObject(call.thisValue) : nullptr;
  if (call.index == kXmlLoadVarsConstructor) {
    if (constructibleXmlReceiver(call, self)) self->kind = kObjectLoadVars;
    return;
  }
  if (call.index == kXmlNodeConstructor || call.index == kXmlDocumentConstructor) {
    if (constructibleXmlReceiver(call, self)) constructXml(*bridge, call, self);
    return;
  }
  XmlNode* node = xmlNodeOf(call.thisValue);
  if (!node) return;
  if (call.index >= kXmlCreateElement && call.index <= kXmlParse && !node->isDocument()) return;
  runXmlMethod(*bridge, call, node);
}

namespace {
const bool xmlRegistered = registerLegacyNativeClass(kLegacyXmlClass, &legacyXmlNative);
}  // namespace

}  // namespace coreplayer
