// The natives of XMLList built on the XML methods of its items: the queries that gather every item's
// result, normalize, and the methods that only make sense for one XML value, which apply the XML native to
// the only item (TypeError 1086 for lists of other lengths).
#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"

namespace scripts_core {

using korvex::Atom;
using korvex::XMLListObject;
using korvex::XMLObject;
using korvex::XmlTreeNode;

namespace {

constexpr int32_t kOneItemOnly = 1086;

// The only item; any other length is TypeError 1086 naming the method.
XMLObject* onlyItem(XMLListObject* self, const char* method) {
  if (self->length() != 1)
    self->toplevel()->throwTypeError(kOneItemOnly, self->core()->newStringLatin1(method));
  return self->getItemAsXML(0);
}

// A new list targeting self.
XMLListObject* listOnSelf(XMLListObject* self, const korvex::Multiname* property = nullptr) {
  return korvex::XMLListClass::of(self->toplevel())->create(self->toAtom(), property);
}

// A list (target self) of every item's result that is not empty, elements only when asked.
template <class F>
XMLListObject* collect(XMLListObject* self, bool elementsOnly, F resultOf,
                       const korvex::Multiname* property = nullptr) {
  XMLListObject* out = listOnSelf(self, property);
  for (uint32_t i = 0; i < self->length(); i++) {
    if (elementsOnly && self->nodeAt(i)->kind() != korvex::kXmlElement) continue;
    XMLListObject* r = resultOf(self->getItemAsXML(i));
    if (r && r->length() > 0) out->appendValue(r->toAtom());
  }
  return out;
}

}  // namespace

namespace natives {

XMLListObject* XMLList_AS3_child(XMLListObject* self, Atom propertyName) {
  return collect(self, false, [&](XMLObject* x) { return natives::XML_AS3_child(x, propertyName); });
}

XMLListObject* XMLList_AS3_comments(XMLListObject* self) {
  return collect(self, true, [](XMLObject* x) { return natives::XML_AS3_comments(x); });
}

XMLListObject* XMLList_AS3_elements(XMLListObject* self, Atom name) {
  korvex::Multiname m;
  self->toplevel()->toXMLName(name, m);
  return collect(
      self, true, [&](XMLObject* x) { return natives::XML_AS3_elements(x, name); }, &m);
}

// Elements are normalised; a text or CDATA item absorbs the text and CDATA items after it (each deleted
// from the list and its parent) and is deleted itself when it is then empty. White space stays.
XMLListObject* XMLList_AS3_normalize(XMLListObject* self) {
  korvex::AvmCore* core = self->core();
  uint32_t i = 0;
  while (i < self->length()) {
    XmlTreeNode* node = self->nodeAt(i);
    if (node->kind() == korvex::kXmlElement) {
      natives::XML_AS3_normalize(self->getItemAsXML(i));
    } else if (node->kind() & korvex::xml_kinds::kTextOrCData) {
      korvex::String* value = node->textValue() ? node->textValue() : core->emptyString();
      while (i + 1 < self->length() && (self->nodeAt(i + 1)->kind() & korvex::xml_kinds::kTextOrCData)) {
        korvex::String* next = self->nodeAt(i + 1)->textValue();
        if (next) value = core->concatStrings(value, next);
        self->delUintProperty(i + 1);
      }
      node->setTextValue(value);
      if (value->length() == 0) {
        self->delUintProperty(i);
        continue;
      }
    }
    i++;
  }
  return self;
}

XMLListObject* XMLList_AS3_processingInstructions(XMLListObject* self, Atom name) {
  return collect(self, true, [&](XMLObject* x) { return natives::XML_AS3_processingInstructions(x, name); });
}

XMLListObject* XMLList_AS3_text(XMLListObject* self) {
  return collect(self, true, [](XMLObject* x) { return natives::XML_AS3_text(x); });
}

// ---- the methods of one item

XMLObject* XMLList_AS3_addNamespace(XMLListObject* self, Atom ns) {
  return natives::XML_AS3_addNamespace(onlyItem(self, "addNamespace"), ns);
}

XMLObject* XMLList_AS3_appendChild(XMLListObject* self, Atom child) {
  return natives::XML_AS3_appendChild(onlyItem(self, "appendChild"), child);
}

int32_t XMLList_AS3_childIndex(XMLListObject* self) {
  return natives::XML_AS3_childIndex(onlyItem(self, "childIndex"));
}

korvex::ArrayObject* XMLList_AS3_inScopeNamespaces(XMLListObject* self) {
  return natives::XML_AS3_inScopeNamespaces(onlyItem(self, "inScopeNamespaces"));
}

Atom XMLList_AS3_insertChildAfter(XMLListObject* self, Atom child1, Atom child2) {
  return natives::XML_AS3_insertChildAfter(onlyItem(self, "insertChildAfter"), child1, child2);
}

Atom XMLList_AS3_insertChildBefore(XMLListObject* self, Atom child1, Atom child2) {
  return natives::XML_AS3_insertChildBefore(onlyItem(self, "insertChildBefore"), child1, child2);
}

Atom XMLList_AS3_localName(XMLListObject* self) {
  return natives::XML_AS3_localName(onlyItem(self, "localName"));
}

Atom XMLList_AS3_name(XMLListObject* self) {
  return natives::XML_AS3_name(onlyItem(self, "name"));
}

Atom XMLList_private__namespace(XMLListObject* self, Atom prefix, int32_t argc) {
  return natives::XML_private__namespace(onlyItem(self, "namespace"), prefix, argc);
}

korvex::ArrayObject* XMLList_AS3_namespaceDeclarations(XMLListObject* self) {
  return natives::XML_AS3_namespaceDeclarations(onlyItem(self, "namespaceDeclarations"));
}

korvex::String* XMLList_AS3_nodeKind(XMLListObject* self) {
  return onlyItem(self, "nodeKind")->node()->kindName(self->core());
}

XMLObject* XMLList_AS3_prependChild(XMLListObject* self, Atom value) {
  return natives::XML_AS3_prependChild(onlyItem(self, "prependChild"), value);
}

XMLObject* XMLList_AS3_removeNamespace(XMLListObject* self, Atom ns) {
  return natives::XML_AS3_removeNamespace(onlyItem(self, "removeNamespace"), ns);
}

XMLObject* XMLList_AS3_replace(XMLListObject* self, Atom propertyName, Atom value) {
  return natives::XML_AS3_replace(onlyItem(self, "replace"), propertyName, value);
}

XMLObject* XMLList_AS3_setChildren(XMLListObject* self, Atom value) {
  return natives::XML_AS3_setChildren(onlyItem(self, "setChildren"), value);
}

void XMLList_AS3_setLocalName(XMLListObject* self, Atom name) {
  natives::XML_AS3_setLocalName(onlyItem(self, "setLocalName"), name);
}

void XMLList_AS3_setName(XMLListObject* self, Atom name) {
  natives::XML_AS3_setName(onlyItem(self, "setName"), name);
}

void XMLList_AS3_setNamespace(XMLListObject* self, Atom ns) {
  natives::XML_AS3_setNamespace(onlyItem(self, "setNamespace"), ns);
}

}  // namespace natives

}  // namespace scripts_core
