// Fuzzes the shared-object file parse: each input is a whole file, parsed into the newer world's record of
// an object named "levelData" (so both AMF0 and AMF3 bodies are reached) and searched for its tag 3. The
// parse must refuse the image, apply a prefix of its properties, or stop at a script error of the codecs,
// never crash, hang or allocate without bound.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/host/files/file_manager.h"
#include "scripts/core/builtin_library.h"
#include "storage/sharedobject/shared_object_core.h"
#include "storage/sharedobject/shared_object_file.h"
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

namespace {

class FuzzCore : public korvex::AvmCore {
 public:
  using AvmCore::AvmCore;
  int32_t defaultApiVersion() override { return korvex::kBuiltinApiVersion; }
  void interrupt() override { throwErrorOfClass(korvex::kErrorClass, 1502); }
  void stackOverflow() override { throwErrorOfClass(korvex::kErrorClass, korvex::kStackOverflowError); }
};

struct World : coreplayer::storage::SharedObjectOwner {
  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
  std::unique_ptr<FuzzCore> core;
  void* keep[4] = {};
  std::unique_ptr<QZgc::GCRoot> root;
  korvex::Toplevel* top = nullptr;
  host::CTFileManager files{""};
  coreplayer::storage::SharedObjectList list{files};

  World() {
    korvex::initRandomCookies();
    korvex::setConsoleOutputHook([](const char*) {});
    QZgc::initEntryLock();
    QZgc::GCHeap::create(QZgc::HeapConfig());
    gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), QZgc::CollectorConfig());
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
    core = std::make_unique<FuzzCore>(gc.get(), 0);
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
  uint32_t objectEncoding() override { return 0; }
  const uint8_t* image() override { return nullptr; }
  int32_t imageLength() override { return 0; }
  void setImage(const uint8_t*, int32_t) override {}
  uint8_t pendingState(korvex::String*) override { return 0; }
  void setPendingState(korvex::String*, uint8_t) override {}
};

}  // namespace

extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World& w = *new World;
  if (size > 1 << 16) return 0;
  korvex::ExceptionFrame frame(w.core.get(), korvex::ExceptionFrame::kHandle);
  try {
    w.resetData();
    coreplayer::storage::SharedObjectCoreAS3 record(w.list, w);
    record.name = "levelData";
    // Local first, then remote, so the state bytes reach the pending table too.
    for (uint16_t flags : {uint16_t(5), uint16_t(2)}) {
      record.flags = flags;
      coreplayer::storage::parseSharedObjectImage(record, data, int32_t(size));
    }
    std::string key;
    coreplayer::storage::readSharedObjectStorageKey(data, int32_t(size), &key);
    frame.endTry();
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
  }
  w.core->clearInterrupt();
  w.gc->collect(false);
  return 0;
}
