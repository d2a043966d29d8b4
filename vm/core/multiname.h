// Multiname: a name reference as bytecode states it: an interned local name (or any name), one namespace or
// a namespace set, flags saying which parts come from the operand stack, and the type argument of a
// parameterized type name. A plain record; a copy kept inside a collected object goes through store() so
// that its parts keep their counts and barriers.
#pragma once

#include <cstdint>
#include <string>

#include "vm/core/namespace.h"

namespace korvex {

class String;

class Multiname {
 public:
  enum Flags : uint32_t {
    kAttribute = 0x01,
    kQualified = 0x02,
    kRuntimeNamespace = 0x04,
    kRuntimeName = 0x08,
    kNamespaceSet = 0x10,
    kParameterizedType = 0x20,
  };

  Multiname() = default;
  Multiname(Namespace* ns, String* name, bool qualified = true)
      : name_(name), nsOrSet_(ns), flags_(qualified ? uint32_t{kQualified} : 0u) {}
  Multiname(NamespaceSet* set, String* name) : name_(name), nsOrSet_(set), flags_(kNamespaceSet) {}

  String* name() const { return name_; }
  void setName(String* name) { name_ = name; }
  uint32_t flags() const { return flags_; }
  void setFlags(uint32_t f) { flags_ = f; }
  bool isAttribute() const { return flags_ & kAttribute; }
  bool isQualified() const { return flags_ & kQualified; }
  bool isRuntimeNamespace() const { return flags_ & kRuntimeNamespace; }
  bool isRuntimeName() const { return flags_ & kRuntimeName; }
  bool hasNamespaceSet() const { return flags_ & kNamespaceSet; }
  bool isParameterizedType() const { return flags_ & kParameterizedType; }
  bool isAnyName() const { return !isRuntimeName() && !name_; }
  bool isAnyNamespace() const { return !isRuntimeNamespace() && !nsOrSet_; }
  uint32_t typeParameter() const { return typeParameter_; }
  void setTypeParameter(uint32_t index) { typeParameter_ = index; }

  Namespace* namespaceAt(uint32_t i = 0) const;
  uint32_t namespaceCount() const;
  NamespaceSet* namespaceSet() const {
    return hasNamespaceSet() ? static_cast<NamespaceSet*>(nsOrSet_) : nullptr;
  }
  void setNamespace(Namespace* ns) {
    nsOrSet_ = ns;
    flags_ &= ~kNamespaceSet;
  }
  void setNamespaceSet(NamespaceSet* set) {
    nsOrSet_ = set;
    flags_ |= kNamespaceSet;
  }

  // Whether this (possibly unqualified or partial) name accepts the qualified name qname.
  bool matches(const Multiname* qname) const;
  // A name dynamic properties can have: a plain name (no attribute, no runtime name) in a public namespace or
  // a set holding one.
  bool isValidDynamicName() const;

  // Copies src into this multiname, which lives in a collected object: counted stores of the name and a
  // namespace, a barriered store of a set.
  void store(const Multiname& src);
  // Releases a stored multiname and zeroes it.
  void clear();
  void trace(QZgc::GC* gc) const;

  // The full text ("{public,a.b}::x", "@[]::n", "*::n", "a.b::x") and the message text (a set is left out).
  void print(std::string& out) const { printForm(out, false); }
  void printForMessage(std::string& out) const { printForm(out, true); }
  // (namespace, name) as stack traces show method names: "uri::name" for a non-public package namespace.
  static void printQualified(std::string& out, const Namespace* ns, const String* name);
  // (namespace, name) as the text of traits shows it.
  static void printTraitsForm(std::string& out, const Namespace* ns, const String* name, bool attribute,
                              bool hideNonPublicKinds);

 private:
  void printForm(std::string& out, bool forMessage) const;
  void printNamePart(std::string& out) const;

  String* name_ = nullptr;
  void* nsOrSet_ = nullptr;
  uint32_t flags_ = 0;
  uint32_t typeParameter_ = 0;
};

}  // namespace korvex
