// The legacy XML document model: the native record behind every XMLNode and XML script object. A node is a
// collected record with parent, first-child and sibling links (write-barriered), a collected list of its
// children in document order, one string (its name or its value), an attributes object, a lazily made
// childNodes array and a lazily made script object. A document is an element node with a few document
// fields (xml_text.h parses into it and writes it out).
//
// Parsed nodes copy no text: their string is a slice (offset and length) of the document's source text,
// materialised on each read; a value that holds entities is decoded on its first read and then kept as
// the node's own string. Deep trees are cloned with an explicit stack, so any depth fits the machine
// stack. Everything here runs on the player thread, inside the player's collector guard; operations on
// arguments that are not nodes do nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "legacy/object/script_object.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/util/vexil_string16.h"
#include "vm/core/guarded_list.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

// The kinds of the script objects bound to a node.
inline constexpr uint8_t kObjectXml = 10;
inline constexpr uint8_t kObjectXmlNode = 11;

enum XmlNodeType : uint8_t {
  kXmlElementNode = 1,
  kXmlTextNode = 3,
  kXmlDeclarationNode = 4,  // placeholders of version-5 content
  kXmlDoctypeNode = 5,
};

enum XmlTextKind : uint8_t {
  kXmlNoText = 0,
  kXmlNameText = 1,
  kXmlValueText = 2,
  kXmlEncodedValueText = 3,  // a value whose entities are decoded on its first read
};

class XmlDocument;
// Replaces the document's content by the tree of the text (xml_text.cpp).
void parseXml(XmlDocument* document, StringRep16* text, LegacyBridge& bridge);

// Ignore-white states of a document.
enum XmlIgnoreWhite : int32_t { kXmlIgnoreWhiteOn = 0, kXmlIgnoreWhiteOff = 1, kXmlIgnoreWhiteUnset = 2 };

class XmlNode : public QZgc::GCObject {
 public:
  // A node of the type over a slice of text (length 0: the whole text, or the empty string when the
  // offset is not 0); kind 1 for an element, else 2. The object, when given, is bound to the node.
  static XmlNode* make(LegacyBridge& bridge, uint8_t type, int32_t offset, int32_t length, StringRep16* text,
                       ScriptObject* object);
  ~XmlNode() override = default;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  virtual bool isDocument() const { return false; }

  XmlNode* nextSibling() const { return next_; }
  XmlNode* previousSibling() const { return previous_; }
  XmlNode* parent() const { return parent_; }
  XmlNode* firstChild() const { return firstChild_; }
  uint32_t childCount() const { return children().length(); }
  XmlNode* childAt(uint32_t i) const { return children().get(i); }
  // The last node of the first-child and next-sibling chain, null without children.
  XmlNode* lastLinkedChild() const;
  bool isPlaceholder() const { return nodeType == kXmlDeclarationNode || nodeType == kXmlDoctypeNode; }

  // The node's string (a slice materialised, a kind-3 value decoded once), and its name and value: null
  // reps when the kind is not a name (kind 1) or a value (kinds 2 and 3).
  VexilString16 text(LegacyBridge& bridge);
  VexilString16 name(LegacyBridge& bridge);
  VexilString16 value(LegacyBridge& bridge);
  // A script's writes: the string becomes the name (kind 1; slice and name caches cleared) or the value
  // (kind 2; slice cleared).
  void setName(StringRep16* name);
  void setValue(StringRep16* value);
  // The name's parts, cached: the prefix (before the first ':' that is not the name's last character, else
  // empty), the local name (after that ':', else the whole name) and the namespace URI of the prefix
  // (empty when no declaration is found). Null reps for a node without a name.
  VexilString16 prefix(LegacyBridge& bridge);
  VexilString16 localName(LegacyBridge& bridge);
  VexilString16 namespaceUri(LegacyBridge& bridge);

  // The attributes object, a plain object made on first need.
  ScriptObject* attributes(LegacyBridge& bridge);
  ScriptObject* attributesIfAny() const { return attributes_; }
  void setAttributes(ScriptObject* attributes) { attributes_ = attributes; }
  // The bound script object; with create and none bound one is made (none for a placeholder outside
  // version-5 content): the global "XMLNode" class as its "constructor" and its prototype's prototype, kind
  // XMLNode, the node's native properties added.
  ScriptObject* scriptObject(LegacyBridge& bridge, bool create);
  // Binds the object to the node (and the node as the object's native record) with the kind.
  void bind(ScriptObject* object, uint8_t kind);
  // The childNodes array, made on first need; refreshed every time.
  ScriptObject* childNodes(LegacyBridge& bridge);

  // The tree operations. appendChild ignores the node itself, its ancestors and its own children;
  // insertBefore needs `before` to be a child (null: appendChild) and the child not to be one; removeChild
  // needs the child to be a child.
  void appendChild(LegacyBridge& bridge, XmlNode* child);
  void insertBefore(LegacyBridge& bridge, XmlNode* child, XmlNode* before);
  void removeChild(LegacyBridge& bridge, XmlNode* child);
  void removeAllChildren(LegacyBridge& bridge);
  // Appends a child that has no parent and is no ancestor of this node (a new node), without the tests.
  void adoptChild(LegacyBridge& bridge, XmlNode* child);
  // A copy of the node (same type, kind and slice; its attributes copied into a new object); with deep,
  // of its whole subtree, in document order.
  XmlNode* cloneNode(LegacyBridge& bridge, bool deep);
  bool isAncestorOf(const XmlNode* node) const;

  // The namespace searches from this node to the root over each node's "xmlns" attributes, last stored
  // first: the URI a prefix is declared with (null rep when none), and the prefix of a URI (null rep).
  VexilString16 namespaceForPrefix(LegacyBridge& bridge, const VexilString16& prefix);
  VexilString16 prefixForNamespace(LegacyBridge& bridge, const VexilString16& uri);

  uint8_t nodeType = kXmlElementNode;
  uint8_t textKind = kXmlNoText;

 protected:
  XmlNode(QZgc::GC* gc, uint8_t type) : nodeType(type), children_(gc) {}
  // The document's reset: links, children, attributes and caches cleared, the text its own (kind 0).
  void resetNode(LegacyBridge& bridge, StringRep16* text);

 private:
  friend class XmlDocument;
  friend void parseXml(XmlDocument*, StringRep16*, LegacyBridge&);
  korvex::GCList<XmlNode>& children() const { return const_cast<korvex::GCList<XmlNode>&>(children_); }
  // The child at i linked to its neighbours (in version-5 content placeholders are skipped and get none).
  void linkChildAt(LegacyBridge& bridge, uint32_t i);
  void refreshChildNodes(LegacyBridge& bridge);
  void clearNameCaches();
  // The parts of the name around its first ':' (not the last character): false without one.
  bool splitName(LegacyBridge& bridge, VexilString16* before, VexilString16* after);
  XmlNode* copyAlone(LegacyBridge& bridge);

  QZgc::GCMember<XmlNode> next_;
  QZgc::GCMember<XmlNode> previous_;
  QZgc::GCMember<XmlNode> parent_;
  QZgc::GCMember<XmlNode> firstChild_;
  QZgc::GCMember<ScriptObject> attributes_;
  QZgc::GCMember<StringRep16> text_;
  int32_t sliceOffset_ = 0;
  int32_t sliceLength_ = 0;
  QZgc::GCMember<StringRep16> prefix_;
  QZgc::GCMember<StringRep16> localName_;
  QZgc::GCMember<StringRep16> namespaceUri_;
  QZgc::GCMember<ScriptObject> childNodes_;
  QZgc::GCMember<ScriptObject> scriptObject_;
  korvex::GCList<XmlNode> children_;
};

class XmlDocument : public XmlNode {
 public:
  // A document over the source text (parsed at once when not empty), bound to the object when given (kind
  // XML).
  static XmlDocument* make(LegacyBridge& bridge, StringRep16* source, ScriptObject* object);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  bool isDocument() const override { return true; }

  int32_t ignoreWhite = kXmlIgnoreWhiteUnset;
  int32_t contentTypeDefault = 1;  // 1 until a script sets contentType
  int32_t status = 0;              // the last parse status
  StringRep16* contentType() const { return contentType_; }
  void setContentType(StringRep16* s) { contentType_ = s; }
  StringRep16* xmlDecl() const { return xmlDecl_; }
  void setXmlDecl(StringRep16* s) { xmlDecl_ = s; }
  StringRep16* docTypeDecl() const { return docTypeDecl_; }
  void setDocTypeDecl(StringRep16* s) { docTypeDecl_ = s; }
  // loaded: absent (undefined) until written.
  std::optional<bool> loaded;

 private:
  explicit XmlDocument(QZgc::GC* gc) : XmlNode(gc, kXmlElementNode) {}
  friend void parseXml(XmlDocument*, StringRep16*, LegacyBridge&);

  QZgc::GCMember<StringRep16> contentType_;
  QZgc::GCMember<StringRep16> xmlDecl_;
  QZgc::GCMember<StringRep16> docTypeDecl_;
};

// The node a value designates: an object of kind XMLNode or XML with its record; null for anything else.
XmlNode* xmlNodeOf(ScriptAtom value);
XmlDocument* xmlDocumentOf(ScriptAtom value);

// The handler of a node object's native properties (id 2k reads, 2k + 1 writes property k of
// kXmlNodeProperties).
void xmlNodeProperty(NativeCallInfo& call);
extern const char* const kXmlNodeProperties[];

}  // namespace coreplayer
