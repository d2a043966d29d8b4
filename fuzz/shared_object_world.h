// The world of the shared-object fuzz targets: the builtin library (for the values bodies and messages
// carry), a shared-object list over no directory, and the script side of one newer-world object (the
// tests' owner, its data object in a root slot). Made once per process and never torn down.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/host/files/file_manager.h"
#include "scripts/core/builtin_library.h"
#include "storage/sharedobject/shared_object_core.h"
#include "storage/sharedobject/shared_object_list.h"
#include "tests/storage/test_owner.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/platform_services.h"
#include "vm/core/random_pool.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/builtin_bootstrap.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/page_heap.h"

namespace tarro::fuzzing {

class SharedObjectFuzzCore : public korvex::AvmCore {
 public:
  using AvmCore::AvmCore;
  int32_t defaultApiVersion() override { return korvex::kBuiltinApiVersion; }
  void interrupt() override { throwErrorOfClass(korvex::kErrorClass, 1502); }
  void stackOverflow() override { throwErrorOfClass(korvex::kErrorClass, korvex::kStackOverflowError); }
};

struct SharedObjectFuzzWorld {
  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
  std::unique_ptr<SharedObjectFuzzCore> core;
  void* keep[4] = {};
  std::unique_ptr<QZgc::GCRoot> root;
  korvex::Toplevel* top = nullptr;
  host::CTFileManager files{""};
  coreplayer::storage::SharedObjectList list{files};
  // The object's script side: its data object in keep[1].
  std::unique_ptr<coreplayer::storage::testing::TestOwner> owner;

  SharedObjectFuzzWorld() {
    korvex::initRandomCookies();
    korvex::setConsoleOutputHook([](const char*) {});
    QZgc::initEntryLock();
    QZgc::GCHeap::create(QZgc::HeapConfig());
    gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), QZgc::CollectorConfig());
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
    core = std::make_unique<SharedObjectFuzzCore>(gc.get(), 0);
    core->setStackLimit(korvex::AvmCore::threadStackLimit(256 * 1024));
    root = std::make_unique<QZgc::GCRoot>(gc.get(), keep, sizeof keep);
    core->setupBuiltins(scripts_core::builtinLibrary(), 0);
    top = core->initToplevel(nullptr);
    keep[0] = top;
    owner = std::make_unique<coreplayer::storage::testing::TestOwner>(top, &keep[1], 0);
  }
  // A fresh data object and empty tables for the next input.
  void reset(uint32_t encoding) {
    owner->resetData();
    owner->encoding = encoding;
    owner->pending.clear();
    owner->syncs.clear();
    owner->statuses.clear();
    owner->handlers.clear();
  }
};

}  // namespace tarro::fuzzing
