// The legacy XML parser against an independent one: the well-formed XML files of the source tree's tests
// and those the system's packages install parse to the same tree of element names, attributes and texts as
// libxml2 gives them. Files outside what the legacy form reads are left out: other encodings than UTF-8,
// entity declarations, and processing instructions (the legacy form reads them as tags). Line ends are
// normalised first, as an XML processor does before parsing, and white space in attribute values is
// compared as the processor normalises it.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/legacy/xml/xml_world.h"

namespace tarro::testing {
namespace {

namespace fs = std::filesystem;
using coreplayer::XmlNode;

constexpr uintmax_t kLargestFile = 64 * 1024;
constexpr size_t kMostInstalledFiles = 150;

std::string normalisedAttribute(std::string v) {
  for (char& c : v)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return v;
}

// One line per element ("<name" and its attributes sorted by name, then its children, then ">") and per
// text ("'text").
void describeReference(xmlNode* n, std::string& out) {
  for (; n; n = n->next) {
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
      out += "'" + std::string(reinterpret_cast<const char*>(n->content ? n->content : BAD_CAST "")) + "\n";
      continue;
    }
    if (n->type != XML_ELEMENT_NODE) continue;
    std::string name = reinterpret_cast<const char*>(n->name);
    if (n->ns && n->ns->prefix) name = std::string(reinterpret_cast<const char*>(n->ns->prefix)) + ":" + name;
    std::vector<std::string> attributes;
    for (xmlNs* ns = n->nsDef; ns; ns = ns->next) {
      const std::string declared = ns->prefix
                                       ? "xmlns:" + std::string(reinterpret_cast<const char*>(ns->prefix))
                                       : std::string("xmlns");
      attributes.push_back(
          declared + "=" +
          normalisedAttribute(reinterpret_cast<const char*>(ns->href ? ns->href : BAD_CAST "")));
    }
    for (xmlAttr* a = n->properties; a; a = a->next) {
      std::string attribute = reinterpret_cast<const char*>(a->name);
      if (a->ns && a->ns->prefix)
        attribute = std::string(reinterpret_cast<const char*>(a->ns->prefix)) + ":" + attribute;
      xmlChar* value = xmlNodeListGetString(n->doc, a->children, 1);
      attributes.push_back(attribute + "=" +
                           normalisedAttribute(value ? reinterpret_cast<char*>(value) : ""));
      xmlFree(value);
    }
    std::sort(attributes.begin(), attributes.end());
    out += "<" + name + "\n";
    for (const std::string& a : attributes) out += " " + a + "\n";
    describeReference(n->children, out);
    out += ">\n";
  }
}

class XmlReferenceTest : public XmlWorld {
 protected:
  void describe(LegacyPlayer& w, XmlNode* n, std::string& out) {
    coreplayer::LegacyBridge& b = w.bridge();
    if (n->nodeType != coreplayer::kXmlElementNode) {
      out += "'" + text(w, n->value(b)) + "\n";
      return;
    }
    std::vector<std::string> attributes;
    coreplayer::PropertyIterator it;
    coreplayer::ScriptObject::initPropertyIterator(it, n->attributesIfAny(), true);
    while (coreplayer::PropertyEntry* slot = coreplayer::ScriptObject::nextProperty(it))
      attributes.push_back(w.text(slot->name()) + "=" + normalisedAttribute(w.text(slot->plainValue())));
    std::sort(attributes.begin(), attributes.end());
    out += "<" + text(w, n->name(b)) + "\n";
    for (const std::string& a : attributes) out += " " + a + "\n";
    for (uint32_t i = 0; i < n->childCount(); i++) describe(w, n->childAt(i), out);
    out += ">\n";
  }

  // Every XML file of the source tree's tests, and an even spread of those installed.
  static std::vector<fs::path> candidates() {
    std::vector<fs::path> files = xmlFilesUnder(fs::path(TARRO_TEST_DATA) / ".." / "..");
    const std::vector<fs::path> installed = xmlFilesUnder("/usr/share");
    const size_t n = std::min(installed.size(), kMostInstalledFiles);
    for (size_t i = 0; i < n; i++) files.push_back(installed[i * installed.size() / n]);
    return files;
  }
  static std::vector<fs::path> xmlFilesUnder(const fs::path& root) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         it != end; it.increment(ec)) {
      if (ec) break;
      std::error_code sizeError;
      if (it->is_regular_file(sizeError) && it->path().extension() == ".xml" &&
          it->file_size(sizeError) <= kLargestFile && !sizeError)
        files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  // The text the legacy form reads, or empty when the file is outside it.
  static std::string readable(const std::string& bytes) {
    std::string lower = bytes;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower.find("<!entity") != std::string::npos) return "";
    for (size_t at = lower.find("<?"); at != std::string::npos; at = lower.find("<?", at + 2))
      if (lower.compare(at, 5, "<?xml") != 0) return "";
    const size_t declaration = lower.find("<?xml");
    const size_t encoding = lower.find("encoding", declaration == std::string::npos ? 0 : declaration);
    const size_t declarationEnd = lower.find("?>");
    if (declaration == 0 && encoding != std::string::npos && encoding < declarationEnd) {
      const std::string named = lower.substr(encoding, 20);
      if (named.find("utf-8") == std::string::npos && named.find("us-ascii") == std::string::npos) return "";
    }
    std::string text;
    for (size_t i = 0; i < bytes.size(); i++) {
      if (bytes[i] == '\r') {
        text += '\n';
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') i++;
      } else {
        text += bytes[i];
      }
    }
    return text;
  }
};

TEST_F(XmlReferenceTest, InstalledAndTestDocumentsParseToTheReferenceTree) {
  LegacyPlayer& w = world(8);
  size_t compared = 0;
  for (const fs::path& file : candidates()) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string source = bytes.str();
    const std::string text = readable(source);
    if (text.empty() || text.find('\0') != std::string::npos) continue;
    xmlDocPtr reference = xmlReadMemory(source.data(), int(source.size()), file.c_str(), nullptr,
                                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reference) continue;
    std::string expected;
    describeReference(xmlDocGetRootElement(reference), expected);
    xmlFreeDoc(reference);
    SCOPED_TRACE(file.string());
    w.run([&] {
      coreplayer::XmlDocument* d = parse(w, "");
      const coreplayer::VexilString16 units =
          coreplayer::VexilString16::fromUtf8(*w.player(), text.c_str(), w.player()->contentVersion());
      coreplayer::parseXml(d, units.rep(), w.bridge());
      ASSERT_EQ(d->status, 0);
      XmlNode* root = nullptr;
      for (uint32_t i = 0; i < d->childCount() && !root; i++)
        if (d->childAt(i)->nodeType == coreplayer::kXmlElementNode) root = d->childAt(i);
      ASSERT_NE(root, nullptr);
      std::string actual;
      describe(w, root, actual);
      EXPECT_EQ(actual, expected);
    });
    compared++;
  }
  EXPECT_GE(compared, 20u);
}

}  // namespace
}  // namespace tarro::testing
