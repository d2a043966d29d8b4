// Global binding resolution and the strict scope search of compiled code. A global name costs compiled
// code one load once its cache entry is filled; the entry is filled here, on the first use, with the
// global object of the script that defines the name, and never cleared.
#include <cstdio>
#include <cstdlib>

#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_internal.h"
#include "vm/exec/aot_support.h"
#include "vm/exec/pool_env.h"

namespace korvex {

ScriptObject* aotResolveGlobalBinding(void** entry, MethodFrame* frame) {
  MethodEnv* env = aot_detail::envOf(frame);
  PoolEnv* poolEnv = env->scope()->poolEnv();
  BindingCache* cache = poolEnv ? poolEnv->bindingCache() : nullptr;
  void* const* first = cache ? cache->entryAddress(0) : nullptr;
  // Compiled code names entries of its own pool's cache; any other address is a broken library.
  if (!cache || entry < first || entry >= first + cache->count()) {
    std::fputs("compiled code named a global binding outside its pool's cache\n", stderr);
    std::abort();
  }
  uint32_t index = static_cast<uint32_t>(entry - first);
  PoolObject* pool = poolEnv->pool();
  Multiname parsed;
  const Multiname* name = pool->preparedMultiname(index);
  if (!name) {
    if (index == 0 || index >= pool->multinameCount()) env->toplevel()->throwVerifyError(1032);
    pool->parseMultinameAt(index, parsed);
    name = &parsed;
  }
  // The defining script's initialiser runs first when it has not; a throw leaves the entry empty.
  ScriptObject* global = findDefinition(env, *name);
  cache->set(index, global);
  return global;
}

Atom aotFindPropStrict(const void*, const Multiname* name, MethodEnv* env, int32_t withBase, int32_t depth,
                       const Atom* scopes) {
  const Atom* withScopes = withBase >= 0 && withBase < depth ? scopes + withBase : nullptr;
  return findProperty(env, env->scope(), scopes, depth, *name, true, withScopes);
}

}  // namespace korvex
