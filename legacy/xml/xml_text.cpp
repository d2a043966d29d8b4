// Parsing keeps one current node (the open element) and so needs no stack; writing walks the tree with an
// explicit stack of (node, next child) entries. Parsed nodes are slices of the source text.
#include "legacy/xml/xml_text.h"

#include <vector>

#include "player/core/util/xml_tokenizer.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

bool xmlCodePageEntities(LegacyBridge& bridge) {
  return bridge.host().usesCodePage();
}

// Ids that would change what the object inherits, how it resolves names or what it reports as its class.
bool isUnsafeXmlId(const VexilString16& id) {
  static const char* const kRefused[] = {"__proto__", "__resolve", "__constructor__", "constructor"};
  for (const char* refused : kRefused) {
    const char16_t* units = id.chars();
    size_t i = 0;
    for (; refused[i] && i < id.length(); i++) {
      char16_t c = units[i];
      if (c >= 'A' && c <= 'Z') c = char16_t(c - 'A' + 'a');
      if (c != char16_t(refused[i])) break;
    }
    if (!refused[i] && i == id.length()) return true;
  }
  return false;
}

// An element's id stored by name on the document's object (below version 8) or in its "idMap" object.
void storeXmlId(LegacyBridge& bridge, XmlDocument* document, XmlNode* element, const VexilString16& id) {
  if (id.isEmpty() || isUnsafeXmlId(id)) return;
  ScriptObject* documentObject = document->scriptObject(bridge, true);
  ScriptObject* elementObject = element->scriptObject(bridge, true);
  if (!documentObject || !elementObject) return;
  const ScriptAtom name = bridge.internText16(id.chars(), id.length());
  ScriptObject* holder = documentObject;
  if (bridge.host().contentVersion() >= 8) {
    ScriptAtom map = kUndefinedValue;
    bridge.getPropertyByName(documentObject, "idMap", &map, 0, nullptr);
    holder = atomKind(map) == kKindObject ? atomObject(map) : nullptr;
    if (!holder) {
      holder = bridge.createScriptObject();
      documentObject->setSlot(bridge.internText16(u"idMap", 5), objectAtom(holder), 0);
    }
  }
  holder->setSlot(name, objectAtom(elementObject), 0);
}

// The token's attributes on the element, the last attribute of the tag stored first; the id among them.
VexilString16 giveXmlAttributes(LegacyBridge& bridge, XmlNode* element, const XmlToken16& token) {
  const int32_t version = bridge.host().contentVersion();
  String16Owner& strings = bridge.host().strings();
  ScriptObject* attributes = element->attributes(bridge);
  VexilString16 id;
  for (const XmlAttribute16* a = token.attributes; a; a = a->next) {
    const size_t nameLength = std::char_traits<char16_t>::length(a->name);
    const VexilString16 value = VexilString16::fromUtf16(strings, a->value, version);
    const ScriptAtom name = bridge.internText16(a->name, uint32_t(nameLength));
    attributes->setSlot(name, stringAtom(value.rep()), 0);
  }
  const ScriptAtom idName = bridge.internText16(u"id", 2);
  if (PropertyEntry* slot = attributes->findOwn(idName, bridge.host().isCaseSensitive()))
    id = bridge.coerceToString16(slot->plainValue());
  return id;
}

// An end tag of n units after its '/' closes an open element whose name begins with those units.
bool xmlEndTagCloses(LegacyBridge& bridge, XmlNode* open, const char16_t* endName, size_t n) {
  if (!open || open->textKind != kXmlNameText) return false;
  const VexilString16 name = open->name(bridge);
  if (n > name.length()) return false;
  return std::char_traits<char16_t>::compare(name.chars(), endName, n) == 0;
}

VexilString16 concatXmlText(LegacyBridge& bridge, StringRep16* before, const VexilString16& after) {
  String16Owner& strings = bridge.host().strings();
  const VexilString16 first = before ? VexilString16(before) : VexilString16::initEmpty(strings);
  return VexilString16::append(strings, first, after);
}

void appendXmlAscii(std::u16string& buffer, const char* text) {
  while (*text) buffer.push_back(char16_t(*text++));
}

void appendXmlString(std::u16string& buffer, const VexilString16& s) {
  buffer.append(s.chars(), s.length());
}

void appendXmlAttributes(LegacyBridge& bridge, XmlNode* node, std::u16string& buffer) {
  PropertyIterator it;
  ScriptObject::initPropertyIterator(it, node->attributesIfAny(), true);
  while (PropertyEntry* slot = ScriptObject::nextProperty(it)) {
    const VexilString16 name(slot->nameString());
    const VexilString16 value = bridge.coerceToString16(slot->plainValue());
    buffer.push_back(' ');
    appendXmlString(buffer, name);
    appendXmlAscii(buffer, "=\"");
    appendEscapedXml(buffer, value.chars(), value.length());
    buffer.push_back('"');
  }
}

}  // namespace

bool resolveXmlIgnoreWhite(LegacyBridge& bridge, XmlDocument* document) {
  if (document->ignoreWhite == kXmlIgnoreWhiteOn) return true;
  if (document->ignoreWhite == kXmlIgnoreWhiteOff) return false;
  ScriptObject* object = document->scriptObject(bridge, false);
  ScriptObject* prototype = object ? object->getPrototype() : nullptr;
  ScriptAtom value = kUndefinedValue;
  if (!prototype || !bridge.getPropertyByName(prototype, "ignoreWhite", &value, 0, nullptr)) return false;
  return atomKind(value) != kKindUndefined && bridge.atomToBoolean(value);
}

void parseXml(XmlDocument* document, StringRep16* text, LegacyBridge& bridge) {
  if (!document) return;
  document->nodeType = kXmlElementNode;
  document->xmlDecl_ = nullptr;
  document->docTypeDecl_ = nullptr;
  document->resetNode(bridge, text);
  document->status = kXmlParseOk;
  if (!text) return;
  const int32_t version = bridge.host().contentVersion();
  String16Owner& strings = bridge.host().strings();
  const bool ignoreWhite = resolveXmlIgnoreWhite(bridge, document);

  XmlTokenizer16 tokenizer;
  const char16_t* source = text->chars();
  tokenizer.init(source, version, xmlCodePageEntities(bridge), ignoreWhite);
  XmlNode* current = document;
  XmlToken16 token;
  int32_t status = kXmlParseOk;
  for (;;) {
    status = tokenizer.nextToken(&token);
    if (status != kXmlOk) break;
    const int32_t start = int32_t(token.start);
    const int32_t length = int32_t(token.length);
    switch (token.kind) {
      case kXmlTokenElement: {
        if (token.closingTag) {
          const char16_t* endName = source + token.start + 1;
          const size_t n = token.length - 1;
          if (xmlEndTagCloses(bridge, current, endName, n)) {
            current = current->parent();
            break;
          }
          XmlNode* parent = current->parent();
          status = parent && xmlEndTagCloses(bridge, parent, endName, n) ? kXmlParseUnmatchedStart
                                                                         : kXmlParseUnmatchedEnd;
          break;
        }
        XmlNode* element = XmlNode::make(bridge, kXmlElementNode, start, length, text, nullptr);
        const VexilString16 id =
            token.attributes ? giveXmlAttributes(bridge, element, token) : VexilString16();
        current->adoptChild(bridge, element);
        if (!token.emptyElement) current = element;
        if (id.rep()) storeXmlId(bridge, document, element, id);
        break;
      }
      case kXmlTokenDeclaration: {
        const VexilString16 declaration =
            VexilString16::fromUtf16WithLength(strings, source + start, length, version);
        document->xmlDecl_ = concatXmlText(bridge, document->xmlDecl_, declaration).rep();
        if (version == 5)
          current->adoptChild(bridge, XmlNode::make(bridge, kXmlDeclarationNode, 0, 0,
                                                    VexilString16::initEmpty(strings).rep(), nullptr));
        break;
      }
      case kXmlTokenDoctype:
        document->docTypeDecl_ =
            VexilString16::fromUtf16WithLength(strings, source + start, length, version).rep();
        if (version == 5)
          current->adoptChild(bridge, XmlNode::make(bridge, kXmlDoctypeNode, 0, 0,
                                                    VexilString16::initEmpty(strings).rep(), nullptr));
        break;
      case kXmlTokenText:
      case kXmlTokenCdata: {
        XmlNode* node = XmlNode::make(bridge, kXmlTextNode, start, length, text, nullptr);
        if (token.kind == kXmlTokenText && token.hasEntities) node->textKind = kXmlEncodedValueText;
        current->adoptChild(bridge, node);
        break;
      }
      default:
        break;
    }
    if (status != kXmlOk) break;
  }
  if (status == kXmlEnd) status = current == document ? kXmlParseOk : kXmlParseUnmatchedStart;
  document->status = status;
}

void serializeNode(LegacyBridge& bridge, XmlNode* root, std::u16string& buffer) {
  if (!root) return;
  struct Open {
    XmlNode* node;
    uint32_t next;
  };
  std::vector<Open> open;
  XmlNode* node = root;
  for (;;) {
    if (node) {
      // Entering a node: its start, its attributes and (without children) its end.
      if (node->nodeType != kXmlElementNode) {
        const VexilString16 value = node->value(bridge);
        appendEscapedXml(buffer, value.chars(), value.length());
      } else {
        const VexilString16 name = node->name(bridge);
        if (name.rep()) {
          buffer.push_back('<');
          appendXmlString(buffer, name);
        }
        appendXmlAttributes(bridge, node, buffer);
        if (node->childCount() == 0) {
          if (name.rep()) appendXmlAscii(buffer, " />");
        } else {
          if (name.rep()) buffer.push_back('>');
          open.push_back(Open{node, 0});
        }
      }
      node = nullptr;
    }
    if (open.empty()) return;
    Open& top = open.back();
    if (top.next < top.node->childCount()) {
      node = top.node->childAt(top.next++);
      continue;
    }
    const VexilString16 name = top.node->name(bridge);
    if (name.rep()) {
      appendXmlAscii(buffer, "</");
      appendXmlString(buffer, name);
      buffer.push_back('>');
    }
    open.pop_back();
  }
}

void serializeDocument(LegacyBridge& bridge, XmlDocument* document, std::u16string& buffer) {
  if (!document) return;
  if (StringRep16* declaration = document->xmlDecl()) appendXmlString(buffer, VexilString16(declaration));
  if (StringRep16* doctype = document->docTypeDecl()) appendXmlString(buffer, VexilString16(doctype));
  serializeNode(bridge, document, buffer);
}

VexilString16 xmlBufferText(LegacyBridge& bridge, const std::u16string& buffer) {
  if (buffer.size() > 0x7FFFFFFEu / sizeof(char16_t)) QZgc::abortTooLargeAllocation();
  return VexilString16::fromUtf16WithLength(bridge.host().strings(), buffer.data(), int32_t(buffer.size()),
                                            bridge.host().contentVersion());
}

void appendEscapedXml(std::u16string& buffer, const char16_t* units, size_t length) {
  for (size_t i = 0; i < length; i++) {
    switch (units[i]) {
      case '"':
        appendXmlAscii(buffer, "&quot;");
        break;
      case '&':
        appendXmlAscii(buffer, "&amp;");
        break;
      case '\'':
        appendXmlAscii(buffer, "&apos;");
        break;
      case '<':
        appendXmlAscii(buffer, "&lt;");
        break;
      case '>':
        appendXmlAscii(buffer, "&gt;");
        break;
      default:
        buffer.push_back(units[i]);
    }
  }
}

VexilString16 escapeXmlText(LegacyBridge& bridge, const VexilString16& s) {
  const char16_t* units = s.chars();
  bool special = false;
  for (uint32_t i = 0; i < s.length() && !special; i++)
    special = units[i] == '"' || units[i] == '&' || units[i] == '\'' || units[i] == '<' || units[i] == '>';
  if (!special) return s;
  std::u16string escaped;
  escaped.reserve(size_t(s.length()) + s.length() / 2);
  appendEscapedXml(escaped, units, s.length());
  return xmlBufferText(bridge, escaped);
}

VexilString16 decodeXmlEntities(LegacyBridge& bridge, const VexilString16& s) {
  std::u16string units(s.chars(), s.length());
  XmlTokenizer16 decoder;
  decoder.init(units.c_str(), bridge.host().contentVersion(), xmlCodePageEntities(bridge), false);
  decoder.decodeEntities(units.data());
  const size_t length = std::char_traits<char16_t>::length(units.c_str());
  return VexilString16::fromUtf16WithLength(bridge.host().strings(), units.c_str(), int32_t(length),
                                            bridge.host().contentVersion());
}

}  // namespace coreplayer
