// The natives of the XML document model's internal classes: XMLTag's four fields, XMLParser's tokenizer
// over the core library's markup scanner (one token per getNext, its attributes as a new plain Object in
// document order), and XMLNode's escaping of text for output.
#include <string>

#include "natives/events/xml_objects.h"
#include "natives/field_accessors.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/xml_parser.h"

namespace {

using coreplayer::XMLParserObject;
using coreplayer::XMLTagObject;

constexpr int32_t kXmlNativeNullParameter = 2007;

// The entity name of a character that output text escapes, or null.
const char16_t* xmlOutputEntity(uint32_t unit) {
  switch (unit) {
    case '"':
      return u"&quot;";
    case '&':
      return u"&amp;";
    case '\'':
      return u"&apos;";
    case '<':
      return u"&lt;";
    case '>':
      return u"&gt;";
    default:
      return nullptr;
  }
}

// A new plain Object with one property per (name, value) pair of a token, in order: a repeated name keeps
// its last value.
korvex::Atom attributeObject(korvex::Toplevel* toplevel, const korvex::RCList<korvex::String>& pairs) {
  korvex::ClassClosure* objectClass = toplevel->objectClass();
  korvex::Atom argv[1] = {objectClass->toAtom()};
  korvex::Atom object = objectClass->construct(0, argv);
  auto* target = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(object));
  for (uint32_t i = 0; i + 1 < pairs.length(); i += 2)
    target->setAtomProperty(pairs.get(i)->toAtom(), pairs.get(i + 1)->toAtom());
  return object;
}

}  // namespace

namespace scripts_platform::natives {

uint32_t XMLTag_get_type(XMLTagObject* self) {
  return coreplayer::IntField<&XMLTagObject::type>::get(self);
}
void XMLTag_set_type(XMLTagObject* self, uint32_t value) {
  coreplayer::IntField<&XMLTagObject::type>::set(self, value);
}
bool XMLTag_get_empty(XMLTagObject* self) {
  return coreplayer::BooleanField<&XMLTagObject::empty>::get(self);
}
void XMLTag_set_empty(XMLTagObject* self, bool value) {
  coreplayer::BooleanField<&XMLTagObject::empty>::set(self, value);
}
korvex::String* XMLTag_get_value(XMLTagObject* self) {
  return coreplayer::ReferenceField<&XMLTagObject::value>::get(self);
}
void XMLTag_set_value(XMLTagObject* self, korvex::String* v) {
  coreplayer::ReferenceField<&XMLTagObject::value>::set(self, v);
}
korvex::Atom XMLTag_get_attrs(XMLTagObject* self) {
  return coreplayer::AtomField<&XMLTagObject::attrs>::get(self);
}
void XMLTag_set_attrs(XMLTagObject* self, korvex::Atom value) {
  coreplayer::AtomField<&XMLTagObject::attrs>::set(self, value);
}

void XMLParser_startParse(XMLParserObject* self, korvex::String* source, bool ignoreWhite) {
  if (!source) self->toplevel()->throwTypeErrorWithName(kXmlNativeNullParameter, "source");
  auto scanner = std::make_unique<korvex::XmlScanner>(self->toplevel(), source);
  scanner->setWhitespaceMode(ignoreWhite);
  scanner->setTrimText(ignoreWhite);
  self->source = scanner->source();
  self->scanner = std::move(scanner);
}

int32_t XMLParser_getNext(XMLParserObject* self, XMLTagObject* tag) {
  if (!tag) self->toplevel()->throwTypeErrorWithName(kXmlNativeNullParameter, "tag");
  if (!self->scanner) self->toplevel()->throwTypeErrorWithName(kXmlNativeNullParameter, "parser");
  korvex::XmlScanTag token(self->core()->gc());
  const int32_t status = self->scanner->next(token);
  if (status != korvex::kXmlScanToken) return status;
  tag->type = uint32_t(token.type);
  tag->value = token.text;
  tag->empty = token.empty ? 1 : 0;
  tag->attrs = token.attributes.length() ? attributeObject(self->toplevel(), token.attributes)
                                         : korvex::kNullObjectAtom;
  return status;
}

korvex::String* XMLNode_static_private_escapeXML(coreplayer::XMLNodeClass* self, korvex::String* value) {
  if (!value) return self->core()->emptyString();
  const int32_t length = value->length();
  int32_t first = 0;
  while (first < length && !xmlOutputEntity(value->charAt(first))) first++;
  if (first == length) return value;
  std::u16string out;
  out.reserve(size_t(length) + size_t(length) / 2);
  for (int32_t i = 0; i < length; i++) {
    const uint32_t unit = value->charAt(i);
    if (const char16_t* entity = xmlOutputEntity(unit))
      out += entity;
    else
      out.push_back(char16_t(unit));
  }
  return self->core()->newStringUTF16(out.data(), int32_t(out.size()));
}

}  // namespace scripts_platform::natives
