// The XML form of a type description: the description object tree of the type describer
// (type_description.h) copied into XML elements. Every element is a copy of one of twelve empty template
// elements (the internal constants of the script package that offers the function); attributes are
// written in a fixed order with the description's values converted to strings, and members come in the
// order of the description's arrays. The reads of the description are ordinary property reads, so a
// missing part of it (no traits object, no base list) fails as a script reading it would: TypeError 1009
// for null, 1010 for undefined.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"

namespace korvex {

class ArrayObject;
class AvmCore;
class Namespace;
class ScriptObject;
class String;
class Toplevel;
class XMLClass;
class XMLObject;

// The twelve templates, in the order the script initialiser creates them.
enum TypeXmlTemplate : uint8_t {
  kExtendsXml,
  kImplementsXml,
  kConstructorXml,
  kConstantXml,
  kVariableXml,
  kAccessorXml,
  kMethodXml,
  kParameterXml,
  kMetadataXml,
  kArgXml,
  kTypeXml,
  kFactoryXml,
  kTypeXmlTemplateCount
};

// The name of the constant that holds a template, and the markup it is made from.
const char* typeXmlTemplateName(TypeXmlTemplate t);
const char* typeXmlTemplateMarkup(TypeXmlTemplate t);
// A template element parsed from its markup with no default namespace declared in scope (names in the
// public namespace), wrapped by the XML class.
XMLObject* newTypeXmlTemplate(Toplevel* toplevel, XMLClass* xmlClass, TypeXmlTemplate t);

class TypeDescriptionXml {
 public:
  // templates: the twelve template values (any of them null or not XML fails when it is copied).
  TypeDescriptionXml(Toplevel* toplevel, const Atom* templates);

  // The type element of a value, with the instance side as its factory child when the value is a class.
  XMLObject* describe(Atom value, uint32_t flags);
  // Appends to x the members of a description's traits object, then its metadata.
  void describeTraits(XMLObject* x, Atom traits);
  // A member's uri attribute and metadata children.
  void finish(XMLObject* e, Atom item);
  // Appends one metadata element per item (metadata: an Array or null).
  void describeMetadata(XMLObject* x, Atom metadata);
  // Appends one parameter element per entry, numbered from 1.
  void describeParams(XMLObject* x, Atom parameters);

 private:
  enum Key : uint8_t;
  String* key(Key k);
  // A property of a description value: null is TypeError 1009, undefined 1010.
  Atom field(Atom receiver, Key k);
  XMLObject* copyOf(TypeXmlTemplate t);
  void setAttribute(XMLObject* element, Key name, Atom value);
  void append(XMLObject* parent, XMLObject* child);
  // x must be an XML value (TypeError 1009 for null).
  void requireElement(XMLObject* x);
  // Calls each(value) for every value of a for-each enumeration of v (nothing for null and primitives).
  template <typename Each>
  void forEachValue(Atom v, Each each);
  Atom coerceToArray(Atom v);

  Toplevel* toplevel_;
  AvmCore* core_;
  XMLClass* xmlClass_;
  Namespace* publicNs_;
  const Atom* templates_;
  String* keys_[32] = {};
};

}  // namespace korvex
