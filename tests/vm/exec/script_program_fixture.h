// Scripts run from assembled program text: each program is assembled with tools/abcgen (the source tree's,
// TARRO_SOURCE_ROOT, else three folders above the test's own), loaded as an ordinary block on a core with an
// execution manager but without the builtin classes, and its last script's initialiser run; every bytecode
// method is verified on its first call and interpreted.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/vm/exec/loader_fixture.h"
#include "vm/core/domain.h"
#include "vm/core/domain_env.h"
#include "vm/core/method_env.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/pool_env.h"
#include "vm/gc/gc_root.h"

namespace korvex::testing {

#ifdef TARRO_SOURCE_ROOT
inline const char* const kSourceRoot = TARRO_SOURCE_ROOT;
#else
inline const char* const kSourceRoot = TARRO_TEST_DATA "/../../..";
#endif

// Assembled blocks by program text. Programs are assembled with tools/abcgen (the source tree's, run from
// its root), all of one batch in a single run of the assembler.
inline std::map<std::string, std::vector<uint8_t>>& assembled() {
  static std::map<std::string, std::vector<uint8_t>> blocks;
  return blocks;
}

inline void assembleAll(const std::vector<std::string>& programs) {
  std::vector<std::string> missing;
  for (const std::string& p : programs)
    if (!assembled().count(p)) missing.push_back(p);
  if (missing.empty()) return;
  static int serial = 0;
  std::string base =
      "/tmp/script_program_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + "_";
  // One assembler run per batch of files: the shell's command is one argument of the exec, whose length the
  // system bounds (128 KiB on Linux).
  constexpr size_t kBatch = 1000;
  for (size_t first = 0; first < missing.size(); first += kBatch) {
    std::string files;
    for (size_t i = first; i < missing.size() && i < first + kBatch; i++) {
      std::ofstream(base + std::to_string(i) + ".abcasm") << missing[i];
      files += " " + base + std::to_string(i) + ".abcasm";
    }
    std::string command = std::string("cd ") + kSourceRoot +
                          " && python3 -c 'import sys\nfrom tools.abcgen.asm import assemble_file\n"
                          "for p in sys.argv[1:]: open(p[:-3], \"wb\").write(assemble_file(p).data)'" +
                          files + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string messages;
    char chunk[256];
    while (pipe && fgets(chunk, sizeof chunk, pipe)) messages += chunk;
    int status = pipe ? pclose(pipe) : -1;
    if (status != 0) ADD_FAILURE() << "assembler failed (" << status << "): " << messages;
  }
  for (size_t i = 0; i < missing.size(); i++) {
    std::string name = base + std::to_string(i);
    std::ifstream in(name + ".abc", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!bytes.empty()) assembled()[missing[i]] = bytes;
    std::remove((name + ".abcasm").c_str());
    std::remove((name + ".abc").c_str());
  }
}

// A toplevel whose content carries chosen compatibility bits.
class VersionedToplevel : public Toplevel {
 public:
  static VersionedToplevel* create(AvmCore* core) {
    void* mem = core->gc()->alloc(sizeof(VersionedToplevel), QZgc::kZero | QZgc::kContainsPointers |
                                                                 QZgc::kFinalize | QZgc::kExactlyTraced);
    return new (mem) VersionedToplevel(core);
  }
  uint32_t compatibilityBits() override { return bits; }
  uint32_t bits = Toplevel::compatibilityBits();

 private:
  explicit VersionedToplevel(AvmCore* core) : Toplevel(core) {}
};

class ScriptProgramTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    core.reset();
    core = makeCore();
    // Methods are verified on their first call and then interpreted, as everywhere. (The guarded lists of
    // the manager need the process's cookies first.)
    initRandomCookies();
    core->createExecutionManager();
    gc->testKnobs().stressInterval = 0;
    root = std::make_unique<QZgc::GCRoot>(gc.get(), keep, sizeof keep);
    toplevel = VersionedToplevel::create(core.get());
    keep[0] = toplevel;
    // A stand-in Class type: blocks parse as ordinary blocks, not as the builtin library.
    PoolObject* stand = PoolObject::create(core.get(), nullptr, 0);
    keep[1] = stand;
    core->setBuiltinTraits(kBuiltinClass,
                           Traits::create(stand, nullptr, 48, 48, Traits::kNoPosition, kInstanceTraits));
  }
  void TearDown() override {
    root.reset();
    CoreTest::TearDown();
  }
  virtual std::unique_ptr<TestCore> makeCore() { return std::make_unique<TestCore>(gc.get(), 0); }

  void* keep[32] = {};
  std::unique_ptr<QZgc::GCRoot> root;
  VersionedToplevel* toplevel = nullptr;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> blocks;
  // Called with the pool before the script runs (to flag methods).
  std::function<void(PoolObject*)> beforeRun;

  // Loads the program and runs its last script's initialiser with a fresh global object; every bytecode
  // method of the block is verified on its first call and interpreted.
  Atom run(const std::string& program) {
    assembleAll({program});
    auto found = assembled().find(program);
    if (found == assembled().end()) return kUndefinedAtom;
    const std::vector<uint8_t>& block = found->second;
    Domain* domain = Domain::create(core.get(), nullptr);
    keep[24] = domain;
    DomainDefinitions definitions(domain);
    blocks.push_back(std::make_unique<std::vector<uint8_t>>(block));
    ScriptBuffer* buffer = ScriptBuffer::create(gc.get(), blocks.back()->data(), blocks.back()->size());
    LibraryInitializer plain(core.get(), nullptr, nullptr, 0, 0);
    PoolObject* pool = decodeAbc(core.get(), buffer, toplevel, &definitions, &plain, 0);
    keep[25] = pool;
    if (beforeRun) beforeRun(pool);
    DomainEnv* domainEnv = DomainEnv::create(core.get(), domain, nullptr);
    domainEnv->setToplevel(toplevel);
    keep[26] = domainEnv;
    PoolEnv* poolEnv = PoolEnv::create(pool, nullptr, domainEnv);
    keep[27] = poolEnv;
    Traits* script = pool->getScriptTraits(pool->scriptCount() - 1);
    ScopeDescription* description =
        ScopeDescription::create(gc.get(), script, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    // The script's own methods (its method traits) are verified within the script's scope.
    script->setDeclaringScope(description);
    script->resolve(toplevel);
    VTable* vtable = VTable::create(script, nullptr, toplevel);
    keep[28] = vtable;
    ScopeChain* scope = ScopeChain::createForScript(gc.get(), description, vtable, poolEnv);
    vtable->resolveSignatures(scope);
    ScriptObject* global = ScriptObject::create(vtable, nullptr);
    keep[29] = global;
    MethodEnv* env = vtable->init();
    Atom argv[1] = {global->toAtom()};
    return env->coerceEnter(0, argv);
  }
};

}  // namespace korvex::testing
