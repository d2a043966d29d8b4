// Fuzzes the verifier with untrusted blocks: each input is parsed as an ordinary block whose own classes
// stand in for the builtin types, then every script initializer is verified (creating the classes binds their
// scopes) and after them every method with a body. A fault must be a script error (a VerifyError, or the
// parser's and the type resolution's errors), never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/vm_core_env.h"
#include "vm/core/builtin_classes.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_info.h"
#include "vm/core/platform_services.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/exec/abc_decoder.h"
#include "vm/exec/exec_entries.h"
#include "vm/exec/library_initializer.h"
#include "vm/gc/gc_root.h"

namespace {

using namespace korvex;

struct World {
  tarro::support::VmWorld vm;
  void* keep[2] = {};
  QZgc::GCRoot root{vm.gc.get(), keep, sizeof keep};
  Toplevel* toplevel = nullptr;

  World() {
    AvmCore* core = vm.core.get();
    toplevel = Toplevel::create(core);
    keep[0] = toplevel;
    // A stand-in Class type, so that inputs parse as ordinary blocks and not as the builtin library; the null
    // and void types of the stand-in pool stay for every input.
    PoolObject* stand = PoolObject::create(core, nullptr, 0);
    keep[1] = stand;
    core->setBuiltinTraits(kBuiltinClass,
                           Traits::create(stand, nullptr, 48, 48, Traits::kNoPosition, kInstanceTraits));
    createSingletonTraits(core, stand, toplevel);
  }
};

// The builtin types an input's classes stood in for are forgotten before the next input.
void forgetInputTypes(AvmCore* core) {
  for (int32_t t = 0; t < AvmCore::kBuiltinTraitsCount; t++)
    if (t != kBuiltinClass && t != kBuiltinNull && t != kBuiltinVoid) core->setBuiltinTraits(t, nullptr);
}

void verifyOne(World& w, MethodInfo* m) {
  if (!m || m->isNative() || !(m->flags() & MethodInfo::kHasBody) || !m->declaringTraits()) return;
  try {
    m->resolveSignature(w.toplevel);
    verifyBytecodeMethod(m, m->getMethodSignature(), w.toplevel, nullptr, nullptr);
  } catch (ScriptThrow&) {
  }
}

void run(World& w, const std::vector<uint8_t>& bytes) {
  AvmCore* core = w.vm.core.get();
  PoolObject* pool = nullptr;
  try {
    ScriptBuffer* buffer = ScriptBuffer::create(core->gc(), bytes.data(), bytes.size());
    LibraryInitializer binder(core, nullptr, nullptr, 0, 0);
    pool = decodeAbc(core, buffer, w.toplevel, nullptr, &binder, 0);
  } catch (ScriptThrow&) {
    return;
  }
  if (!pool) return;
  std::vector<Traits*> types;
  for (uint32_t i = 0; i < pool->classCount(); i++)
    if (Traits* ct = pool->getClassTraits(i); ct && ct->instanceTraits())
      types.push_back(ct->instanceTraits());
  assignBuiltinTypes(core, types.data(), uint32_t(types.size()));
  for (uint32_t i = 0; i < pool->scriptCount(); i++) {
    Traits* global = pool->getScriptTraits(i);
    if (!global || global->declaringScope()) continue;
    global->setDeclaringScope(
        ScopeDescription::create(core->gc(), global, nullptr, nullptr, nullptr, 0, global, nullptr));
  }
  for (uint32_t i = 0; i < pool->scriptCount(); i++) verifyOne(w, pool->getScriptTraits(i)->init());
  for (uint32_t i = 0; i < pool->methodCount(); i++) verifyOne(w, pool->getMethod(i));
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
  // The decoder reads the block in place: keep it in memory of its own. A failing verification prints its
  // trace; that goes nowhere.
  std::vector<uint8_t> bytes(data, data + size);
  setConsoleOutputHook([](const char*) {});
  run(w, bytes);
  setConsoleOutputHook(nullptr);
  forgetInputTypes(w.vm.core.get());
  // Dead pools go at once, so memory stays that of one input.
  w.vm.gc->collect(false);
  return 0;
}
