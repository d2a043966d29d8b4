// E4X nodes back to text: the markup of toXMLString (pretty printing by the XML settings, namespace
// declarations, generated prefixes, escapes) and the string values of toString, for single nodes and for
// the items of a list. One recursive writer does it all; it runs the core's stack check at every level.
#pragma once

#include <cstdint>
#include <string>

#include "vm/core/guarded_list.h"
#include "vm/lib/e4x_node.h"

namespace korvex {

class AvmCore;
class Namespace;
class String;
class Toplevel;

class XmlMarkupWriter {
 public:
  XmlMarkupWriter(Toplevel* toplevel, const XmlSettings& settings, Namespace* publicNs);

  // The markup of node into the text. list holds the namespaces the ancestors being written declared
  // (empty at the top); the call leaves it as it was. Without includeChildren an element is written as
  // its start tag only.
  void writeMarkup(const XmlTreeNode* node, RCList<Namespace>& list, int32_t indent, bool includeChildren);

  // The first list entry with the uri of ns, else a new namespace of that uri with an undefined prefix
  // (the empty prefix for the empty uri). For an attribute, entries with the empty prefix do not count:
  // an unprefixed attribute is in no namespace.
  Namespace* findNamespaceForName(const Namespace* ns, const RCList<Namespace>& list, bool attribute);
  // A namespace of ns's uri with a prefix no list entry uses: the empty prefix when free (not for
  // attributes), else "aaa" ... "zzz", then longer ones.
  Namespace* generatePrefix(const Namespace* ns, const RCList<Namespace>& list, bool attribute);

  const std::u16string& text() const { return out_; }
  String* result();

 private:
  bool pretty() const { return settings_.prettyPrinting && settings_.prettyIndent >= 0; }
  void write(const char* ascii);
  void write(const String* s);
  void writeIndent(int32_t indent);
  // The namespace a name is written with, appending a generated one to the list when needed.
  Namespace* namespaceForWriting(const XmlTreeNode* node, RCList<Namespace>& list);

  AvmCore* core_;
  Toplevel* toplevel_;
  XmlSettings settings_;
  Namespace* publicNs_;
  std::u16string out_;
};

// toXMLString of an XML value on node.
String* xmlNodeToXMLString(Toplevel* toplevel, const XmlTreeNode* node, const XmlSettings& settings,
                           Namespace* publicNs);
// toXMLString of an XMLList of these items: each item's markup, "\n" between items.
String* xmlListToXMLString(Toplevel* toplevel, XmlTreeNode* const* items, uint32_t count,
                           const XmlSettings& settings, Namespace* publicNs);
// toString of an XML value: the raw value of attributes, text and CDATA; the texts of simple content;
// else the markup.
String* xmlNodeToString(Toplevel* toplevel, const XmlTreeNode* node, const XmlSettings& settings,
                        Namespace* publicNs);
// toString of an XMLList: the items' strings when the list has simple content, else its markup.
String* xmlListToString(Toplevel* toplevel, XmlTreeNode* const* items, uint32_t count,
                        const XmlSettings& settings, Namespace* publicNs);

}  // namespace korvex
