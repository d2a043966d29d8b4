// The builtin library's set-up and first toplevel, and the path from a bytecode block to script
// environments. Object and Class cannot be made by their own script initialiser (every class object is an
// instance of Class, and every prototype chain ends in Object's), so the first toplevel builds their tables,
// scope chains and class objects here and the entry script's `newclass` answers them unchanged.
#include "vm/exec/builtin_bootstrap.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "vm/core/avm_core.h"
#include "vm/core/call_stack.h"
#include "vm/core/class_closure.h"
#include "vm/core/definition_lookup.h"
#include "vm/core/domain.h"
#include "vm/core/domain_env.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/pool_object.h"
#include "vm/core/pool_records.h"
#include "vm/core/random_pool.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/abc_decoder.h"
#include "vm/exec/abc_parser.h"
#include "vm/exec/class_table.h"
#include "vm/exec/library_initializer.h"
#include "vm/exec/pool_env.h"

namespace korvex {

namespace {

constexpr int32_t kNoScriptsError = 1047;

// A scope chain over the traits listed outermost first (the last one is the table's own, uncaptured).
ScopeChain* bootstrapChain(AvmCore* core, VTable* vtable, PoolEnv* poolEnv,
                           std::initializer_list<Traits*> list) {
  std::vector<Traits*> traits(list);
  traits.push_back(nullptr);
  ScopeDescription* description =
      ScopeDescription::createFromList(core->gc(), vtable->traits(), traits.data());
  return ScopeChain::create(core->gc(), vtable, poolEnv, description, nullptr, core->findPublicNamespace());
}

void runInitializer(MethodEnv* env, ScriptObject* receiver) {
  if (!env) return;
  Atom argv[1] = {receiver->toAtom()};
  env->coerceEnter(0, argv);
}

void flagBuiltin(MethodInfo* m) {
  if (m) m->addFlags(AvmCore::kBuiltinMethodFlag);
}

// The script environment of an initialiser over its chain; the pool environment's method table takes it
// when its slot is empty or holds the plain initialiser environment the table's resolution made.
MethodEnv* scriptEnvironment(PoolEnv* poolEnv, MethodInfo* init, ScopeChain* chain, VTable* vtable) {
  MethodEnv* env = MethodEnv::createWithExtra(init, chain);
  int32_t id = init->methodId();
  if (id >= 0 && uint32_t(id) < poolEnv->methodEnvCount()) {
    MethodEnv* known = poolEnv->methodEnv(uint32_t(id));
    if (!known || known == vtable->init()) poolEnv->setMethodEnv(uint32_t(id), env);
  }
  vtable->setInit(env);
  return env;
}

void registerScripts(AvmCore* core, PoolEnv* poolEnv, const std::vector<MethodEnv*>& envs) {
  DomainLookup::of(core)->registerScriptEnvs(poolEnv, envs.data(), uint32_t(envs.size()));
}

}  // namespace

// ---- the core's set-up

void AvmCore::setupBuiltins(const BuiltinLibrary& library, uint32_t options) {
  // The guard words of lists and domains are only as good as their cookies: they are drawn before the
  // first guarded object (the execution manager's queues) exists.
  initRandomCookies();
  createExecutionManager();
  if (Debugger* d = createDebugger(options)) setDebugger(d);
  debuggerCompanion_ = createDebuggerCompanion();
  builtinDomain_ = Domain::create(this, nullptr);
  compatibility_ = CompatibilityFlags(CompatibilityFlags::kNewestVersion);

  LibraryInitializer init(this, library.packageNames, library.record, library.methodCount,
                          library.classCount);
  init.bindClassTable(library.classes);
  init.bindMethodTable(library.methods);
  DomainDefinitions definitions(builtinDomain_);
  builtinPool_ = init.parseLibrary(&definitions);

  // Interrupts wait while a builtin method runs: every method of the library carries the flag, class and
  // script initialisers included.
  for (uint32_t i = 0; i < builtinPool_->methodCount(); i++) flagBuiltin(builtinPool_->getMethod(i));
  for (uint32_t i = 0; i < builtinPool_->classCount(); i++)
    flagBuiltin(builtinPool_->getClassTraits(i)->init());
  for (uint32_t i = 0; i < builtinPool_->scriptCount(); i++)
    flagBuiltin(builtinPool_->getScriptTraits(i)->init());
}

Toplevel* AvmCore::initToplevel(CodeContextFactory* factory) {
  QZgc::GC* gc = this->gc();
  PoolObject* pool = builtinPool_;
  if (!pool || pool->scriptCount() == 0 || pool->classCount() < 2) {
    std::fprintf(stderr, "initToplevel: the builtin library is not set up\n");
    std::abort();
  }
  DomainEnv* domainEnv = DomainEnv::create(this, builtinDomain_, nullptr);
  CodeContext* codeContext = factory ? factory->createCodeContext(domainEnv, compatibility_) : nullptr;
  PoolEnv* poolEnv = PoolEnv::create(pool, codeContext, domainEnv);
  Toplevel* toplevel = createToplevel(poolEnv);
  domainEnv->setToplevel(toplevel);
  CallStackNode frame(this, sampler ? newStringLatin1("[newclass]") : nullptr);

  uint32_t scriptCount = pool->scriptCount();
  Traits* scriptTraits = pool->getScriptTraits(scriptCount - 1);
  Traits* objectClassTraits = pool->getClassTraits(0);
  Traits* classClassTraits = pool->getClassTraits(1);
  Traits* objectTraits = objectClassTraits->instanceTraits();
  Traits* classTraits = classClassTraits->instanceTraits();

  VTable* objectVT = VTable::create(objectTraits, nullptr, toplevel);
  VTable* classVT = VTable::create(classTraits, objectVT, toplevel);
  VTable* objectClassVT = VTable::create(objectClassTraits, classVT, toplevel);
  objectClassVT->setInstanceVTable(objectVT);
  VTable* classClassVT = VTable::create(classClassTraits, classVT, toplevel);
  classClassVT->setInstanceVTable(classVT);
  VTable* scriptVT = VTable::create(scriptTraits, objectVT, toplevel);
  toplevel->setObjectVTable(objectVT);

  ScopeDescription* scriptScope = scriptTraits->declaringScope();
  if (!scriptScope) {
    scriptScope = ScopeDescription::create(gc, scriptTraits, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    scriptTraits->setDeclaringScope(scriptScope);
  }
  ScopeChain* scriptChain = ScopeChain::createForScript(gc, scriptScope, scriptVT, poolEnv);
  ScopeChain* objectClassChain =
      bootstrapChain(this, objectClassVT, poolEnv, {scriptTraits, objectClassTraits});
  ScopeChain* objectChain =
      bootstrapChain(this, objectVT, poolEnv, {scriptTraits, objectClassTraits, objectTraits});
  ScopeChain* classClassChain =
      bootstrapChain(this, classClassVT, poolEnv, {scriptTraits, objectClassTraits, classClassTraits});
  ScopeChain* classChain = bootstrapChain(this, classVT, poolEnv,
                                          {scriptTraits, objectClassTraits, classClassTraits, classTraits});
  objectVT->resolveSignatures(objectChain);
  classVT->resolveSignatures(classChain);
  objectClassVT->resolveSignatures(objectClassChain);
  classClassVT->resolveSignatures(classClassChain);
  scriptVT->resolveSignatures(scriptChain);

  ClassCreateProc makeObject = objectClassTraits->classCreateProc();
  ClassClosure* objectClass =
      makeObject ? makeObject(objectClassVT)
                 : ScriptObject::createOf<ClassClosure>(objectClassVT, ClassClosure::createInstance);
  toplevel->setObjectClass(objectClass);
  if (!objectClass->prototypePtr()) objectClass->createVanillaPrototype();
  ClassCreateProc makeClass = classClassTraits->classCreateProc();
  ClassClosure* classClass =
      makeClass ? makeClass(classClassVT) : ScriptObject::createOf<ClassClosure>(classClassVT);
  toplevel->setClassClass(classClass);
  if (!classClass->prototypePtr()) classClass->createVanillaPrototype();
  objectClass->setDelegate(classClass->prototypePtr());
  classClass->prototypePtr()->setDelegate(objectClass->prototypePtr());
  classClass->setDelegate(classClass->prototypePtr());
  objectClass->setConstructorProperty();
  classClass->setConstructorProperty();

  ScriptObject* global = ScriptObject::create(scriptVT, objectClass->prototypePtr());
  objectClassChain->setScope(0, global->toAtom());
  objectChain->setScope(0, global->toAtom());
  objectChain->setScope(1, objectClass->toAtom());
  classClassChain->setScope(0, global->toAtom());
  classClassChain->setScope(1, objectClass->toAtom());
  classChain->setScope(0, global->toAtom());
  classChain->setScope(1, objectClass->toAtom());
  classChain->setScope(2, classClass->toAtom());

  const ExecutionOptions& opts = options();
  if (!opts.verifyOnly && !opts.eagerVerify) {
    runInitializer(objectClassVT->init(), objectClass);
    runInitializer(classClassVT->init(), classClass);
  }

  // The entry script's environment first, then the others in pool order.
  std::vector<MethodEnv*> envs;
  envs.reserve(scriptCount);
  MethodEnv* entry = scriptEnvironment(poolEnv, scriptTraits->init(), scriptChain, scriptVT);
  entry->setExtraObject(global);
  envs.push_back(entry);
  for (uint32_t i = 0; i + 1 < scriptCount; i++)
    envs.push_back(initScript(this, toplevel, poolEnv, pool->getScriptTraits(i)));
  registerScripts(this, poolEnv, envs);

  ClassTable* classes = ClassTable::create(entry, kBuiltinClassTableSize);
  toplevel->setBuiltinClasses(classes);

  if (!opts.verifyOnly && !opts.eagerVerify) {
    runInitializer(entry, global);
    if (!opts.verifyOnly && !opts.eagerVerify) toplevel->builtinClass(kErrorClassNumber);
  }
  bool deferred = opts.eagerVerify != 0;
  if (execution) execution->notifyPoolPrepared(toplevel, poolEnv);
  if (deferred) {
    runInitializer(objectClassVT->init(), objectClass);
    runInitializer(classClassVT->init(), classClass);
    runInitializer(entry, global);
  }
  return toplevel;
}

void AvmCore::loadDependentLibraries(Toplevel* toplevel, DomainEnv* domainEnv, CodeContext* codeContext) {
  // The records of the pools alive now; loading adds records of its own at the head, which are skipped.
  std::vector<CompiledLibraryRecord*> origins;
  for (PoolRecord* r = poolRecords; r; r = r->next()) {
    PoolObject* pool = r->pool();
    if (!pool || pool->isNativeLibrary() || !pool->origin()) continue;
    origins.push_back(static_cast<CompiledLibraryRecord*>(const_cast<void*>(pool->origin())));
  }
  for (CompiledLibraryRecord* record : origins)
    for (uint64_t i = 0; i < record->dependentCount; i++)
      if (CompiledLibraryRecord* dependent = record->dependents[i])
        loadCompiledRecord(dependent, this, toplevel, domainEnv, codeContext, defaultApiVersion());
}

DomainEnv* builtinDomainEnv(Toplevel* toplevel) {
  auto* classes = static_cast<ClassTable*>(toplevel->builtinClasses());
  return classes ? classes->owner()->scope()->poolEnv()->domainEnv() : nullptr;
}

// ---- blocks to script environments

PoolObject* loadPool(AvmCore* core, ScriptBuffer* block, Toplevel* toplevel, DomainEnv* domainEnv,
                     LibraryInitializer* init, int32_t apiVersion, uint32_t options) {
  (void)options;  // told to the debugger, once one listens for loaded pools
  DomainDefinitions definitions(domainEnv->domain());
  LibraryInitializer plain(core, nullptr, nullptr, 0, 0);
  return decodeAbc(core, block, toplevel, &definitions, init ? init : &plain, apiVersion);
}

MethodEnv* prepareScriptBlock(AvmCore* core, ScriptBuffer* block, Toplevel* toplevel, DomainEnv* domainEnv,
                              CodeContext* codeContext, int32_t apiVersion, LibraryInitializer* init) {
  PoolObject* pool = loadPool(core, block, toplevel, domainEnv, init, apiVersion, 0);
  if (pool->scriptCount() == 0) toplevel->throwVerifyError(kNoScriptsError);
  PoolEnv* poolEnv = PoolEnv::create(pool, codeContext, domainEnv);
  return prepareScripts(core, toplevel, poolEnv);
}

MethodEnv* prepareScripts(AvmCore* core, Toplevel* toplevel, PoolEnv* poolEnv) {
  PoolObject* pool = poolEnv->pool();
  uint32_t count = pool->scriptCount();
  std::vector<MethodEnv*> envs;
  envs.reserve(count);
  envs.push_back(initScript(core, toplevel, poolEnv, pool->getScriptTraits(count - 1)));
  for (uint32_t i = 0; i + 1 < count; i++)
    envs.push_back(initScript(core, toplevel, poolEnv, pool->getScriptTraits(i)));
  registerScripts(core, poolEnv, envs);
  if (core->execution) core->execution->notifyPoolPrepared(toplevel, poolEnv);
  return envs.front();
}

MethodEnv* initScript(AvmCore* core, Toplevel* toplevel, PoolEnv* poolEnv, Traits* scriptTraits) {
  QZgc::GC* gc = core->gc();
  VTable* vtable = VTable::create(scriptTraits, toplevel->objectVTable(), toplevel);
  ScopeDescription* scope = scriptTraits->declaringScope();
  if (!scope) {
    scope = ScopeDescription::create(gc, scriptTraits, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    scriptTraits->setDeclaringScope(scope);
  }
  ScopeChain* chain = ScopeChain::createForScript(gc, scope, vtable, poolEnv);
  vtable->resolveSignatures(chain);
  return scriptEnvironment(poolEnv, scriptTraits->init(), chain, vtable);
}

void loadCompiledRecord(CompiledLibraryRecord* record, AvmCore* core, Toplevel* toplevel,
                        DomainEnv* domainEnv, CodeContext* codeContext, int32_t apiVersion) {
  if (findParsedPool(record, core)) return;
  ScriptBuffer* buffer = ScriptBuffer::create(core->gc(), record->block, size_t(record->blockLength));
  LibraryInitializer init(core, nullptr, record, 0, 0);
  prepareScriptBlock(core, buffer, toplevel, domainEnv, codeContext, apiVersion, &init);
  // The record is registered by now, so a cycle ends at the record met again.
  for (uint64_t i = 0; i < record->dependentCount; i++)
    if (CompiledLibraryRecord* dependent = record->dependents[i])
      loadCompiledRecord(dependent, core, toplevel, domainEnv, codeContext, apiVersion);
}

}  // namespace korvex
