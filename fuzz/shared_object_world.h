// The world of the shared-object fuzz targets: the builtin library (for the values bodies and messages
// carry), a shared-object list over no directory, and the script side of one newer-world object (its
// data object in a root slot, counted as the script object's member would count it). Made once per
// process and never torn down.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/files/file_manager.h"
#include "scripts/core/builtin_library.h"
#include "storage/sharedobject/shared_object_core.h"
#include "storage/sharedobject/shared_object_list.h"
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
#include "vm/lib/vm_string.h"

namespace tarro::fuzzing {

class SharedObjectFuzzCore : public korvex::AvmCore {
 public:
  using AvmCore::AvmCore;
  int32_t defaultApiVersion() override { return korvex::kBuiltinApiVersion; }
  void interrupt() override { throwErrorOfClass(korvex::kErrorClass, 1502); }
  void stackOverflow() override { throwErrorOfClass(korvex::kErrorClass, korvex::kStackOverflowError); }
};

struct SharedObjectFuzzWorld : coreplayer::storage::SharedObjectOwner {
  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
  std::unique_ptr<SharedObjectFuzzCore> core;
  void* keep[4] = {};
  std::unique_ptr<QZgc::GCRoot> root;
  korvex::Toplevel* top = nullptr;
  host::CTFileManager files{""};
  coreplayer::storage::SharedObjectList list{files};
  uint32_t encoding = 0;
  std::map<std::string, uint8_t> pending;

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
  }

  korvex::Toplevel* toplevel() override { return top; }
  korvex::ScriptObject* data() override { return static_cast<korvex::ScriptObject*>(keep[1]); }
  void resetData() override {
    korvex::ClassClosure* cls = top->objectClass();
    korvex::Atom argv[1] = {cls->toAtom()};
    auto* o = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(cls->construct(0, argv)));
    // Counted, as the script object's member would: the root slot does not keep it from the reaping.
    o->incrementRef();
    if (keep[1]) static_cast<korvex::ScriptObject*>(keep[1])->decrementRef();
    keep[1] = o;
  }
  uint32_t objectEncoding() override { return encoding; }
  const uint8_t* image() override { return nullptr; }
  int32_t imageLength() override { return 0; }
  void setImage(const uint8_t*, int32_t) override {}
  uint8_t pendingState(korvex::String* name) override {
    auto it = pending.find(utf8(name));
    return it == pending.end() ? 0 : it->second;
  }
  void setPendingState(korvex::String* name, uint8_t state) override {
    if (state) {
      pending[utf8(name)] = state;
    } else {
      pending.erase(utf8(name));
    }
  }
  std::vector<std::pair<std::string, uint8_t>> pendingStates() override {
    return {pending.begin(), pending.end()};
  }
  static std::string utf8(korvex::String* s) {
    korvex::StringUtf8Buffer b(s);
    return std::string(b.c_str(), size_t(b.length()));
  }
};

}  // namespace tarro::fuzzing
