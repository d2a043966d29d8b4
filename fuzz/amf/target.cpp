// Fuzzes the AMF3 and AMF0 object decoders: each input is the bytes of a byte array that both decode in
// turn, on a core that booted the builtin library (so arrays, dictionaries, byte arrays and aliased
// objects are real). Decoding must end in a value or a script error (EOFError, RangeError, ArgumentError,
// the stack-overflow error), never a crash, a hang or unbounded memory; the value read is then written in
// AMF3 again, which may only fail with a script error.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "scripts/core/builtin_library.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/platform_services.h"
#include "vm/core/random_pool.h"
#include "vm/core/toplevel.h"
#include "vm/exec/builtin_bootstrap.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/page_heap.h"
#include "vm/lib/amf0_codec.h"
#include "vm/lib/amf_codec.h"
#include "vm/lib/bytearray_object.h"

namespace {

// The builtin library's ByteArray class.
constexpr int32_t kByteArrayClass = 54;

class FuzzCore : public korvex::AvmCore {
 public:
  using AvmCore::AvmCore;
  int32_t defaultApiVersion() override { return korvex::kBuiltinApiVersion; }
  void interrupt() override { throwErrorOfClass(korvex::kErrorClass, 1502); }
  void stackOverflow() override { throwErrorOfClass(korvex::kErrorClass, korvex::kStackOverflowError); }
};

struct World {
  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
  std::unique_ptr<FuzzCore> core;
  void* keep[4] = {};
  std::unique_ptr<QZgc::GCRoot> root;
  korvex::Toplevel* toplevel = nullptr;

  World() {
    korvex::initRandomCookies();
    // Member sets that fail are reported on the console: nowhere here.
    korvex::setConsoleOutputHook([](const char*) {});
    QZgc::initEntryLock();
    QZgc::GCHeap::create(QZgc::HeapConfig());
    gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), QZgc::CollectorConfig());
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
    core = std::make_unique<FuzzCore>(gc.get(), 0);
    core->setStackLimit(korvex::AvmCore::threadStackLimit(256 * 1024));
    root = std::make_unique<QZgc::GCRoot>(gc.get(), keep, sizeof keep);
    core->setupBuiltins(scripts_core::builtinLibrary(), 0);
    toplevel = core->initToplevel(nullptr);
    keep[0] = toplevel;
  }
};

}  // namespace

extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World& w = *new World;
  if (size > 1 << 16) return 0;
  for (bool amf0 : {false, true}) {
    korvex::ExceptionFrame frame(w.core.get(), korvex::ExceptionFrame::kHandle);
    try {
      korvex::ClassClosure* cls = w.toplevel->builtinClass(kByteArrayClass);
      korvex::Atom argv[1] = {cls->toAtom()};
      auto* bytes = reinterpret_cast<korvex::ByteArrayObject*>(korvex::atomPointer(cls->construct(0, argv)));
      w.keep[1] = bytes;
      if (size) bytes->array().write(data, uint32_t(size));
      bytes->array().setPosition(0);
      korvex::Atom value = amf0 ? korvex::amf0ReadValue(w.toplevel, &bytes->array())
                                : korvex::amfReadValue(w.toplevel, &bytes->array());
      // What was read is written again (AMF3), into the same byte array after the input.
      w.keep[2] = korvex::isObject(value) ? reinterpret_cast<void*>(korvex::atomPointer(value)) : nullptr;
      korvex::amfWriteValue(w.toplevel, &bytes->array(), value);
      frame.endTry();
    } catch (const korvex::ScriptThrow&) {
      frame.beginCatch();
    }
  }
  w.keep[1] = nullptr;
  w.keep[2] = nullptr;
  w.core->clearInterrupt();
  w.gc->collect(false);
  return 0;
}
