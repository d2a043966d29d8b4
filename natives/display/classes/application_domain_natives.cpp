// ApplicationDomain's natives: the running code's domain, new domains, the parent, definitions by name and
// the domain memory. Definitions and memory need a toplevel, a calling context and an owner the caller may
// access; the lookups themselves are the toplevel's (player_definitions.cpp), the memory subscription the
// domain environment's.
#include "natives/display/application_domain_object.h"
#include "natives/events/event_hooks.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::natives {

using coreplayer::ApplicationDomainClass;
using coreplayer::ApplicationDomainObject;
using coreplayer::PlayerAvmCore;
using coreplayer::PlayerToplevel;

namespace {

constexpr int32_t kSandboxViolation = 2047;

using coreplayer::toplevelOf;

// The caller's context when the domain's definitions and memory are reachable at all: null without a
// toplevel, a calling context or an owner. A caller that may not access the owner raises SecurityError
// 2047 naming the operation, unless `quiet`, where the refusal is a null answer too.
QZgc::GCObject* reachableFrom(ApplicationDomainObject* self, const char* operation, bool quiet = false) {
  if (!self->toplevel.get() || !self->ownerContext.get()) return nullptr;
  PlayerToplevel* top = toplevelOf(self);
  auto* core = top->playerCore();
  coreplayer::PlayerCodeContext* code = coreplayer::currentCodeContext(core);
  QZgc::GCObject* caller = code ? code->securityContext() : nullptr;
  if (!caller) return nullptr;
  QZgc::GCObject* owner = self->ownerContext.get();
  if (coreplayer::eventHooksOf(core).security->checkDomainAccess(caller, owner, !quiet)) return caller;
  if (quiet) return nullptr;
  core->throwErrorWithArgs(
      top->builtinClass(korvex::kSecurityErrorClassIndex), kSandboxViolation,
      {core->newStringUTF8Cstr(operation), core->newStringUTF8Cstr(core->securityContextUrl(caller).c_str()),
       core->newStringUTF8Cstr(core->securityContextUrl(owner).c_str())});
}

}  // namespace

ApplicationDomainObject* ApplicationDomain_static_get_currentDomain(ApplicationDomainClass* self) {
  PlayerToplevel* top = toplevelOf(self);
  coreplayer::PlayerCodeContext* code = top->currentCodeContextOrThrow();
  return self->wrap(code->securityContext(), code->domainEnv());
}

uint32_t ApplicationDomain_static_get_MIN_DOMAIN_MEMORY_LENGTH(ApplicationDomainClass*) {
  return korvex::DomainEnv::kDefaultMemorySize;
}

void ApplicationDomain_private_ctor(ApplicationDomainObject* self, ApplicationDomainObject* parentDomain) {
  PlayerToplevel* top = toplevelOf(self);
  auto* cls = static_cast<ApplicationDomainClass*>(
      top->platformClass(scripts_platform_ids::kClass_ApplicationDomain));
  cls->construct(self, parentDomain, parentDomain ? nullptr : top->currentScriptPlayerOrThrow());
}

ApplicationDomainObject* ApplicationDomain_get_parentDomain(ApplicationDomainObject* self) {
  if (!self->toplevel.get() || !self->domainEnv.get()) return nullptr;
  korvex::DomainEnv* env = self->domainEnv;
  coreplayer::PlayerCodeContext* code = coreplayer::currentCodeContext(self->core());
  if (code && code->domainEnv() == env) return nullptr;
  korvex::DomainEnv* parent = env->parent();
  // The builtin library's root environment is never handed out.
  if (!parent || !parent->parent()) return nullptr;
  auto* d = korvex::ScriptObject::createOf<ApplicationDomainObject>(self->vtable(), self->getDelegate());
  d->domainEnv = parent;
  d->toplevel = self->toplevel.get();
  d->ownerContext = self->ownerContext.get();
  return d;
}

korvex::Atom ApplicationDomain_getDefinition(ApplicationDomainObject* self, korvex::String* name) {
  if (!reachableFrom(self, "getDefinition")) return korvex::kNullObjectAtom;
  PlayerToplevel* top = static_cast<PlayerToplevel*>(self->toplevel.get());
  auto* core = top->playerCore();
  if (!name)
    core->throwErrorWithArgs(top->builtinClass(korvex::kTypeErrorClassIndex), korvex::kNullPointerError,
                             {core->newStringUTF8Cstr("definitionName")});
  return top->getDefinitionByName(self->domainEnv, name);
}

bool ApplicationDomain_hasDefinition(ApplicationDomainObject* self, korvex::String* name) {
  if (!name || !reachableFrom(self, "hasDefinition", true)) return false;
  return static_cast<PlayerToplevel*>(self->toplevel.get())->hasDefinition(self->domainEnv, name);
}

korvex::ObjectVectorObject* ApplicationDomain_getQualifiedDefinitionNames(ApplicationDomainObject* self) {
  if (!reachableFrom(self, "getQualifidDefinitionNames")) return nullptr;
  auto* top = static_cast<PlayerToplevel*>(self->toplevel.get());
  korvex::DomainEnv* base = coreplayer::baseDomainEnv(top);
  if (base && self->domainEnv->domain() == base->domain())
    return static_cast<korvex::ObjectVectorObject*>(
        korvex::VectorClass::getTypedVectorClass(top, top->stringClass())->newVector());
  return static_cast<korvex::ObjectVectorObject*>(top->definitionNames(self->domainEnv));
}

korvex::ByteArrayObject* ApplicationDomain_get_domainMemory(ApplicationDomainObject* self) {
  if (!reachableFrom(self, "globalMemory")) return nullptr;
  return dynamic_cast<korvex::ByteArrayObject*>(self->domainEnv->memoryHolder());
}

void ApplicationDomain_set_domainMemory(ApplicationDomainObject* self, korvex::ByteArrayObject* mem) {
  if (!reachableFrom(self, "globalMemory")) return;
  if (!self->domainEnv->setDomainMemory(mem ? &mem->array() : nullptr, mem)) {
    PlayerToplevel* top = toplevelOf(self);
    top->playerCore()->throwErrorWithArgs(top->builtinClass(korvex::kErrorClassIndex),
                                          korvex::kEndOfFileError);
  }
}

}  // namespace scripts_platform::natives
