// The core's forwarders to the application's policy (application_security.h).
#include "player/core/avm/application_security.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

void PlayerAvmCore::checkPermission(korvex::String* name) {
  PlayerCodeContext* running = currentCodeContext(this);
  QZgc::GCObject* caller = running ? running->securityContext() : nullptr;
  if (applicationSecurity_) {
    korvex::Exception* refused = applicationSecurity_->checkPermission(name, caller);
    if (refused) throwException(refused);
    return;
  }
  // Without a policy nothing is granted: the refusal the policy would give for a name it does not list.
  korvex::ClassClosure* cls = toplevel_ ? toplevel_->builtinClass(korvex::kSecurityErrorClassIndex) : nullptr;
  if (!cls) throwAtom(name ? name->toAtom() : korvex::kNullStringAtom);
  korvex::Atom argv[2] = {cls->toAtom(), name ? name->toAtom() : korvex::kNullStringAtom};
  throwAtom(cls->construct(1, argv));
}

korvex::String* PlayerAvmCore::resolveAppURL(korvex::String* url, korvex::String* base) {
  return applicationSecurity_ ? applicationSecurity_->resolveAppURL(url, base) : nullptr;
}

korvex::String* PlayerAvmCore::canonicalAppURL(korvex::String* url) {
  return applicationSecurity_ ? applicationSecurity_->canonicalAppURL(url) : nullptr;
}

}  // namespace coreplayer
