// The builtin library's bootstrap and the loading of bytecode blocks into script environments. The core's
// set-up parses the builtin library into the builtin domain (AvmCore::setupBuiltins); its first toplevel
// wires Object and Class by hand, gives every script of the library its environment and runs the entry
// script (AvmCore::initToplevel). Any other block becomes a pool and script environments through
// prepareScriptBlock; compiled-library records and their dependents load once per core.
#pragma once

#include <cstdint>

#include "vm/core/compatibility_flags.h"
#include "vm/core/native_tables.h"
#include "vm/exec/compiled_library_record.h"

namespace korvex {

class AvmCore;
class CodeContext;
class DomainEnv;
class LibraryInitializer;
class MethodEnv;
class PoolEnv;
class PoolObject;
class ScriptBuffer;
class Toplevel;
class Traits;

// The builtin library as its generated code gives it (scripts/core): record, tables, counts and the
// package names that are entered into the core.
struct BuiltinLibrary {
  CompiledLibraryRecord* record;
  const NativeMethodEntry* methods;
  const ClassManifestEntry* classes;
  uint32_t methodCount;
  uint32_t classCount;
  const char* const* packageNames;
};

// Makes the code context of a domain environment's scripts: the host's (the player's per movie).
class CodeContextFactory {
 public:
  virtual ~CodeContextFactory() = default;
  virtual CodeContext* createCodeContext(DomainEnv* domainEnv, const CompatibilityFlags& compatibility) = 0;
};

constexpr int32_t kBuiltinClassTableSize = 57;
constexpr int32_t kErrorClassNumber = 17;
constexpr int32_t kBuiltinApiVersion = 78;

// The domain environment of the builtin library's scripts under the toplevel that initToplevel made.
DomainEnv* builtinDomainEnv(Toplevel* toplevel);

// Decodes a block into the domain environment's domain (a binder of its own when init is null).
PoolObject* loadPool(AvmCore* core, ScriptBuffer* block, Toplevel* toplevel, DomainEnv* domainEnv,
                     LibraryInitializer* init, int32_t apiVersion, uint32_t options);
// Loads a block and prepares its scripts; answers the entry script's environment. A block without scripts
// is VerifyError 1047, raised before any environment exists.
MethodEnv* prepareScriptBlock(AvmCore* core, ScriptBuffer* block, Toplevel* toplevel, DomainEnv* domainEnv,
                              CodeContext* codeContext, int32_t apiVersion, LibraryInitializer* init);
// The script environments of every script of the pool environment, the entry script's first; they are
// entered in the domain environment and the execution manager is told. Answers the entry script's.
MethodEnv* prepareScripts(AvmCore* core, Toplevel* toplevel, PoolEnv* poolEnv);
// One script's environment (its global object is made on first use).
MethodEnv* initScript(AvmCore* core, Toplevel* toplevel, PoolEnv* poolEnv, Traits* scriptTraits);
// Loads a compiled-library record's block with its scripts unless this core holds a pool for it already,
// then its dependent records the same way (each once, also when two records share it).
void loadCompiledRecord(CompiledLibraryRecord* record, AvmCore* core, Toplevel* toplevel,
                        DomainEnv* domainEnv, CodeContext* codeContext, int32_t apiVersion);

}  // namespace korvex
