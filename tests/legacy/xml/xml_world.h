// The suites of the legacy XML model share the natives' test world (tests/legacy/natives/natives_world.h):
// documents are parsed, walked and written inside the world's `run`, with the content version of the case.
// "XMLNode" and "XML" are the classes of class 253, so node objects get their native properties.
#pragma once

#include <string>

#include "legacy/xml/xml_node.h"
#include "legacy/xml/xml_text.h"
#include "tests/legacy/natives/natives_world.h"

namespace tarro::testing {

class XmlWorld : public NativesWorld {
 protected:
  using NativesWorld::text;
  // The world of the version with "XMLNode" and "XML" installed.
  LegacyPlayer& world(int32_t version) {
    LegacyPlayer& w = at(version);
    bool installed = false;
    w.run([&] { installed = w.globalObjectNamed("XML") != nullptr; });
    if (!installed) {
      w.installCoreClass("XMLNode");
      w.installCoreClass("XML");
    }
    return w;
  }
  // A document of the text with a script object whose prototype is `prototype` (none when null), with the
  // ignore-white state; kept for the rest of the test. Inside run.
  coreplayer::XmlDocument* parse(LegacyPlayer& w, const std::string& source,
                                 int32_t ignoreWhite = coreplayer::kXmlIgnoreWhiteUnset,
                                 coreplayer::ScriptObject* prototype = nullptr) {
    coreplayer::ScriptObject* o = object();
    if (prototype) o->setPrototype(coreplayer::objectAtom(prototype), 0);
    coreplayer::XmlDocument* d = w.keep(coreplayer::XmlDocument::make(w.bridge(), nullptr, o));
    d->ignoreWhite = ignoreWhite;
    coreplayer::parseXml(d, coreplayer::atomString(w.text16(source)), w.bridge());
    return d;
  }
  static std::string text(LegacyPlayer& w, const coreplayer::VexilString16& s) {
    return s.rep() ? w.text(coreplayer::stringAtom(s.rep())) : "(null)";
  }
  // The node's text form, and the document's with its declarations.
  static std::string written(LegacyPlayer& w, coreplayer::XmlNode* n) {
    std::u16string buffer;
    if (n->isDocument())
      coreplayer::serializeDocument(w.bridge(), static_cast<coreplayer::XmlDocument*>(n), buffer);
    else
      coreplayer::serializeNode(w.bridge(), n, buffer);
    return text(w, coreplayer::xmlBufferText(w.bridge(), buffer));
  }
  // The children of a node as "name(children)" for elements (attributes as [name=value] in document
  // order) and "'value'" for the others, joined by ",".
  static std::string shape(LegacyPlayer& w, coreplayer::XmlNode* n) {
    std::string out;
    for (uint32_t i = 0; i < n->childCount(); i++) {
      coreplayer::XmlNode* c = n->childAt(i);
      if (i) out += ",";
      if (c->nodeType != coreplayer::kXmlElementNode) {
        out += "'" + text(w, c->value(w.bridge())) + "'";
        continue;
      }
      out += text(w, c->name(w.bridge()));
      coreplayer::PropertyIterator it;
      coreplayer::ScriptObject::initPropertyIterator(it, c->attributesIfAny(), true);
      while (coreplayer::PropertyEntry* slot = coreplayer::ScriptObject::nextProperty(it))
        out += "[" + w.text(slot->name()) + "=" + w.text(slot->plainValue()) + "]";
      if (c->childCount()) out += "(" + shape(w, c) + ")";
    }
    return out;
  }
  // A node's script property read through its object.
  static std::string property(LegacyPlayer& w, coreplayer::XmlNode* n, const char* name) {
    coreplayer::ScriptAtom value = coreplayer::kUndefinedValue;
    w.bridge().getPropertyByName(n->scriptObject(w.bridge(), true), name, &value, 0, nullptr);
    return coreplayer::atomKind(value) == coreplayer::kKindNull ? "(null)" : w.text(value);
  }
};

}  // namespace tarro::testing
