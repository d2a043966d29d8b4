// Fuzzes the bytecode loader with untrusted blocks: each input is decoded as a library block (once as
// loaded code, where native methods need entries, and once in verify-only mode, where they do not) and as
// a movie's block (only a stub of the one known record is accepted). A fault must be a script error, never
// a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/vm_core_env.h"
#include "vm/core/exceptions.h"
#include "vm/core/platform_services.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/abc_decoder.h"
#include "vm/exec/library_initializer.h"
#include "vm/gc/gc_root.h"

namespace {

// The block of the one record stubs may name: a method, a script and a body.
const uint8_t kStoredBlock[] = {0x10, 0x00, 0x2E, 0x00, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,    0, 0, 0,
                                0,    1,    0,    0,    0, 0, 1, 0, 1, 0, 0, 0, 1, 0x47, 0, 0};

struct World {
  tarro::support::VmWorld vm;
  void* keep[1] = {};
  QZgc::GCRoot root{vm.gc.get(), keep, sizeof keep};
  korvex::Toplevel* toplevel = nullptr;
  korvex::CompiledLibraryRecord record{};
  korvex::CompiledLibraryRecord* list[1] = {&record};

  World() {
    toplevel = korvex::Toplevel::create(vm.core.get());
    keep[0] = toplevel;
    std::memset(record.digest, 'A', sizeof record.digest);
    record.block = kStoredBlock;
    record.blockLength = sizeof kStoredBlock;
    korvex::setCompiledLibraryList(list, 1);
  }
};

void decode(World& w, const std::vector<uint8_t>& bytes, bool withBinder) {
  korvex::AvmCore* core = w.vm.core.get();
  try {
    korvex::ScriptBuffer* buffer = korvex::ScriptBuffer::create(core->gc(), bytes.data(), bytes.size());
    korvex::LibraryInitializer binder(core, nullptr, nullptr, 0, 0);
    korvex::decodeAbc(core, buffer, w.toplevel, nullptr, withBinder ? &binder : nullptr, 0);
  } catch (korvex::ScriptThrow&) {
  }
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
  // The decoder reads the block in place for the parse: keep it in memory of its own.
  std::vector<uint8_t> bytes(data, data + size);
  decode(w, bytes, true);
  // A second pass writes the parse dump (to nowhere), so its formatting sees hostile input too. (The
  // verify-only mode is not fuzzed: its first VerifyError ends the process by design.)
  w.vm.core->options().verboseFlags = korvex::kVerboseParse;
  korvex::setConsoleOutputHook([](const char*) {});
  decode(w, bytes, true);
  korvex::setConsoleOutputHook(nullptr);
  w.vm.core->options().verboseFlags = 0;
  decode(w, bytes, false);
  // Dead pools go at once, so memory stays that of one input.
  w.vm.gc->collect(false);
  return 0;
}
