// ApplicationDomainObject: the script view of a domain environment (its definitions, parent chain and domain
// memory), with the toplevel whose code uses it, the security context of the content that owns it and that
// context's security domain when it was wrapped. The objects are light wrappers: two denote the same domain
// when they hold the same environment, toplevel and security domain (`sameDomain`). A wrapper made by the
// constructor has no owner until a Loader's load binds its content's toplevel and context to it
// (`bindContent`); until then its definitions and memory are out of script's reach. Header-only members:
// the platform library's tables size it in every executable.
#pragma once

#include "vm/core/class_closure.h"
#include "vm/core/domain_env.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class PlayerToplevel;
class ScriptPlayer;

class ApplicationDomainObject : public korvex::ScriptObject {
 public:
  ApplicationDomainObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
  ~ApplicationDomainObject() override {
    domainEnv = nullptr;
    toplevel = nullptr;
    ownerContext = nullptr;
    ownerSecurityDomain = nullptr;
  }

  // Whether both wrap the same environment for the same toplevel and security domain.
  bool sameDomain(const ApplicationDomainObject* other) const {
    return other && domainEnv.get() == other->domainEnv.get() && toplevel.get() == other->toplevel.get() &&
           ownerSecurityDomain.get() == other->ownerSecurityDomain.get();
  }
  // What a load that used this domain stores: its content's toplevel and security context.
  void bindContent(korvex::Toplevel* contentToplevel, QZgc::GCObject* context);

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ScriptObject::gcTrace(gc, cursor);
    domainEnv.trace(gc);
    toplevel.trace(gc);
    ownerContext.trace(gc);
    ownerSecurityDomain.trace(gc);
    return false;
  }

  QZgc::GCMember<korvex::DomainEnv> domainEnv;
  QZgc::GCMember<korvex::Toplevel> toplevel;
  QZgc::GCMember<QZgc::GCObject> ownerContext;
  QZgc::GCMember<QZgc::GCObject> ownerSecurityDomain;
};

class ApplicationDomainClass : public korvex::ClassClosure {
 public:
  explicit ApplicationDomainClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
  using korvex::ClassClosure::construct;

  // A new wrapper of the environment owned by the context (the context's security domain kept with it),
  // for this class's toplevel.
  ApplicationDomainObject* wrap(QZgc::GCObject* context, korvex::DomainEnv* env);
  // A new domain without a parent for the movie: a child of the base environment that movies' domains sit
  // on, owned by the movie's security context until a load binds it.
  ApplicationDomainObject* wrapMovie(ScriptPlayer* movie);
  // The new domain of the constructor: under `parent`'s environment, else under the base environment, the
  // owner's security domain that of the caller's (with a parent) or the movie's context.
  void construct(ApplicationDomainObject* self, ApplicationDomainObject* parent, ScriptPlayer* movie);
};

// The environment that movies' own domains sit on (the platform library's), which a domain without a parent
// is made under and whose definitions are not listed as a domain's own.
korvex::DomainEnv* baseDomainEnv(PlayerToplevel* toplevel);

}  // namespace coreplayer
