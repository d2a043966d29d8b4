// Fuzzes bytecode execution end to end: each input is decoded as a block, its last script's initialiser
// is verified on its first call and interpreted, on a world without the builtin classes (errors are their
// texts). The interpreter's work is bounded (method entries and loop edges), native recursion by the core's
// stack limit. A fault must be a script error, never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vm/core/avm_core.h"
#include "vm/core/domain.h"
#include "vm/core/domain_env.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/platform_services.h"
#include "vm/core/pool_object.h"
#include "vm/core/random_pool.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/abc_decoder.h"
#include "vm/exec/abc_parser.h"
#include "vm/exec/interpreter.h"
#include "vm/exec/library_initializer.h"
#include "vm/exec/pool_env.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/page_heap.h"

namespace {

constexpr int64_t kBudget = 20000;

// Stack overflows and interrupts raise script errors, as a host's do.
class FuzzCore : public korvex::AvmCore {
 public:
  using AvmCore::AvmCore;
  int32_t defaultApiVersion() override { return 0; }
  void interrupt() override { throwErrorOfClass(korvex::kErrorClass, 1502); }
  void stackOverflow() override { throwErrorOfClass(korvex::kErrorClass, korvex::kStackOverflowError); }
};

struct World {
  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
  std::unique_ptr<FuzzCore> core;
  void* keep[8] = {};
  std::unique_ptr<QZgc::GCRoot> root;
  korvex::Toplevel* toplevel = nullptr;

  World() {
    korvex::initRandomCookies();
    // Verifier and interpreter traces go nowhere.
    korvex::setConsoleOutputHook([](const char*) {});
    QZgc::initEntryLock();
    QZgc::GCHeap::create(QZgc::HeapConfig());
    gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), QZgc::CollectorConfig());
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
    core = std::make_unique<FuzzCore>(gc.get(), 0);
    core->setStackLimit(korvex::AvmCore::threadStackLimit(256 * 1024));
    core->createExecutionManager();
    root = std::make_unique<QZgc::GCRoot>(gc.get(), keep, sizeof keep);
    toplevel = korvex::Toplevel::create(core.get());
    keep[0] = toplevel;
    // A stand-in Class type: blocks parse as ordinary blocks, not as the builtin library.
    korvex::PoolObject* stand = korvex::PoolObject::create(core.get(), nullptr, 0);
    keep[1] = stand;
    core->setBuiltinTraits(
        korvex::kBuiltinClass,
        korvex::Traits::create(stand, nullptr, 48, 48, korvex::Traits::kNoPosition, korvex::kInstanceTraits));
  }
};

void run(World& w, const std::vector<uint8_t>& bytes) {
  korvex::AvmCore* core = w.core.get();
  QZgc::GC* gc = w.gc.get();
  korvex::Domain* domain = korvex::Domain::create(core, nullptr);
  w.keep[2] = domain;
  korvex::DomainDefinitions definitions(domain);
  korvex::ScriptBuffer* buffer = korvex::ScriptBuffer::create(gc, bytes.data(), bytes.size());
  korvex::LibraryInitializer plain(core, nullptr, nullptr, 0, 0);
  korvex::PoolObject* pool = korvex::decodeAbc(core, buffer, w.toplevel, &definitions, &plain, 0);
  w.keep[3] = pool;
  if (!pool || pool->scriptCount() == 0) return;
  korvex::DomainEnv* domainEnv = korvex::DomainEnv::create(core, domain, nullptr);
  domainEnv->setToplevel(w.toplevel);
  w.keep[4] = domainEnv;
  korvex::PoolEnv* poolEnv = korvex::PoolEnv::create(pool, nullptr, domainEnv);
  w.keep[5] = poolEnv;
  korvex::Traits* script = pool->getScriptTraits(pool->scriptCount() - 1);
  if (!script || !script->init()) return;
  korvex::ScopeDescription* description =
      korvex::ScopeDescription::create(gc, script, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
  script->resolve(w.toplevel);
  korvex::VTable* vtable = korvex::VTable::create(script, nullptr, w.toplevel);
  w.keep[6] = vtable;
  korvex::ScopeChain* scope = korvex::ScopeChain::createForScript(gc, description, vtable, poolEnv);
  vtable->resolveSignatures(scope);
  korvex::ScriptObject* global = korvex::ScriptObject::create(vtable, nullptr);
  w.keep[7] = global;
  korvex::Atom argv[1] = {global->toAtom()};
  korvex::setInterpreterBudget(kBudget);
  vtable->init()->coerceEnter(0, argv);
}

}  // namespace

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan: every such
// vector would look lost. Memory growth is what the fuzzer's RSS limit watches instead.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Lives for the whole process and is never torn down.
  static World& w = *new World;
  if (size > 1 << 16) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  try {
    run(w, bytes);
  } catch (korvex::ScriptThrow&) {
  }
  korvex::setInterpreterBudget(-1);
  for (void*& k : w.keep)
    if (&k != &w.keep[0] && &k != &w.keep[1]) k = nullptr;
  w.core->clearInterrupt();
  // Dead pools go at once, so memory stays that of one input.
  w.gc->collect(false);
  return 0;
}
