// E4X property access: how a name selects the attributes and children of an XML value, and the
// [[Get]], [[Put]], [[Delete]] and [[HasProperty]] operations and the descendants of one XML value. The
// node-level routines here (matching, index names, visiting the matches and the descendants of a node)
// serve XMLList too, which maps them over its items; the operations on XMLObject are declared in
// xml_object.h and defined in xml_property.cpp.
#pragma once

#include <cstdint>

#include "vm/core/multiname.h"
#include "vm/lib/e4x_node.h"

namespace korvex {

class Toplevel;

// A borrowed callable taking one node (a lambda on the caller's stack); never stored.
class XmlNodeSink {
 public:
  // Implicit, so that callers pass the lambda itself.
  template <class F>
  XmlNodeSink(F& f) : context_(&f), call_([](void* c, XmlTreeNode* n) { (*static_cast<F*>(c))(n); }) {}
  void operator()(XmlTreeNode* node) const { call_(context_, node); }

 private:
  void* context_;
  void (*call_)(void*, XmlTreeNode*);
};

// The name as the XML operations use it: unqualified names get the default XML namespace (TypeError
// 1082 when none), "*" becomes the wildcard and "@x" the attribute name x.
void normalizeXmlName(Toplevel* toplevel, const Multiname& name, Multiname& out);

// Whether a normalised name selects node: the attribute flags agree; the name is the wildcard or node's
// local name; and the name names no namespace, or one of its namespaces has node's namespace uri
// (publicNs standing for a plain name). An unqualified wildcard selects in every namespace; a node
// without a name (text, comments, ...) only under the unqualified wildcard.
bool xmlNameMatches(const Multiname& name, const XmlTreeNode* node, Namespace* publicNs);

// A name that addresses an index: not an attribute, and its text reads as an array index.
bool isXmlIndexName(const Multiname& name, uint32_t* index);

// Calls sink, in order, with every attribute of node that an attribute name selects, or with every child
// that any other name selects.
void forEachXmlMatch(XmlTreeNode* node, const Multiname& name, Namespace* publicNs, XmlNodeSink sink);
// Whether forEachXmlMatch would call its sink at all.
bool hasXmlMatch(XmlTreeNode* node, const Multiname& name, Namespace* publicNs);

// The descendants of node that name selects, in document order: node's matching attributes first (for an
// attribute name), then for each child the child itself when it matches (never for an attribute name)
// followed by the child's own descendants. Iterative, so deep trees never meet the native stack.
void forEachXmlDescendant(XmlTreeNode* node, const Multiname& name, Namespace* publicNs, XmlNodeSink sink);

}  // namespace korvex
