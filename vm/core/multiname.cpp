// Multiname matching, the stored copy inside collected objects, and the text forms of names.
#include "vm/core/multiname.h"

#include "vm/core/namespace_ops.h"

#include "vm/lib/vm_string.h"

namespace korvex {

namespace {
void appendString(std::string& out, const String* s) {
  if (!s) return;
  StringUtf8Buffer b(const_cast<String*>(s));
  out.append(b.c_str(), static_cast<size_t>(b.length()));
}
}  // namespace

Namespace* Multiname::namespaceAt(uint32_t i) const {
  if (!nsOrSet_) return nullptr;
  if (hasNamespaceSet()) {
    NamespaceSet* set = static_cast<NamespaceSet*>(nsOrSet_);
    return i < set->count() ? set->at(i) : nullptr;
  }
  return static_cast<Namespace*>(nsOrSet_);
}

uint32_t Multiname::namespaceCount() const {
  if (hasNamespaceSet()) return nsOrSet_ ? static_cast<NamespaceSet*>(nsOrSet_)->count() : 0;
  return 1;
}

bool Multiname::isValidDynamicName() const {
  if (isAttribute() || isRuntimeName() || !name() || isAnyNamespace()) return false;
  if (NamespaceSet* set = namespaceSet()) return set->containsPublic();
  Namespace* ns = namespaceAt(0);
  return ns && ns->isPublic();
}

bool Multiname::matches(const Multiname* qname) const {
  if (qname && ((qname->flags_ ^ flags_) & kAttribute)) return false;
  if (!isRuntimeName() && !isQualified() && !name_) return true;
  if (!qname || name_ != qname->name_) return false;
  if (!isRuntimeNamespace() && !nsOrSet_) return true;
  const Namespace* other = qname->namespaceAt(0);
  if (!other) return false;
  for (uint32_t i = 0, n = namespaceCount(); i < n; i++) {
    const Namespace* ns = namespaceAt(i);
    if (ns && ns->uri() == other->uri() && ns->kind() == other->kind()) return true;
  }
  return false;
}

void Multiname::store(const Multiname& src) {
  QZgc::GC::writeBarrierRCSlot(&name_, src.name_);
  if ((src.flags_ ^ flags_) & kNamespaceSet) {
    if (hasNamespaceSet())
      nsOrSet_ = nullptr;
    else
      QZgc::releaseRCSlot(&nsOrSet_);
  }
  if (src.hasNamespaceSet())
    QZgc::GC::writeBarrierSlot(&nsOrSet_, src.nsOrSet_);
  else
    QZgc::GC::writeBarrierRCSlot(&nsOrSet_, src.nsOrSet_);
  flags_ = src.flags_;
  typeParameter_ = src.typeParameter_;
}

void Multiname::clear() {
  QZgc::releaseRCSlot(&name_);
  if (hasNamespaceSet())
    nsOrSet_ = nullptr;
  else
    QZgc::releaseRCSlot(&nsOrSet_);
  flags_ = 0;
  typeParameter_ = 0;
}

void Multiname::trace(QZgc::GC* gc) const {
  gc->markItem(name_);
  gc->markItem(nsOrSet_);
}

void Multiname::printNamePart(std::string& out) const {
  if (isRuntimeName())
    out += "[]";
  else if (name_)
    appendString(out, name_);
  else
    out += '*';
}

void Multiname::printForm(std::string& out, bool forMessage) const {
  const char* at = isAttribute() ? "@" : "";
  if (isRuntimeNamespace()) {
    out += at;
    out += "[]::";
  } else if (!nsOrSet_) {
    out += at;
    out += "*::";
  } else if (hasNamespaceSet() && forMessage) {
    // Messages name the set's candidates by the bare name only.
  } else if (!hasNamespaceSet() || namespaceCount() == 1) {
    const Namespace* ns = namespaceAt(0);
    if (ns && !ns->isPublic()) {
      printNamespace(out, ns);
      out += "::";
    }
    out += at;
  } else {
    out += at;
    printNamespaceSet(out, static_cast<const NamespaceSet*>(nsOrSet_));
    out += "::";
  }
  printNamePart(out);
}

void Multiname::printQualified(std::string& out, const Namespace* ns, const String* name) {
  if (ns && !ns->isPublic() && ns->kind() == kPublicNamespace) {
    printNamespace(out, ns);
    out += "::";
  }
  appendString(out, name);
}

void Multiname::printTraitsForm(std::string& out, const Namespace* ns, const String* name, bool attribute,
                                bool hideNonPublicKinds) {
  if (ns && !ns->isPublic() && (!hideNonPublicKinds || ns->kind() == kPublicNamespace)) {
    if (attribute) out += '@';
    printNamespace(out, ns);
    out += "::";
  }
  appendString(out, name);
}

}  // namespace korvex
