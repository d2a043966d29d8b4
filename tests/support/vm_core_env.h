// A VM core with no host behind it, and the page heap and entered collector it needs, for the tests, fuzz
// targets and benchmarks of the VM core and the VM string. Header-only.
#pragma once

#include <memory>

#include "vm/core/avm_core.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/page_heap.h"

namespace tarro::support {

// The host's operations answer nothing: API version 0, interrupts and stack overflows ignored.
class HostlessCore : public korvex::AvmCore {
 public:
  using AvmCore::AvmCore;
  int32_t defaultApiVersion() override { return 0; }
  void interrupt() override {}
  void stackOverflow() override {}
};

// Creates the process's page heap, one collector entered on this thread, and a hostless core over it.
// Members are torn down core first; the page heap itself is left to the owner.
struct VmWorld {
  explicit VmWorld(const QZgc::HeapConfig& heapConfig = QZgc::HeapConfig(),
                   const QZgc::CollectorConfig& collectorConfig = QZgc::CollectorConfig()) {
    QZgc::initEntryLock();
    QZgc::GCHeap::create(heapConfig);
    gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), collectorConfig);
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
    core = std::make_unique<HostlessCore>(gc.get(), 0);
  }

  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
  std::unique_ptr<HostlessCore> core;
};

}  // namespace tarro::support
