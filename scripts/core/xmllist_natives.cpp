// The natives of XMLList: the class creation procedure and the instance natives over the list's items
// that need no XML method (those are xmllist_item_natives.cpp). The list itself is vm/lib's
// (xmllist_object.h).
#include <vector>

#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/exec/class_glue.h"
#include "vm/lib/xml_serialize.h"

namespace scripts_core {

using korvex::Atom;
using korvex::XMLListObject;
using korvex::XMLObject;
using korvex::XmlTreeNode;

namespace glue {

// Instances come from XMLListClass's call and construct and from native code only.
korvex::ClassClosure* create_XMLList(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::XMLListClass, korvex::createUnreachableInstance>(classVTable);
}

}  // namespace glue

namespace {

korvex::Multiname xmlName(XMLListObject* self, Atom name) {
  korvex::Multiname m;
  self->toplevel()->toXMLName(name, m);
  return m;
}

XMLListObject* getList(XMLListObject* self, const korvex::Multiname& name) {
  return korvex::asXMLListObject(self->getMultinameProperty(&name));
}

std::vector<XmlTreeNode*> itemNodes(XMLListObject* self) {
  std::vector<XmlTreeNode*> nodes(self->length());
  for (uint32_t i = 0; i < self->length(); i++) nodes[i] = self->nodeAt(i);
  return nodes;
}

korvex::XmlSettings settingsOf(XMLListObject* self) {
  return korvex::XMLClass::of(self->toplevel())->settings();
}

}  // namespace

namespace natives {

XMLListObject* XMLList_AS3_attribute(XMLListObject* self, Atom arg) {
  korvex::ScriptObject* name = self->toplevel()->toAttributeName(arg);
  return getList(self, xmlName(self, name->toAtom()));
}

XMLListObject* XMLList_AS3_attributes(XMLListObject* self) {
  return getList(self, xmlName(self, self->core()->internStringLatin1("@*")->toAtom()));
}

XMLListObject* XMLList_AS3_children(XMLListObject* self) {
  return getList(self, xmlName(self, self->core()->internStringLatin1("*")->toAtom()));
}

bool XMLList_AS3_contains(XMLListObject* self, Atom value) {
  korvex::AvmCore* core = self->core();
  for (uint32_t i = 0; i < self->length(); i++)
    if (core->equals(self->getItemAsXML(i)->toAtom(), value) == korvex::kTrueAtom) return true;
  return false;
}

XMLListObject* XMLList_AS3_copy(XMLListObject* self) {
  return self->deepCopyList();
}

XMLListObject* XMLList_AS3_descendants(XMLListObject* self, Atom name) {
  korvex::Multiname m = xmlName(self, name);
  return korvex::asXMLListObject(self->descendants(&m));
}

bool XMLList_AS3_hasComplexContent(XMLListObject* self) {
  const uint32_t n = self->length();
  if (n == 0) return false;
  if (n == 1) return self->nodeAt(0)->isComplexContent();
  for (uint32_t i = 0; i < n; i++)
    if (self->nodeAt(i)->kind() == korvex::kXmlElement) return true;
  return false;
}

bool XMLList_AS3_hasSimpleContent(XMLListObject* self) {
  const uint32_t n = self->length();
  if (n == 0) return true;
  if (n == 1) return self->nodeAt(0)->isSimpleContent();
  for (uint32_t i = 0; i < n; i++)
    if (self->nodeAt(i)->kind() == korvex::kXmlElement) return false;
  return true;
}

bool XMLList_AS3_hasOwnProperty(XMLListObject* self, Atom name) {
  return self->hasAtomProperty(name);
}

int32_t XMLList_AS3_length(XMLListObject* self) {
  return int32_t(self->length());
}

// The parent every item shares (no parent counts as the same), else undefined.
Atom XMLList_AS3_parent(XMLListObject* self) {
  const uint32_t n = self->length();
  if (n == 0) return korvex::kUndefinedAtom;
  korvex::XmlElementNode* parent = self->nodeAt(0)->parent();
  for (uint32_t i = 1; i < n; i++)
    if (self->nodeAt(i)->parent() != parent) return korvex::kUndefinedAtom;
  if (!parent) return korvex::kUndefinedAtom;
  XMLObject* first = self->getItemAsXML(0);
  return korvex::XMLClass::of(self->toplevel())->create(parent, first->publicNs())->toAtom();
}

// Fractions count: 0.5 names the first item.
bool XMLList_AS3_propertyIsEnumerable(XMLListObject* self, Atom name) {
  double n = korvex::AvmCore::toNumber(name);
  return n >= 0 && n < double(self->length());
}

korvex::String* XMLList_AS3_toString(XMLListObject* self) {
  return self->toString();
}

korvex::String* XMLList_AS3_toXMLString(XMLListObject* self) {
  std::vector<XmlTreeNode*> nodes = itemNodes(self);
  return korvex::xmlListToXMLString(self->toplevel(), nodes.data(), uint32_t(nodes.size()), settingsOf(self),
                                    self->core()->findPublicNamespace());
}

}  // namespace natives

}  // namespace scripts_core
