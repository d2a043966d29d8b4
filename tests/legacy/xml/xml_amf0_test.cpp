// XML documents as AMF0 values through storage: a document in a local shared object's data goes out as
// marker 15 with its text, and a second player over the same home reads it back as an instance of its own
// "XML" class with the document's properties and tree. The document takes no reference number on either
// side, so an object referenced again after it reads back as the one object.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/legacy/xml/xml_world.h"

namespace tarro::testing {
namespace {

using coreplayer::kUndefinedValue;
using coreplayer::objectAtom;
using coreplayer::ScriptAtom;
using coreplayer::ScriptObject;

// The shared object "documents" of a started player with the XML classes, null when the player did not
// start or the shared object is refused.
ScriptObject* documents(LegacyPlayer& p) {
  if (!p.started()) return nullptr;
  for (const char* name : {"Object", "XMLNode", "XML"}) p.installCoreClass(name);
  return p.sharedObject("documents");
}

class XmlAmf0Test : public XmlWorld {};

TEST_F(XmlAmf0Test, ADocumentInSharedDataReadsBackAsAnXmlInstance) {
  TestHome home("legacy-xml-data");
  {
    LegacyPlayer p(home.path, 8);
    ScriptObject* so = documents(p);
    ASSERT_NE(so, nullptr);
    p.run([&] {
      ScriptObject* data = p.objectNamed(so, "data");
      const ScriptAtom doc =
          p.construct(objectAtom(p.globalObjectNamed("XML")), {p.text16("<a b=\"1\">t</a>")});
      ScriptObject* shared = p.keep(p.bridge().createScriptObject());
      shared->setSlot(p.name16("n"), p.bridge().numberToAtom(7), 0);
      data->setSlot(p.name16("doc"), doc, 0);
      data->setSlot(p.name16("first"), objectAtom(shared), 0);
      data->setSlot(p.name16("again"), objectAtom(shared), 0);
    });
    ASSERT_EQ(p.call(2106, 2, objectAtom(so), {}), coreplayer::kTrueValue) << "flushed";
  }
  std::string bytes;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path)) {
    if (entry.path().extension() != ".sol") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string text = "<a b=\"1\">t</a>";
  const std::string expected = std::string(
                                   "\x00\x03"
                                   "doc\x0F\x00\x00\x00",
                                   9) +
                               char(text.size()) + text;
  EXPECT_NE(bytes.find(expected), std::string::npos) << "marker 15, a u32 length and the text";

  LegacyPlayer p(home.path, 8);
  ScriptObject* so = documents(p);
  ASSERT_NE(so, nullptr);
  p.run([&] {
    ScriptObject* data = p.objectNamed(so, "data");
    ScriptObject* doc = p.objectNamed(data, "doc");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->getPrototype(), p.objectNamed(p.globalObjectNamed("XML"), "prototype"));
    coreplayer::XmlDocument* d = coreplayer::xmlDocumentOf(objectAtom(doc));
    ASSERT_NE(d, nullptr);
    ScriptAtom status = kUndefinedValue;
    p.bridge().getPropertyByName(doc, "status", &status, 0, nullptr);
    EXPECT_EQ(p.text(status), "0");
    EXPECT_EQ(shape(p, d), "a[b=1]('t')");
    EXPECT_EQ(p.text(p.callValue(p.native(253, 6), objectAtom(doc), {}, false)), text);
    // The object written after the document and referenced again is one object.
    ScriptObject* first = p.objectNamed(data, "first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(p.objectNamed(data, "again"), first);
  });
}

}  // namespace
}  // namespace tarro::testing
