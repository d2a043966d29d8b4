// A booted builtin library with short ways to parse markup into E4X nodes, write nodes back and read
// the error id of a failed parse, for the tests of the node model, the parser and the writer.
#pragma once

#include <string>

#include "tests/scripts/core/builtin_world.h"
#include "vm/lib/e4x_node.h"
#include "vm/lib/xml_parser.h"
#include "vm/lib/xml_serialize.h"

namespace korvex::testing {

inline std::string utf8Text(String* s) {
  if (!s) return "(null)";
  StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

class E4xWorld : public scripts_core::testing::BuiltinWorld {
 protected:
  static XmlSettings plain() {
    XmlSettings s;
    s.prettyPrinting = false;
    return s;
  }

  // The tree of the markup without a wrapper (the first node is the root), kept in keep[slot].
  XmlTreeNode* parse(const std::string& markup, const XmlSettings& settings = XmlSettings(), int slot = 2) {
    auto* root = buildFromMarkup(toplevel, utf8(markup), nullptr, settings, publicNs());
    keep[slot] = root;
    return root;
  }
  // The wrapper element "parent" (default namespace: the public one) holding the markup's nodes.
  XmlElementNode* parseWrapped(const std::string& markup, const XmlSettings& settings = XmlSettings(),
                               int slot = 2) {
    auto* root = buildFromMarkup(toplevel, utf8(markup), publicNs(), settings, publicNs());
    keep[slot] = root;
    return static_cast<XmlElementNode*>(root);
  }
  // The error id of parsing the markup under the wrapper (-1 when it parses).
  int32_t parseError(const std::string& markup, const XmlSettings& settings = XmlSettings()) {
    return errorOf([&] { parseWrapped(markup, settings, 3); });
  }

  std::string markup(const XmlTreeNode* node, const XmlSettings& settings = plain()) {
    return utf8Text(xmlNodeToXMLString(toplevel, node, settings, publicNs()));
  }
  // The markup of each child of the wrapper, "|" between them.
  std::string children(const XmlElementNode* wrapper, const XmlSettings& settings = plain()) {
    std::string out;
    for (uint32_t i = 0; i < wrapper->childCount(); i++) {
      if (i) out += "|";
      out += markup(wrapper->childAt(i), settings);
    }
    return out;
  }

  String* utf8(const std::string& s) {
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
  }
  std::string nameOf(const XmlTreeNode* n) {
    std::string uri = utf8Text(n->nameNamespaceOr(publicNs())->uri());
    return (uri.empty() ? "" : "{" + uri + "}") + (n->hasName() ? utf8Text(n->localName()) : "(none)");
  }
};

}  // namespace korvex::testing
