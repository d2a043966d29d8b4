// E4X property access on XML values: name matching and the visits of matches and descendants.
#include "vm/lib/xml_property.h"

#include <vector>

#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

bool sameString(const String* a, const String* b) {
  return a == b || (a && b && a->equals(b));
}

}  // namespace

void normalizeXmlName(Toplevel* toplevel, const Multiname& name, Multiname& out) {
  toplevel->withDefaultNamespace(name, out);
}

bool xmlNameMatches(const Multiname& name, const XmlTreeNode* node, Namespace* publicNs) {
  if ((node->kind() == kXmlAttribute) != name.isAttribute()) return false;
  const bool unqualifiedWildcard = !name.name() && !name.isQualified();
  String* local = node->localName();
  if (!local) return unqualifiedWildcard;
  if (unqualifiedWildcard) return true;
  if (name.name() && !sameString(name.name(), local)) return false;
  if (name.isAnyNamespace()) return true;
  const String* uri = node->nameNamespaceOr(publicNs)->uri();
  for (uint32_t i = 0, n = name.namespaceCount(); i < n; i++) {
    const Namespace* ns = name.namespaceAt(i);
    if (ns && sameString(ns->uri(), uri)) return true;
  }
  return false;
}

bool isXmlIndexName(const Multiname& name, uint32_t* index) {
  return !name.isAttribute() && name.name() && name.name()->parseArrayIndex(index);
}

void forEachXmlMatch(XmlTreeNode* node, const Multiname& name, Namespace* publicNs, XmlNodeSink sink) {
  if (name.isAttribute()) {
    for (uint32_t i = 0, n = node->attributeCount(); i < n; i++) {
      XmlTreeNode* a = node->attributeAt(i);
      if (xmlNameMatches(name, a, publicNs)) sink(a);
    }
    return;
  }
  for (uint32_t i = 0, n = node->childCount(); i < n; i++) {
    XmlTreeNode* c = node->childAt(i);
    if (c && xmlNameMatches(name, c, publicNs)) sink(c);
  }
}

bool hasXmlMatch(XmlTreeNode* node, const Multiname& name, Namespace* publicNs) {
  if (name.isAttribute()) {
    for (uint32_t i = 0, n = node->attributeCount(); i < n; i++)
      if (xmlNameMatches(name, node->attributeAt(i), publicNs)) return true;
    return false;
  }
  for (uint32_t i = 0, n = node->childCount(); i < n; i++) {
    XmlTreeNode* c = node->childAt(i);
    if (c && xmlNameMatches(name, c, publicNs)) return true;
  }
  return false;
}

void forEachXmlDescendant(XmlTreeNode* node, const Multiname& name, Namespace* publicNs, XmlNodeSink sink) {
  const bool attribute = name.isAttribute();
  auto attributesOf = [&](XmlTreeNode* n) {
    if (!attribute) return;
    for (uint32_t i = 0, count = n->attributeCount(); i < count; i++) {
      XmlTreeNode* a = n->attributeAt(i);
      if (xmlNameMatches(name, a, publicNs)) sink(a);
    }
  };
  attributesOf(node);
  // (element, index of its next child): a pre-order walk of the subtree below node.
  std::vector<std::pair<XmlTreeNode*, uint32_t>> open{{node, 0}};
  while (!open.empty()) {
    auto& [parent, next] = open.back();
    if (next >= parent->childCount()) {
      open.pop_back();
      continue;
    }
    XmlTreeNode* child = parent->childAt(next++);
    if (!child) continue;
    if (!attribute && xmlNameMatches(name, child, publicNs)) sink(child);
    if (child->kind() == kXmlElement) {
      attributesOf(child);
      open.emplace_back(child, 0);
    }
  }
}

}  // namespace korvex
