// The E4X node tree behind the script classes XML and XMLList. An XML value is only a handle on one node;
// several handles may share a node, and a node never points back at a handle. Nodes are small collected
// objects traced exactly:
//   XmlTreeNode           parent link (barriered), name (a plain interned local name in the public
//                         namespace, or an XmlNameRecord holding name, namespace and notifier)
//   value kinds           attribute, text, CDATA, comment, processing instruction: one counted value string
//   XmlElementNode        attributes (XmlNodeList), namespace declarations (XmlNamespaceList) and children:
//                         none, one child held inline, or an XmlNodeList; once a list, always a list
// Kinds are single bits so that callers test a set of kinds with one mask. The structural edits, deep copy,
// structural equality, namespace resolution of markup names and change notifications live here; the
// parser (xml_parser.h) and the writer (xml_serialize.h) are built on them.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"
#include "vm/core/guarded_list.h"
#include "vm/core/namespace.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace korvex {

class AvmCore;
class Multiname;
class ScriptObject;
class String;
class Toplevel;
class XmlElementNode;
class XmlTreeNode;

enum XmlNodeKind : uint32_t {
  kXmlAttribute = 2,
  kXmlText = 4,
  kXmlCData = 8,
  kXmlComment = 16,
  kXmlInstruction = 32,
  kXmlElement = 64,
};

// Sets of kinds.
namespace xml_kinds {
constexpr uint32_t kNotElement = 0x3e;
constexpr uint32_t kContentValues = 0x3c;  // text, CDATA, comment, instruction
constexpr uint32_t kTextCDataComment = 0x1c;
constexpr uint32_t kCommentOrInstruction = 0x30;
constexpr uint32_t kTextOrCData = 0x0c;
constexpr uint32_t kNotAttribute = 0x7c;
constexpr uint32_t kAttributeTextCData = 0x0e;
constexpr uint32_t kAttributeOrText = 0x06;
}  // namespace xml_kinds

// The static settings of the XML class that parsing, copying and writing read (the class's defaults).
struct XmlSettings {
  bool ignoreComments = true;
  bool ignoreProcessingInstructions = true;
  bool ignoreWhitespace = true;
  bool prettyPrinting = true;
  int32_t prettyIndent = 2;
};

// What node operations need of the XML script class: a new XML object on a node (notifications hand
// such handles to script code) and the receiver of notifier calls (the toplevel's global object).
class XmlObjectFactory {
 public:
  // noexcept(false) like the collected objects that implement it.
  virtual ~XmlObjectFactory() noexcept(false) = default;
  virtual Atom wrapNode(XmlTreeNode* node, Namespace* publicNs) = 0;
  virtual Atom notifierReceiver() = 0;
};

// The name of a node in a namespace that is not public, or of a node that carries a notifier. A null
// name means "no name" (a node that only carries a notifier).
class XmlNameRecord : public QZgc::GCObject {
 public:
  static XmlNameRecord* create(QZgc::GC* gc, String* name, Namespace* ns, ScriptObject* notifier);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  QZgc::RCMember<String> name;
  QZgc::RCMember<Namespace> ns;
  QZgc::RCMember<ScriptObject> notifier;
};

// Collected holders of an element's attribute or child list and of its namespace declarations.
class XmlNodeList : public QZgc::GCObject {
 public:
  static XmlNodeList* create(QZgc::GC* gc, uint32_t capacity);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  GCList<XmlTreeNode> list;

 private:
  XmlNodeList(QZgc::GC* gc, uint32_t capacity) : list(gc, capacity) {}
};

class XmlNamespaceList : public QZgc::GCObject {
 public:
  static XmlNamespaceList* create(QZgc::GC* gc, uint32_t capacity);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  RCList<Namespace> list;

 private:
  XmlNamespaceList(QZgc::GC* gc, uint32_t capacity) : list(gc, capacity) {}
};

// What an insertion or replacement puts into an element: nodes (the node of an XML value, or the items
// of an XMLList value, in order) or, for any other value, its text.
struct XmlInsertValue {
  XmlTreeNode* const* nodes = nullptr;
  uint32_t count = 0;
  bool isList = false;  // an XMLList value (an empty one inserts nothing)
  String* text = nullptr;

  static XmlInsertValue ofText(String* s) {
    XmlInsertValue v;
    v.text = s;
    return v;
  }
  static XmlInsertValue ofNode(XmlTreeNode* const* node) {
    XmlInsertValue v;
    v.nodes = node;
    v.count = 1;
    return v;
  }
  static XmlInsertValue ofList(XmlTreeNode* const* items, uint32_t n) {
    XmlInsertValue v;
    v.nodes = items;
    v.count = n;
    v.isList = true;
    return v;
  }
};

class XmlTreeNode : public QZgc::GCObject {
 public:
  static constexpr uint32_t kAllocFlags =
      QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;

  ~XmlTreeNode() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  virtual String* textValue() const { return nullptr; }
  virtual void setTextValue(String*) {}
  virtual uint32_t kind() const = 0;
  virtual uint32_t attributeCount() const { return 0; }
  virtual XmlNodeList* attributeList() const { return nullptr; }
  // No bound check: callers keep i below attributeCount().
  virtual XmlTreeNode* attributeAt(uint32_t) const { return nullptr; }
  virtual uint32_t namespaceCount() const { return 0; }
  virtual XmlNamespaceList* namespaceList() const { return nullptr; }
  virtual uint32_t childCount() const { return 0; }
  // Null when i is not below numChildren().
  virtual XmlTreeNode* childAt(uint32_t) const { return nullptr; }
  virtual void clearChildren() {}
  virtual void setChildAt(uint32_t, XmlTreeNode*) {}
  virtual void insertChildAt(uint32_t, XmlTreeNode*) {}
  virtual void removeChildSlot(uint32_t) {}
  virtual void convertChildrenToList() {}
  virtual void addAttribute(XmlTreeNode*) {}
  virtual void setNotifier(AvmCore*, ScriptObject*, Namespace* /*publicNs*/) {}
  virtual ScriptObject* notifier() const { return nullptr; }
  uint32_t numChildren() const { return childCount(); }
  // The E4X length of a node: its child count (0 for the value kinds).
  uint32_t length() const { return childCount(); }
  virtual void insertValueAt(Toplevel*, XmlObjectFactory*, uint32_t, const XmlInsertValue&) {}
  virtual void replaceValueAt(Toplevel*, XmlObjectFactory*, uint32_t, const XmlInsertValue&,
                              String* /*previousText*/) {}
  virtual void declareNamespace(AvmCore*, Namespace*) {}
  virtual void appendChildNode(XmlTreeNode*) {}
  // Cuts the links of the subtree early (the nodes stay valid objects).
  virtual void dispose();
  // Bytes of the node and what it alone holds; an element adds its whole subtree.
  virtual uint64_t sizeEstimate() const;

  XmlElementNode* parent() const { return parent_; }
  void setParent(XmlElementNode* p) { parent_ = p; }

  // ---- names
  bool hasName() const { return localName() != nullptr; }
  // The interned local name, or null.
  String* localName() const;
  // The namespace of the name; null for a plain name (the public namespace of the running code).
  Namespace* nameNamespace() const;
  // The name's namespace with publicNs standing for a plain name.
  Namespace* nameNamespaceOr(Namespace* publicNs) const {
    Namespace* ns = nameNamespace();
    return ns ? ns : publicNs;
  }
  XmlNameRecord* nameRecord() const { return record_; }
  // False without a name; else the name with the record's namespace (qualified) or publicNs, and the
  // attribute flag for attributes.
  bool nameAsMultiname(Multiname& out, Namespace* publicNs) const;
  void assignName(AvmCore* core, String* name, Namespace* ns);
  // The name and first namespace of a multiname; null clears the name.
  void assignNameFromMultiname(AvmCore* core, const Multiname* name);

  // ---- queries
  bool isSimpleContent() const;
  bool isComplexContent() const;
  // Position among the parent's children, -1 without parent and for attributes.
  int32_t indexInParent() const;
  // "attribute", "text", "comment", "processing-instruction" or "element".
  String* kindName(AvmCore* core) const;
  // The name under which allocations of this kind are reported (".mem.xml.element" ...).
  static const char* allocationMetric(uint32_t kind);

 protected:
  explicit XmlTreeNode(XmlElementNode* parent);
  uint64_t baseSizeEstimate() const;
  // Without a record, makes one (the plain name kept, in publicNs) to carry the notifier.
  void storeNotifier(AvmCore* core, ScriptObject* fn, Namespace* publicNs);

 private:
  QZgc::GCMember<XmlElementNode> parent_;
  QZgc::RCMember<String> plainName_;
  QZgc::GCMember<XmlNameRecord> record_;
};

// The five kinds that hold one value string.
class XmlValueNode : public XmlTreeNode {
 public:
  ~XmlValueNode() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  String* textValue() const override { return value_; }
  void setTextValue(String* s) override { value_ = s; }
  uint64_t sizeEstimate() const override;

 protected:
  XmlValueNode(XmlElementNode* parent, String* value);

 private:
  QZgc::RCMember<String> value_;
};

template <uint32_t Kind>
class XmlValueKind : public XmlValueNode {
 public:
  static XmlValueKind* create(QZgc::GC* gc, XmlElementNode* parent, String* value) {
    return new (gc->alloc(sizeof(XmlValueKind), kAllocFlags)) XmlValueKind(parent, value);
  }
  uint32_t kind() const override { return Kind; }

 private:
  XmlValueKind(XmlElementNode* parent, String* value) : XmlValueNode(parent, value) {}
};

using XmlAttributeNode = XmlValueKind<kXmlAttribute>;
using XmlTextNode = XmlValueKind<kXmlText>;
using XmlCDataNode = XmlValueKind<kXmlCData>;
using XmlCommentNode = XmlValueKind<kXmlComment>;
using XmlInstructionNode = XmlValueKind<kXmlInstruction>;
// The names the VM core uses for the same classes.
using XmlNode = XmlTreeNode;
using XmlProcessingInstructionNode = XmlInstructionNode;

// A new node of a value kind (kind must be one of the five).
XmlTreeNode* newXmlValueNode(QZgc::GC* gc, uint32_t kind, XmlElementNode* parent, String* value);

class XmlElementNode : public XmlTreeNode {
 public:
  static XmlElementNode* create(QZgc::GC* gc, XmlElementNode* parent);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  uint32_t kind() const override { return kXmlElement; }
  uint32_t attributeCount() const override { return attributes_ ? attributes_->list.length() : 0; }
  XmlNodeList* attributeList() const override { return attributes_; }
  XmlTreeNode* attributeAt(uint32_t i) const override { return attributes_->list.get(i); }
  uint32_t namespaceCount() const override { return namespaces_ ? namespaces_->list.length() : 0; }
  XmlNamespaceList* namespaceList() const override { return namespaces_; }
  // Declaration i (no bound check).
  Namespace* namespaceAt(uint32_t i) const { return namespaces_->list.get(i); }
  uint32_t childCount() const override;
  XmlTreeNode* childAt(uint32_t i) const override;
  void clearChildren() override;
  void setChildAt(uint32_t i, XmlTreeNode* node) override;
  void insertChildAt(uint32_t i, XmlTreeNode* node) override;
  void removeChildSlot(uint32_t i) override;
  void convertChildrenToList() override;
  void addAttribute(XmlTreeNode* node) override;
  void setNotifier(AvmCore* core, ScriptObject* fn, Namespace* publicNs) override;
  ScriptObject* notifier() const override;
  void insertValueAt(Toplevel* toplevel, XmlObjectFactory* objects, uint32_t i,
                     const XmlInsertValue& value) override;
  void replaceValueAt(Toplevel* toplevel, XmlObjectFactory* objects, uint32_t i, const XmlInsertValue& value,
                      String* previousText) override;
  void declareNamespace(AvmCore* core, Namespace* ns) override;
  void appendChildNode(XmlTreeNode* node) override;
  void dispose() override;
  uint64_t sizeEstimate() const override;

  // Whether the children are held in a list (rather than none or one inline child).
  bool childrenAreList() const { return children_ != nullptr; }
  // Drops the attribute and declaration lists.
  void clearAttributesAndDeclarations();
  // An empty attribute list with room for n attributes.
  void reserveAttributes(uint32_t n);
  // An empty child list with room for n children (the element must have none).
  void reserveChildren(uint32_t n);
  // Appends a declaration without the rules of declareNamespace (deep copy).
  void addDeclaration(Namespace* ns);
  // Removes declaration i.
  void removeDeclaration(uint32_t i);
  // TypeError 1118 when node is this element or one of its ancestors.
  void checkNotAncestor(Toplevel* toplevel, const XmlTreeNode* node) const;

 private:
  explicit XmlElementNode(XmlElementNode* parent) : XmlTreeNode(parent) {}
  XmlNodeList* childList();

  QZgc::GCMember<XmlNodeList> attributes_;
  QZgc::GCMember<XmlNamespaceList> namespaces_;
  QZgc::GCMember<XmlTreeNode> inlineChild_;
  QZgc::GCMember<XmlNodeList> children_;
};

// ---- operations on trees

// A namespace for markup, by the core's rule of a prefix and a uri (AvmCore::newNamespaceWithPrefix, the one
// the Namespace constructor uses): null when the uri is empty and the prefix a non-empty string; a prefix
// that is neither empty nor an XML name becomes undefined. prefix may be null (undefined).
Namespace* newXmlNamespace(AvmCore* core, String* prefix, String* uri);
// Whether the ASCII keyword stands in s at position, its letters compared in any case.
bool xmlKeywordAt(const String* s, int32_t position, const char* keyword);
// The prefix of a namespace when it is a string, else null.
String* namespacePrefixString(const Namespace* ns);

// Resolution of a name written in markup ("p:local" or "local") against the declarations in scope of
// node and its ancestors. On return name holds the local name. TypeError 1084 for a leading colon, 1083
// for an undeclared prefix; unprefixed attributes and unprefixed names without a default declaration
// resolve to null; "xml" resolves without declaration.
Namespace* resolvePrefix(XmlTreeNode* node, Toplevel* toplevel, String*& name, bool attribute);
// The namespaces in scope of node, nearest first, one per prefix.
void gatherInScopeNamespaces(const XmlTreeNode* node, RCList<Namespace>& out);
// The position of a declaration of ns on element (see the rules in the .cpp), or -1.
int32_t indexOfDeclaredNamespace(const XmlElementNode* element, const Namespace* ns);
// A start tag's (name, value) pairs become the element's declarations and attributes.
void applyTagAttributes(XmlElementNode* element, Toplevel* toplevel, const RCList<String>& pairs,
                        String* tagName, Namespace* publicNs);
// Detaches and removes the child at i when i is below the child count.
void removeChildAt(XmlTreeNode* node, uint32_t i);
// A parentless copy of the subtree (no notifiers; comments and instructions dropped as the settings say).
XmlTreeNode* cloneDeep(XmlTreeNode* node, Toplevel* toplevel, Namespace* publicNs,
                       const XmlSettings& settings);
// Structural equality of two subtrees (attributes in any order; declarations not compared).
bool sameContent(const XmlTreeNode* a, const XmlTreeNode* b, Toplevel* toplevel, Namespace* publicNs);
// The names of two nodes as E4X compares them: both unnamed, or the same local name and namespace uri.
bool sameName(const XmlTreeNode* a, const XmlTreeNode* b, Namespace* publicNs);

// ---- change notifications
// Calls the notifier of every node from target up to its root, nearest first, each with (a new XML
// object on that node, type, target object, value, detail). A notifier's exception goes to the caller.
void callXmlNotifiers(Toplevel* toplevel, XmlObjectFactory* objects, XmlTreeNode* target, Namespace* publicNs,
                      String* type, Atom value, Atom detail);
// Sends a notification about node when it or an ancestor has a notifier.
void notifyNonChild(Toplevel* toplevel, XmlObjectFactory* objects, XmlTreeNode* node, Namespace* publicNs,
                    String* type, Atom value, Atom detail);
// As notifyNonChild for a child change: the value must be an XML or XMLList value (others send nothing);
// the detail is a new XML object on detailNode, or undefined.
void notifyChild(Toplevel* toplevel, XmlObjectFactory* objects, XmlTreeNode* node, Namespace* publicNs,
                 String* type, Atom childValue, XmlTreeNode* detailNode);
// Whether node or an ancestor has a notifier.
bool hasXmlNotifier(const XmlTreeNode* node);

}  // namespace korvex
