// Entering and leaving security contexts.
#include "net/security/security_context_scope.h"

#include "legacy/object/script_object.h"
#include "net/security/security_context_table.h"

namespace coreplayer {

SecurityContextScope::SecurityContextScope(SecurityContextTable& table, SecurityContext* context,
                                           bool clearPageAccess)
    : table_(table),
      savedCurrent_(table.slots().current()),
      savedEffective_(table.slots().effective()),
      clearPageAccess_(clearPageAccess) {
  enter(context);
}

SecurityContextScope::SecurityContextScope(SecurityContextTable& table, ScriptObject* object)
    : table_(table), savedCurrent_(table.slots().current()), savedEffective_(table.slots().effective()) {
  enter(object ? SecurityContext::from(object->getSecurityContext()) : nullptr);
}

void SecurityContextScope::enter(SecurityContext* context) {
  if (!context || context == savedCurrent_ || (context->isResourceContext() && savedCurrent_)) return;
  SecurityContext* current = SecurityContext::from(savedCurrent_);
  SecurityContext* effective = context;
  if (context->isClone() && current && !table_.settings().scopeTreatsClonesPlainly &&
      context->getSecurityDomain(0) == current->getSecurityDomain(0)) {
    if (current->version() > 6) return;
    effective = current;
  }
  active_ = true;
  table_.slots().setCurrent(context);
  table_.slots().setEffective(effective);
}

SecurityContextScope::~SecurityContextScope() {
  if (!active_) return;
  if (clearPageAccess_) {
    if (SecurityContext* c = table_.currentContext()) c->pageAccessFlag = 0;
    if (SecurityContext* e = table_.effectiveContext()) e->pageAccessFlag = 0;
  }
  table_.slots().setCurrent(savedCurrent_);
  table_.slots().setEffective(savedEffective_);
}

NoCurrentContextScope::NoCurrentContextScope(SecurityContextTable& table)
    : table_(table), savedCurrent_(table.slots().current()), savedEffective_(table.slots().effective()) {
  table_.slots().setCurrent(nullptr);
  table_.slots().setEffective(nullptr);
}

NoCurrentContextScope::~NoCurrentContextScope() {
  table_.slots().setCurrent(savedCurrent_);
  table_.slots().setEffective(savedEffective_);
}

}  // namespace coreplayer
