// DomainLookup: where script definitions are registered by name and found again — classes and interfaces
// (their instance traits) and the scripts that define global names (their initialisers). Three tiers are
// searched: the pool the code came from, the chain of domains the pool was loaded into (a definition nearer
// the root wins), and the chain of domain environments that map scripts to their run-time environments.
// Every tier has its definitions and a cache, and every successful search is remembered at the pool and at
// the searching domain, so a repeated lookup is one probe. Nothing here throws: callers turn "not found"
// (null) and "ambiguous" (kAmbiguous) into their own errors.
#pragma once

#include <cstdint>

#include "vm/core/multiname_table.h"
#include "vm/core/pool_object.h"
#include "vm/gc/gc_object.h"

namespace korvex {

class AvmCore;
class DomainEnv;
class MethodEnv;
class MethodInfo;
class PoolEnv;
class Traits;

class DomainLookup : public QZgc::GCObject {
 public:
  // The marker of a name bound in more than one namespace of a set (never a valid pointer).
  static constexpr uintptr_t kAmbiguous = MultinameTableBase::kAmbiguous;
  template <class T>
  static bool isAmbiguous(const T* p) {
    return reinterpret_cast<uintptr_t>(p) == kAmbiguous;
  }
  template <class T>
  static T* ambiguous() {
    return reinterpret_cast<T*>(kAmbiguous);
  }

  // The core's one lookup (made on first use).
  static DomainLookup* of(AvmCore* core);

  // ---- traits
  // Into the pool's domain, unless its chain already defines (name, ns).
  void addDomainTraits(PoolObject* pool, String* name, Namespace* ns, Traits* traits);
  // Into the pool's own definitions, unless the name is already found from the pool.
  void addPoolTraits(PoolObject* pool, String* name, Namespace* ns, Traits* traits);
  // The first of the pool's own definitions with that name, in any namespace.
  Traits* findTraitsByNameOnly(PoolObject* pool, String* name);
  // The pool's cache, the domain chain, the pool's own definitions.
  Traits* findTraits(PoolObject* pool, String* name, Namespace* ns, bool cache = true);
  // Null for attribute and runtime names and names without name or namespace; kAmbiguous when two
  // namespaces of a set give different traits.
  Traits* findTraitsByMultiname(PoolObject* pool, const Multiname& name);

  // ---- scripts
  // Names in a private namespace go to the pool's own scripts, others to the domain's. Answers the script
  // that already defines the name there (which stays), or null after adding.
  MethodInfo* addNamedScript(PoolObject* pool, String* name, Namespace* ns, MethodInfo* script);
  MethodInfo* findScript(PoolObject* pool, String* name, Namespace* ns, bool cache = true);
  MethodInfo* findScriptByMultiname(PoolObject* pool, const Multiname& name);
  // The same, the name matched in any namespace.
  MethodInfo* findScriptByName(PoolObject* pool, String* name);

  // ---- script environments
  MethodEnv* findScriptEnvByMultiname(PoolEnv* poolEnv, const Multiname& name);
  // A name in any namespace gives the script the chain defines under its local name, kAmbiguous when two
  // namespaces give different scripts.
  MethodEnv* findScriptEnvInDomainEnv(DomainEnv* env, const Multiname& name);
  MethodEnv* findScriptEnvByName(PoolEnv* poolEnv, String* name);
  // Enters each environment whose script is a named definition of the pool or its domain into the pool
  // environment's domain environment (replacing an earlier entry).
  void registerScriptEnvs(PoolEnv* poolEnv, MethodEnv* const* envs, uint32_t count);

  // What pools resolve their type names with (findTraitsByMultiname, the ambiguity answered as null).
  TypeNameResolver* typeNameResolver() { return &resolver_; }

 private:
  class Resolver : public TypeNameResolver {
   public:
    explicit Resolver(DomainLookup* lookup) : lookup_(lookup) {}
    Traits* findTraits(PoolObject* pool, const Multiname& name) override;

   private:
    DomainLookup* lookup_;
  };

  // The core is the lookup's owner; the lookup itself needs nothing of it.
  explicit DomainLookup(AvmCore*) : resolver_(this) {}
  MethodEnv* scriptToEnv(DomainEnv* env, MethodInfo* script);

  Resolver resolver_;
};

}  // namespace korvex
