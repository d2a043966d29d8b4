// The script class XMLList: XMLListObject, an ordered list of XML values that remembers where it came
// from (its target object, an XML or XMLList value, and its target property, a name), so that assigning
// through an empty or short list creates the missing node in the tree it was taken from; XMLListClass, its
// class object, which converts values to lists.
//
// An item is an XML value or a raw node pointer tagged 7 (a node appended without a handle): queries that
// build large lists make no handles for items never read. A raw item becomes a handle the first time it is
// read as XML, and the handle is stored back in its place. After a run of raw appends the target is
// derived again lazily (fixTarget).
#pragma once

#include <cstdint>

#include "vm/core/class_closure.h"
#include "vm/core/guarded_list.h"
#include "vm/core/multiname.h"
#include "vm/core/script_object.h"
#include "vm/lib/array_object.h"

namespace korvex {

class XMLObject;
class XmlTreeNode;

class XMLListObject : public ScriptObject {
 public:
  // targetObject: null, an XML or an XMLList value; targetProperty may be null (no target property).
  XMLListObject(VTable* ivtable, ScriptObject* delegate, Atom targetObject, const Multiname* targetProperty);
  ~XMLListObject() override;

  // ---- the list
  uint32_t length() const { return items_.length(); }
  // Item i as an XML value (a raw item is wrapped and stored back), or null beyond the end.
  XMLObject* getItemAsXML(uint32_t i);
  // The node of item i, or null beyond the end.
  XmlTreeNode* nodeAt(uint32_t i) const;
  // Appends a node without making a handle for it.
  void appendNode(XmlTreeNode* node);
  // E4X Append: an XML value is one item; an XMLList gives all its items and its target object (and, unless
  // it is this list, its target property); other values change nothing.
  void appendValue(Atom value);
  // Derives the target again from the last item when nodes were appended since the last derivation.
  void fixTarget();
  // E4X ResolveValue: this list when not empty; else the target's property, created when missing; null
  // when there is nothing to resolve through.
  Atom resolveValue();
  // E4X equality with another value (true or false atom): an empty list equals undefined; another list of
  // the same length equals when its items equal pairwise under ==; a one-item list compares its item.
  Atom equalsValue(Atom other);
  // A new list with the same target holding a deep copy of every item.
  XMLListObject* deepCopyList();
  // A new list without target holding the same items.
  XMLListObject* shallowCopy();
  // Inserts the items of other at index (other may not be this list).
  void insertItemsOf(uint32_t index, XMLListObject* other);
  void removeItem(uint32_t i);

  Atom targetObject() const { return targetObject_; }
  void setTargetObject(Atom target);
  // The target property; an empty multiname (no name, no namespace) when there is none.
  const Multiname& targetProperty() const { return targetProperty_; }
  void setTargetProperty(const Multiname* name);

  // ---- the script object's operations
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  size_t bytesUsed() const override;
  Atom descendants(const Multiname* name) override;
  Atom callProperty(const Multiname* name, int32_t argc, Atom* argv) override;
  Atom getAtomProperty(Atom name) override;
  void setAtomProperty(Atom name, Atom value) override;
  bool deleteAtomProperty(Atom name) override;
  bool hasAtomProperty(Atom name) override;
  Atom getMultinameProperty(const Multiname* name) override;
  void setMultinameProperty(const Multiname* name, Atom value) override;
  bool deleteMultinameProperty(const Multiname* name) override;
  bool hasMultinameProperty(const Multiname* name) override;
  Atom getUintProperty(uint32_t i) override;
  void setUintProperty(uint32_t i, Atom value) override;
  bool delUintProperty(uint32_t i) override;
  bool hasUintProperty(uint32_t i) override;
  String* toString() override;
  int32_t nextNameIndex(int32_t index) override;
  Atom nextName(int32_t index) override;
  Atom nextValue(int32_t index) override;

 private:
  // A new list of this list's class.
  XMLListObject* newList(Atom targetObject, const Multiname* targetProperty);
  void storeItem(uint32_t i, Atom item);

  Multiname targetProperty_;
  Atom targetObject_ = kNullObjectAtom;
  bool targetDirty_ = false;
  ArrayDenseList items_;
};

class XMLListClass : public ClassClosure {
 public:
  static constexpr int32_t kClassIndex = 38;

  explicit XMLListClass(VTable* cvtable);
  // The toplevel's XMLList class object (VerifyError 1107 when the library has none).
  static XMLListClass* of(Toplevel* toplevel);

  XMLListObject* create(Atom targetObject = kNullObjectAtom, const Multiname* targetProperty = nullptr);
  // The conversion of a value to XMLList: null is TypeError 1009, undefined 1010; a list is itself; an XML
  // value is a one-item list targeting its parent and name; anything else is parsed as markup (between
  // "<>" and "</>" when it is so wrapped) under the default namespace, each top-level node an item.
  XMLListObject* toXMLList(Atom value);
  // XMLList(value): the conversion (no argument, null and undefined give an empty list).
  Atom call(int32_t argc, Atom* argv) override;
  // new XMLList(value): the same, a list argument copied (same items, no target).
  Atom construct(int32_t argc, Atom* argv) override;
};

// The XMLList value of an atom, or null for any other value.
XMLListObject* asXMLListObject(Atom a);

}  // namespace korvex
