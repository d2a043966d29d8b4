// The script object of a security domain. A domain record keeps at most one; it is made through the class
// only when the record allows it (SecurityDomain.currentDomain sets the one-shot permission), registers with
// the record and keeps it. The record holds it strongly, so the two go together.
#pragma once

#include "net/security/security_domain.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class SecurityDomainObject : public korvex::ScriptObject {
 public:
  SecurityDomainObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ScriptObject::gcTrace(gc, cursor);
    domain.trace(gc);
    return false;
  }

  QZgc::GCMember<SecurityDomain> domain;
};

}  // namespace coreplayer
