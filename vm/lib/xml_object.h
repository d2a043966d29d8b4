// The script class XML: XMLClass, the class object that keeps the parsing and writing settings (one set
// per toplevel) and converts values to XML, and XMLObject, an XML value: a handle on one E4X node
// (e4x_node.h) with the public namespace of the code that made it. Several handles may share a node.
#pragma once

#include <cstdint>

#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"
#include "vm/lib/e4x_node.h"

namespace korvex {

class ArrayObject;
class Multiname;
class XMLClass;

class XMLObject : public ScriptObject {
 public:
  XMLObject(VTable* ivtable, ScriptObject* delegate, XmlTreeNode* node, Namespace* publicNs);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  XmlTreeNode* node() const { return node_; }
  Namespace* publicNs() const { return publicNs_; }
  XMLClass* xmlClass() const;

  // ---- E4X property access (xml_property.cpp). Names go through normalizeXmlName first; an index name
  // addresses the value as a one-item list.
  // [[Get]]: a new list targeting this value and the name, of the matching attributes or children.
  Atom getMultinameProperty(const Multiname* name) override;
  // [[Put]]: sets the attribute, or replaces the matching children (the first kept, the others removed),
  // or appends a new child; TypeError 1087 for an index name; nothing on a node that is not an element.
  void setMultinameProperty(const Multiname* name, Atom value) override;
  bool deleteMultinameProperty(const Multiname* name) override;
  bool hasMultinameProperty(const Multiname* name) override;
  Atom getAtomProperty(Atom name) override;
  void setAtomProperty(Atom name, Atom value) override;
  bool deleteAtomProperty(Atom name) override;
  bool hasAtomProperty(Atom name) override;
  Atom getUintProperty(uint32_t i) override;
  void setUintProperty(uint32_t i, Atom value) override;
  bool delUintProperty(uint32_t i) override;
  bool hasUintProperty(uint32_t i) override;
  Atom descendants(const Multiname* name) override;
  // Prototype functions win over children; an empty result on simple content calls the String method
  // of that name on the text; anything else that is not a function is TypeError 1006.
  Atom callProperty(const Multiname* name, int32_t argc, Atom* argv) override;
  String* toString() override;
  // A one-element list: name "0", value this.
  int32_t nextNameIndex(int32_t index) override;
  Atom nextName(int32_t index) override;
  Atom nextValue(int32_t index) override;

  // ---- the node work of the builtin methods (xml_methods.cpp); each returns as the method does
  // The value an insertion takes: unchanged under compatibility bit 0 or the core's legacy values, else
  // XML and XMLList values as they are and anything else converted to XML (a string is parsed); with
  // compatibility bit 20 a node first leaves its parent.
  Atom prepareChildValue(Atom value);
  XMLObject* addNamespace(Atom ns);
  XMLObject* appendChild(Atom child);
  XMLObject* prependChild(Atom child);
  // insertChildAfter (after) or insertChildBefore: this, or undefined when anchor is not a child.
  Atom insertChild(Atom anchor, Atom child, bool after);
  XMLObject* replace(Atom propertyName, Atom value);
  XMLObject* setChildren(Atom value);
  // A list targeting this value of the children of the kinds (a set of XmlNodeKind bits) that name
  // selects (every one without name).
  Atom childrenOfKinds(uint32_t kinds, const Multiname* name);
  // The same for an XML name value (elements(), processingInstructions()); an attribute name selects none.
  Atom namedChildrenOfKind(uint32_t kind, Atom name);
  // child(name): an index picks that child into a list without target; anything else is [[Get]].
  Atom child(Atom name);
  ArrayObject* inScopeNamespaces();
  ArrayObject* namespaceDeclarations();
  // A QName of the node's name, or null.
  Atom name();
  // namespace(prefix) with argc 1, namespace() with argc 0.
  Atom namespaceOf(Atom prefix, int32_t argc);
  XMLObject* normalize();
  XMLObject* removeNamespace(Atom ns);
  void setLocalName(Atom name);
  void setName(Atom name);
  void setNamespace(Atom ns);
  // The identity text, the node kind and the start tag.
  String* describeForDebugger();

 private:
  QZgc::GCMember<XmlTreeNode> node_;
  QZgc::RCMember<Namespace> publicNs_;
};

class XMLClass : public ClassClosure, public XmlObjectFactory {
 public:
  enum Setting : uint8_t {
    kIgnoreComments = 1,
    kIgnoreProcessingInstructions = 2,
    kIgnoreWhitespace = 4,
    kPrettyPrinting = 8,
  };
  static constexpr int32_t kClassIndex = 37;

  // prettyIndent 2 and every setting on; a plain prototype.
  explicit XMLClass(VTable* cvtable);
  // The toplevel's XML class object (VerifyError 1107 when the library has none).
  static XMLClass* of(Toplevel* toplevel);

  bool setting(Setting s) const { return (settings_ & s) != 0; }
  void setSetting(Setting s, bool on) { settings_ = uint8_t(on ? settings_ | s : settings_ & ~s); }
  int32_t prettyIndent() const { return prettyIndent_; }
  void setPrettyIndent(int32_t indent) { prettyIndent_ = indent; }
  // The settings as the parser, the copy and the writer read them.
  XmlSettings settings() const;

  // A new handle on node; publicNs null means the public namespace of the running code.
  XMLObject* create(XmlTreeNode* node, Namespace* publicNs = nullptr);
  // The conversion of a value to XML: null is TypeError 1009, undefined 1010; an XML value is itself;
  // anything else is parsed as text under the default namespace (1082 when none): its one node, or its
  // one element among white space, comments, instructions and CDATA (1088 for a second element or other
  // text), or an empty text when there is none.
  XMLObject* toXML(Atom value);
  // XML(value): the conversion (no argument, null and undefined convert the empty string).
  Atom call(int32_t argc, Atom* argv) override;
  // new XML(value): the same, an XML argument deep-copied.
  Atom construct(int32_t argc, Atom* argv) override;

  Atom wrapNode(XmlTreeNode* node, Namespace* publicNs) override;
  // Undefined: a notifier called with it runs with its scope's global object as receiver.
  Atom notifierReceiver() override { return kUndefinedAtom; }

 private:
  XMLObject* fromText(String* text);

  int32_t prettyIndent_ = 2;
  uint8_t settings_ = kIgnoreComments | kIgnoreProcessingInstructions | kIgnoreWhitespace | kPrettyPrinting;
};

// The XML value of an atom, or null for any other value.
XMLObject* asXMLObject(Atom a);

}  // namespace korvex
