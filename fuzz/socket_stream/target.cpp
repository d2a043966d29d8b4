// Fuzzes a socket's receive path: the input is a sequence of steps, each a chunk the connection received
// (a length byte and up to 255 bytes) followed by a read (a selector byte, and for the counted reads a count
// byte): every typed read of the socket, readObject included, in either byte order. A read must answer or end
// in a script error (EOFError when too few bytes are queued, a decoder's error), never a crash, a hang or
// unbounded memory.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "natives/net/socket_object.h"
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
#include "vm/lib/bytearray_object.h"

namespace {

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

// One typed read of the stream, chosen by `selector`.
void readOne(World& w, coreplayer::SocketStream& stream, uint8_t selector, uint8_t count) {
  switch (selector % 12) {
    case 0:
      stream.readBoolean();
      break;
    case 1:
      stream.readUnsignedByte();
      break;
    case 2:
      stream.readUnsignedShort();
      break;
    case 3:
      stream.readUnsignedInt();
      break;
    case 4:
      stream.readFloat();
      break;
    case 5:
      stream.readDouble();
      break;
    case 6:
      stream.readUTF();
      break;
    case 7:
      stream.readUTFBytes(count);
      break;
    case 8:
      stream.readMultiByte(count, w.core->internStringLatin1("utf-8"));
      break;
    case 9: {
      korvex::ClassClosure* cls = w.toplevel->builtinClass(kByteArrayClass);
      korvex::Atom argv[1] = {cls->toAtom()};
      auto* bytes = reinterpret_cast<korvex::ByteArrayObject*>(korvex::atomPointer(cls->construct(0, argv)));
      w.keep[1] = bytes;
      stream.readBytes(bytes->array(), count, count & 0x0F);
      break;
    }
    case 10: {
      const korvex::Atom value = stream.readObject();
      w.keep[2] = korvex::isObject(value) ? reinterpret_cast<void*>(korvex::atomPointer(value)) : nullptr;
      break;
    }
    default:
      stream.setEndian(stream.endian() ^ 1u);
      stream.setObjectEncoding(count & 1 ? 0 : 3);
      break;
  }
}

}  // namespace

extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World& w = *new World;
  if (size > 1 << 16) return 0;
  w.toplevel->streams()->setAmf0Enabled(true);
  coreplayer::SocketStream stream(nullptr, nullptr, w.toplevel->streams());
  size_t at = 0;
  while (at < size) {
    const size_t length = data[at++];
    const size_t take = length < size - at ? length : size - at;
    stream.dataArrived(false, data + at, take);
    at += take;
    if (at >= size) break;
    const uint8_t selector = data[at++];
    const uint8_t count = at < size ? data[at++] : 0;
    korvex::ExceptionFrame frame(w.core.get(), korvex::ExceptionFrame::kHandle);
    try {
      readOne(w, stream, selector, count);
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
