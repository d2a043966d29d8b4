// Wrapping domain environments as ApplicationDomain objects, and the environments the constructor makes. The
// player runs every movie's code under the core's one toplevel, so a domain without a parent is a child of
// that toplevel's base environment (the platform library's, which every movie's own domain sits on).
#include "natives/display/application_domain_object.h"
#include "net/security/security_context.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/movie/timeline/script_player.h"
#include "vm/core/domain.h"
#include "vm/exec/builtin_bootstrap.h"

namespace coreplayer {

namespace {

QZgc::GCObject* securityDomainOf(QZgc::GCObject* context) {
  SecurityContext* c = SecurityContext::from(context);
  return c ? c->getSecurityDomain(0) : nullptr;
}

}  // namespace

korvex::DomainEnv* baseDomainEnv(PlayerToplevel* toplevel) {
  if (korvex::DomainEnv* platform = toplevel->platformDomainEnv()) return platform;
  return korvex::builtinDomainEnv(toplevel);
}

void ApplicationDomainObject::bindContent(korvex::Toplevel* contentToplevel, QZgc::GCObject* context) {
  toplevel = contentToplevel;
  ownerContext = context;
}

ApplicationDomainObject* ApplicationDomainClass::wrap(QZgc::GCObject* context, korvex::DomainEnv* env) {
  auto* d = korvex::ScriptObject::createOf<ApplicationDomainObject>(ivtable(), prototypePtr());
  d->domainEnv = env;
  d->toplevel = toplevel();
  d->ownerSecurityDomain = securityDomainOf(context);
  d->ownerContext = context;
  return d;
}

void ApplicationDomainClass::construct(ApplicationDomainObject* self, ApplicationDomainObject* parent,
                                       ScriptPlayer* movie) {
  auto* top = static_cast<PlayerToplevel*>(toplevel());
  korvex::DomainEnv* parentEnv;
  QZgc::GCObject* owner;
  if (parent) {
    self->toplevel = parent->toplevel.get();
    owner = top->currentSecurityContextOrThrow();
    parentEnv = parent->domainEnv;
  } else {
    self->toplevel = top;
    owner = movie ? top->playerCore()->scriptHooks()->securityContextOf(movie) : nullptr;
    parentEnv = baseDomainEnv(top);
  }
  // A wrapper made without an environment (a parent never bound) gets the base one.
  if (!parentEnv) parentEnv = baseDomainEnv(top);
  self->ownerSecurityDomain = securityDomainOf(owner);
  korvex::AvmCore* core = top->core();
  korvex::DomainEnv* env =
      korvex::DomainEnv::create(core, korvex::Domain::create(core, parentEnv->domain()), parentEnv);
  env->setToplevel(self->toplevel.get());
  self->domainEnv = env;
  self->ownerContext = nullptr;
}

ApplicationDomainObject* ApplicationDomainClass::wrapMovie(ScriptPlayer* movie) {
  auto* d = korvex::ScriptObject::createOf<ApplicationDomainObject>(ivtable(), prototypePtr());
  construct(d, nullptr, movie);
  return d;
}

}  // namespace coreplayer
