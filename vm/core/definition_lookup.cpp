// The definition searches over pools, domain chains and domain environments, with their caches.
#include "vm/core/definition_lookup.h"

#include <new>
#include <unordered_set>

#include "vm/core/avm_core.h"
#include "vm/core/domain.h"
#include "vm/core/domain_env.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
// Only the pool environment's inline accessors are used: the core does not link the execution layer.
#include "vm/exec/pool_env.h"

namespace korvex {

namespace {

using NameTable = MultinameTable<true>;

// What a search looks for: (name, namespace), a multiname, or a name in any namespace. A lookup answers
// the value and the namespace of the entry it came from; an ambiguous set lookup counts as not found.
struct Key {
  String* name;
  Namespace* ns = nullptr;
  const Multiname* multiname = nullptr;

  uintptr_t lookup(const NameTable* table, Namespace** found) const {
    if (multiname) {
      uintptr_t v = table->get(*multiname, found);
      return v == DomainLookup::kAmbiguous ? 0 : v;
    }
    if (!ns) return table->firstByName(name, found);
    *found = ns;
    return table->get(name, ns);
  }
};

NameTable* cacheOf(const Domain* d, bool scripts) {
  return scripts ? d->scriptsCache() : d->traitsCache();
}
NameTable* definitionsOf(const Domain* d, bool scripts) {
  return scripts ? d->namedScripts() : d->namedTraits();
}

// The domain-chain search: the caches from the domain outward, then the definitions from the root inward
// (outer definitions win). With caching, a found value is remembered in the searching domain's cache and
// in the cache of the domain that defines it. found receives the namespace of the entry.
uintptr_t searchChain(const Domain* d, const Key& key, bool scripts, bool cache,
                      Namespace** foundOut = nullptr) {
  if (!d) return 0;
  uint32_t n = d->chainLength();
  Namespace* scratch = nullptr;
  Namespace*& found = foundOut ? *foundOut : scratch;
  for (uint32_t i = 0; i < n; i++) {
    if (uintptr_t v = key.lookup(cacheOf(d->chainAt(i), scripts), &found)) {
      if (cache && i > 0) cacheOf(d, scripts)->put(key.name, found, v);
      return v;
    }
  }
  for (uint32_t i = n; i-- > 0;) {
    const Domain* definer = d->chainAt(i);
    if (uintptr_t v = key.lookup(definitionsOf(definer, scripts), &found)) {
      if (cache) {
        if (i > 0) cacheOf(definer, scripts)->put(key.name, found, v);
        cacheOf(d, scripts)->put(key.name, found, v);
      }
      return v;
    }
  }
  return 0;
}

// The pool tier around the chain: the pool's cache, the chain, the pool's own definitions; what was found
// past the pool's cache is cached there. The pool's own table may answer the ambiguity marker, which is
// passed on and never cached.
uintptr_t searchPool(PoolObject* pool, const Key& key, bool scripts, bool cache) {
  NameTable* poolCache = scripts ? pool->scriptsCache() : pool->traitsCache();
  Namespace* found = nullptr;
  if (uintptr_t v = key.lookup(poolCache, &found)) return v;
  uintptr_t v = searchChain(pool->domain(), key, scripts, cache, &found);
  if (!v) {
    NameTable* own = scripts ? pool->ownNamedScripts() : pool->ownNamedTraits();
    if (key.multiname) {
      v = own->get(*key.multiname, &found);
      if (v == DomainLookup::kAmbiguous) return v;
    } else {
      v = key.lookup(own, &found);
    }
    if (!v) return 0;
  }
  if (cache && found) poolCache->put(key.name, found, v);
  return v;
}

// The script the chain defines under the local name in whatever namespace (a definition nearer the root
// hides one of the same namespace further in); kAmbiguous when two namespaces give different scripts.
uintptr_t searchChainAnyNamespace(const Domain* d, String* name) {
  if (!d) return 0;
  uintptr_t answer = 0;
  const uint32_t n = d->chainLength();
  for (uint32_t i = n; i-- > 0;) {
    const NameTable* own = definitionsOf(d->chainAt(i), true);
    for (uint32_t k = own->nextIndex(0); k; k = own->nextIndex(k)) {
      const MultinameQuad& q = own->at(k - 1);
      if (q.name != name || !q.value) continue;
      bool hidden = false;
      for (uint32_t outer = i + 1; outer < n && !hidden; outer++)
        hidden = definitionsOf(d->chainAt(outer), true)->get(name, q.ns) != 0;
      if (hidden || q.value == answer) continue;
      if (answer) return DomainLookup::kAmbiguous;
      answer = q.value;
    }
  }
  return answer;
}

bool isPrivate(const Namespace* ns) {
  return ns && ns->prefix() == kNullStringAtom;
}

}  // namespace

DomainLookup* DomainLookup::of(AvmCore* core) {
  if (!core->domainLookup) {
    void* mem = core->gc()->alloc(sizeof(DomainLookup), QZgc::kZero | QZgc::kFinalize);
    core->domainLookup = new (mem) DomainLookup(core);
  }
  return static_cast<DomainLookup*>(core->domainLookup);
}

void DomainLookup::addDomainTraits(PoolObject* pool, String* name, Namespace* ns, Traits* traits) {
  Domain* d = pool->domain();
  if (!d || searchChain(d, Key{name, ns}, false, false)) return;
  d->namedTraits()->put(name, ns, reinterpret_cast<uintptr_t>(traits));
}

void DomainLookup::addPoolTraits(PoolObject* pool, String* name, Namespace* ns, Traits* traits) {
  if (findTraits(pool, name, ns, false)) return;
  pool->ownNamedTraits()->put(name, ns, reinterpret_cast<uintptr_t>(traits));
}

Traits* DomainLookup::findTraitsByNameOnly(PoolObject* pool, String* name) {
  return reinterpret_cast<Traits*>(pool->ownNamedTraits()->firstByName(name));
}

Traits* DomainLookup::findTraits(PoolObject* pool, String* name, Namespace* ns, bool cache) {
  if (!name || !ns) return nullptr;
  return reinterpret_cast<Traits*>(searchPool(pool, Key{name, ns}, false, cache));
}

Traits* DomainLookup::findTraitsByMultiname(PoolObject* pool, const Multiname& name) {
  if (name.isAttribute() || name.isRuntimeNamespace() || name.isRuntimeName() || !name.name()) return nullptr;
  if (!name.hasNamespaceSet()) return findTraits(pool, name.name(), name.namespaceAt(0), true);
  NamespaceSet* set = name.namespaceSet();
  Traits* answer = nullptr;
  for (uint32_t i = 0, n = set ? set->count() : 0; i < n; i++) {
    Traits* t = findTraits(pool, name.name(), set->at(i), true);
    if (!t) continue;
    if (answer && answer != t) return ambiguous<Traits>();
    answer = t;
  }
  return answer;
}

Traits* DomainLookup::Resolver::findTraits(PoolObject* pool, const Multiname& name) {
  Traits* t = lookup_->findTraitsByMultiname(pool, name);
  return isAmbiguous(t) ? nullptr : t;
}

MethodInfo* DomainLookup::addNamedScript(PoolObject* pool, String* name, Namespace* ns, MethodInfo* script) {
  uintptr_t existing;
  NameTable* into;
  if (isPrivate(ns)) {
    into = pool->ownNamedScripts();
    existing = into->get(name, ns);
  } else {
    Domain* d = pool->domain();
    if (!d) return nullptr;
    into = d->namedScripts();
    existing = searchChain(d, Key{name, ns}, true, false);
  }
  if (existing) return reinterpret_cast<MethodInfo*>(existing);
  into->put(name, ns, reinterpret_cast<uintptr_t>(script));
  return nullptr;
}

MethodInfo* DomainLookup::findScript(PoolObject* pool, String* name, Namespace* ns, bool cache) {
  if (!name || !ns) return nullptr;
  return reinterpret_cast<MethodInfo*>(searchPool(pool, Key{name, ns}, true, cache));
}

MethodInfo* DomainLookup::findScriptByMultiname(PoolObject* pool, const Multiname& name) {
  if (!name.name()) return nullptr;
  return reinterpret_cast<MethodInfo*>(searchPool(pool, Key{name.name(), nullptr, &name}, true, true));
}

MethodInfo* DomainLookup::findScriptByName(PoolObject* pool, String* name) {
  if (!name) return nullptr;
  return reinterpret_cast<MethodInfo*>(searchPool(pool, Key{name}, true, true));
}

MethodEnv* DomainLookup::scriptToEnv(DomainEnv* env, MethodInfo* script) {
  if (!script || isAmbiguous(script)) return reinterpret_cast<MethodEnv*>(script);
  if (env->hasScriptEnvEntry(script) || env->chainLength() < 2) return env->scriptEnv(script);
  Domain* home = script->pool()->domain();
  for (uint32_t i = 1; i < env->chainLength(); i++) {
    DomainEnv* ancestor = env->chainAt(i);
    if (ancestor->domain() != home) continue;
    MethodEnv* found = ancestor->scriptEnv(script);
    env->setScriptEnv(script, found);
    return found;
  }
  return nullptr;
}

MethodEnv* DomainLookup::findScriptEnvByMultiname(PoolEnv* poolEnv, const Multiname& name) {
  return scriptToEnv(poolEnv->domainEnv(), findScriptByMultiname(poolEnv->pool(), name));
}

MethodEnv* DomainLookup::findScriptEnvInDomainEnv(DomainEnv* env, const Multiname& name) {
  if (!name.name()) return nullptr;
  if (name.isAnyNamespace())
    return scriptToEnv(env,
                       reinterpret_cast<MethodInfo*>(searchChainAnyNamespace(env->domain(), name.name())));
  auto* script =
      reinterpret_cast<MethodInfo*>(searchChain(env->domain(), Key{name.name(), nullptr, &name}, true, true));
  return scriptToEnv(env, script);
}

MethodEnv* DomainLookup::findScriptEnvByName(PoolEnv* poolEnv, String* name) {
  return scriptToEnv(poolEnv->domainEnv(), findScriptByName(poolEnv->pool(), name));
}

void DomainLookup::registerScriptEnvs(PoolEnv* poolEnv, MethodEnv* const* envs, uint32_t count) {
  DomainEnv* target = poolEnv->domainEnv();
  std::unordered_set<uintptr_t> named;
  for (const NameTable* t : {static_cast<const NameTable*>(poolEnv->pool()->ownNamedScripts()),
                             static_cast<const NameTable*>(target->domain()->namedScripts())})
    for (uint32_t i = t->nextIndex(0); i; i = t->nextIndex(i)) named.insert(t->at(i - 1).value);
  for (uint32_t i = 0; i < count; i++) {
    MethodInfo* script = envs[i]->method();
    if (named.count(reinterpret_cast<uintptr_t>(script))) target->setScriptEnv(script, envs[i]);
  }
}

}  // namespace korvex
