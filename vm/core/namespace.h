// korvex::Namespace, the namespace part of a script name: an interned uri with the namespace kind in the
// low bits of the same word, a prefix atom (a string, undefined when unknown, the null string for private
// namespaces) and the API version that decides which code sees it; and korvex::NamespaceSet, the ordered
// candidates of an unqualified name. The core makes and interns them (avm_core.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/script_rc_object.h"
#include "vm/gc/gc_object.h"

namespace korvex {

class String;

enum NamespaceKind : uint32_t {
  kPublicNamespace = 0,
  kProtectedNamespace = 1,
  kPackageInternalNamespace = 2,
  kPrivateNamespace = 3,
  kExplicitNamespace = 4,
  kStaticProtectedNamespace = 5,
};

class Namespace : public ScriptRCObject {
 public:
  // A counted namespace in collected memory; uri must be interned.
  static Namespace* create(QZgc::GC* gc, Atom prefix, String* uri, NamespaceKind kind, int32_t apiVersion);

  Atom prefix() const { return prefix_; }
  String* uri() const { return reinterpret_cast<String*>(uriWord_ & ~uintptr_t{7}); }
  NamespaceKind kind() const { return static_cast<NamespaceKind>(uriWord_ & 7); }
  // The uri pointer with the kind in its low bits: uri and kind compare as one unit.
  uintptr_t uriWord() const { return uriWord_; }
  int32_t apiVersion() const { return apiVersion_; }
  // Kind public and the empty uri.
  bool isPublic() const;
  // Same object; or both prefixes non-null and the same uri, kind and API version. A private namespace
  // (null prefix) equals only itself.
  bool equals(const Namespace* other) const;

  Atom toAtom() const override { return reinterpret_cast<uintptr_t>(this) | QZgc::kAtomNamespace; }
  size_t bytesUsed() const override;
  void visitDynamicProperties(void (*)(void*, Atom, Atom), void*) override {}
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  ~Namespace() override;

 private:
  Namespace(Atom prefix, String* uri, NamespaceKind kind, int32_t apiVersion);

  Atom prefix_ = kEmptyAtom;
  uintptr_t uriWord_ = 0;
  int32_t apiVersion_ = 0;
};

class NamespaceSet : public QZgc::GCObject {
 public:
  // An empty set with room for count members; the caller stores them with set().
  static NamespaceSet* create(QZgc::GC* gc, uint32_t count);
  static NamespaceSet* create(QZgc::GC* gc, Namespace* only);

  uint32_t count() const { return countWord_ >> 1; }
  bool containsPublic() const { return countWord_ & 1; }
  Namespace* at(uint32_t i) const { return members()[i]; }
  // Stores member i (with the marking barrier) and records a public member.
  void set(uint32_t i, Namespace* ns);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  explicit NamespaceSet(uint32_t count) : countWord_(count << 1) {}
  Namespace** members() const { return reinterpret_cast<Namespace**>(const_cast<NamespaceSet*>(this) + 1); }

  uint32_t countWord_;
};

}  // namespace korvex
