// A core that has booted the builtin script library, for fuzz targets and benchmarks that need the real
// library classes (Array, RegExp, ...) without a test framework. Header-only; lives as long as its owner.
#pragma once

#include <memory>

#include "scripts/core/builtin_library.h"
#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/exec/builtin_bootstrap.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/page_heap.h"

namespace tarro::support {

// Runs at the library's API version, so the library's names are visible; interrupts and stack overflows
// are ignored.
class LibraryCore : public korvex::AvmCore {
 public:
  using AvmCore::AvmCore;
  int32_t defaultApiVersion() override { return korvex::kBuiltinApiVersion; }
  void interrupt() override {}
  void stackOverflow() override {}
};

// The page heap, one entered collector, a library core with its toplevel, and eight root slots (keep[0] is
// the toplevel) for what the owner keeps across allocations.
struct LibraryWorld {
  explicit LibraryWorld(size_t stackReserve = 64 * 1024) {
    QZgc::initEntryLock();
    QZgc::GCHeap::create(QZgc::HeapConfig());
    gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), QZgc::CollectorConfig());
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
    core = std::make_unique<LibraryCore>(gc.get(), 0);
    core->setStackLimit(korvex::AvmCore::threadStackLimit(stackReserve));
    root = std::make_unique<QZgc::GCRoot>(gc.get(), keep, sizeof keep);
    core->setupBuiltins(scripts_core::builtinLibrary(), 0);
    toplevel = core->initToplevel(nullptr);
    keep[0] = toplevel;
  }

  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
  std::unique_ptr<LibraryCore> core;
  std::unique_ptr<QZgc::GCRoot> root;
  korvex::Toplevel* toplevel = nullptr;
  void* keep[16] = {};
};

}  // namespace tarro::support
