// Fuzzes the legacy XML text form: the first byte picks the content version (5 to 8) and ignoreWhite, the
// rest is the text (UTF-8, or code-page bytes below version 6), parsed into a document through the real
// bridge over a minimal host. The status must be one of the table's. A document that parsed is written out
// and parsed again, and must give status 0 and the same elements, attributes and texts (adjacent texts
// taken together, since writing joins them). Trees of any nesting are walked without recursion.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/legacy_world.h"
#include "legacy/xml/xml_node.h"
#include "legacy/xml/xml_text.h"

using namespace coreplayer;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool isTableStatus(int32_t status) {
  return status == 0 || (status <= -2 && status >= -10);
}

// Texts that writing cannot give back as they are: an attribute name holding what ends or splits a name
// once written, an element name holding '/', and (below version 7) a line break in an attribute value.
bool writesBackAsRead(LegacyBridge& bridge, XmlNode* root, int32_t version) {
  std::vector<XmlNode*> pending{root};
  while (!pending.empty()) {
    XmlNode* n = pending.back();
    pending.pop_back();
    if (n->nodeType == kXmlElementNode) {
      const VexilString16 name = n->name(bridge);
      for (uint32_t i = 0; i < name.length(); i++)
        if (name.chars()[i] == '/') return false;
      PropertyIterator it;
      ScriptObject::initPropertyIterator(it, n->attributesIfAny(), true);
      while (PropertyEntry* slot = ScriptObject::nextProperty(it)) {
        const VexilString16 attribute(slot->nameString());
        for (uint32_t i = 0; i < attribute.length(); i++) {
          const char16_t c = attribute.chars()[i];
          if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '=' || c == '>' || c == '<' ||
              c == '/' || c == '"' || c == '\'' || c == '&')
            return false;
        }
        const VexilString16 value = bridge.coerceToString16(slot->plainValue());
        for (uint32_t i = 0; i < value.length() && version < 7; i++)
          if (value.chars()[i] == '\n' || value.chars()[i] == '\r') return false;
      }
    }
    for (uint32_t i = 0; i < n->childCount(); i++) pending.push_back(n->childAt(i));
  }
  return true;
}

// The tree as text: elements with their attributes in document order, adjacent texts joined, placeholders
// left out.
std::u16string describe(LegacyBridge& bridge, XmlNode* root) {
  std::u16string out;
  std::u16string text;
  auto flush = [&] {
    if (!text.empty()) out += u"'" + text + u"'";
    text.clear();
  };
  std::vector<std::pair<XmlNode*, uint32_t>> open{{root, 0}};
  while (!open.empty()) {
    auto& [node, next] = open.back();
    if (next == node->childCount()) {
      flush();
      out += u")";
      open.pop_back();
      continue;
    }
    XmlNode* child = node->childAt(next++);
    if (child->isPlaceholder()) continue;
    if (child->nodeType != kXmlElementNode) {
      const VexilString16 value = child->value(bridge);
      text.append(value.chars(), value.length());
      continue;
    }
    flush();
    const VexilString16 name = child->name(bridge);
    out += u"<" + std::u16string(name.chars(), name.length());
    PropertyIterator it;
    ScriptObject::initPropertyIterator(it, child->attributesIfAny(), true);
    while (PropertyEntry* slot = ScriptObject::nextProperty(it)) {
      const VexilString16 attribute(slot->nameString());
      const VexilString16 value = bridge.coerceToString16(slot->plainValue());
      out += u" " + std::u16string(attribute.chars(), attribute.length()) + u"=" +
             std::u16string(value.chars(), value.length());
    }
    out += u"(";
    open.emplace_back(child, 0);
  }
  return out;
}

}  // namespace

extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::LegacyFuzzWorld& w = *new fuzzing::LegacyFuzzWorld;
  if (size < 1 || size > 1 << 16) return 0;
  const int32_t version = 5 + (data[0] & 3);
  const bool ignoreWhite = (data[0] & 4) != 0;
  w.host->version = version;
  LegacyBridge& bridge = *w.bridge;
  {
    const std::string source(reinterpret_cast<const char*>(data + 1), size - 1);
    const VexilString16 text = VexilString16::fromUtf8(w.host->strings(), source.c_str(), version);
    XmlDocument* document = XmlDocument::make(bridge, nullptr, nullptr);
    document->ignoreWhite = ignoreWhite ? kXmlIgnoreWhiteOn : kXmlIgnoreWhiteOff;
    parseXml(document, text.rep(), bridge);
    check(isTableStatus(document->status));
    if (document->status == 0 && writesBackAsRead(bridge, document, version)) {
      std::u16string written;
      serializeDocument(bridge, document, written);
      XmlDocument* again = XmlDocument::make(bridge, nullptr, nullptr);
      again->ignoreWhite = kXmlIgnoreWhiteOff;
      parseXml(again, xmlBufferText(bridge, written).rep(), bridge);
      check(again->status == 0);
      check(describe(bridge, document) == describe(bridge, again));
    }
  }
  w.endRun();
  return 0;
}
