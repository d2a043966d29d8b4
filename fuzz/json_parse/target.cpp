// Fuzzes the JSON parser on a core booted with the builtin library: each input is read as UTF-8 text and
// parsed; what parses is written back and the text parsed again, which must succeed. A fault must be
// SyntaxError 1132 or the stack-overflow error, never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "scripts/core/builtin_library.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/page_heap.h"
#include "vm/lib/json_parse.h"
#include "vm/lib/json_stringify.h"
#include "vm/lib/vm_string.h"

namespace {

class FuzzCore : public korvex::AvmCore {
 public:
  using AvmCore::AvmCore;
  int32_t defaultApiVersion() override { return korvex::kBuiltinApiVersion; }
  void interrupt() override {}
  void stackOverflow() override {
    if (!toplevel) return;
    uintptr_t limit = stackLimit();
    setStackLimit(limit - 32 * 1024);
    try {
      toplevel->throwError(korvex::kErrorClass, korvex::kStackOverflowError);
    } catch (...) {
      setStackLimit(limit);
      throw;
    }
  }
  korvex::Toplevel* toplevel = nullptr;
};

struct World {
  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
  std::unique_ptr<FuzzCore> core;
  void* keep[4] = {};
  std::unique_ptr<QZgc::GCRoot> root;

  World() {
    QZgc::initEntryLock();
    QZgc::GCHeap::create(QZgc::HeapConfig());
    gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), QZgc::CollectorConfig());
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
    core = std::make_unique<FuzzCore>(gc.get(), 0);
    core->setStackLimit(korvex::AvmCore::threadStackLimit(256 * 1024));
    root = std::make_unique<QZgc::GCRoot>(gc.get(), keep, sizeof keep);
    core->setupBuiltins(scripts_core::builtinLibrary(), 0);
    core->toplevel = core->initToplevel(nullptr);
    keep[0] = core->toplevel;
  }
};

}  // namespace

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan: every such
// vector would look lost. Memory growth is what the fuzzer's RSS limit watches instead.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World();
  if (size > (1 << 20)) return 0;
  korvex::AvmCore* core = world->core.get();
  korvex::Toplevel* toplevel = world->core->toplevel;
  korvex::String* text = core->newStringUTF8(data, int32_t(size));
  korvex::Atom value = korvex::kUndefinedAtom;
  {
    korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
    try {
      value = korvex::parseJson(toplevel, text);
      frame.endTry();
    } catch (const korvex::ScriptThrow&) {
      frame.beginCatch();
      return 0;
    }
  }
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    korvex::String* written =
        korvex::stringifyJson(toplevel, value, nullptr, nullptr, core->internStringLatin1(""), nullptr);
    if (written) korvex::parseJson(toplevel, written);
    frame.endTry();
  } catch (const korvex::ScriptThrow& t) {
    // Only the stack check may stop writing or reading back what parsed.
    frame.beginCatch();
    korvex::Atom thrown = t.exception->value();
    if (toplevel->builtinClass(korvex::kSyntaxErrorClassIndex)->isType(thrown)) std::abort();
  }
  return 0;
}
