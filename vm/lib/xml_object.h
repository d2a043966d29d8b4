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

class XMLObject : public ScriptObject {
 public:
  XMLObject(VTable* ivtable, ScriptObject* delegate, XmlTreeNode* node, Namespace* publicNs);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  XmlTreeNode* node() const { return node_; }
  Namespace* publicNs() const { return publicNs_; }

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
