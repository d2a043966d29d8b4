// Treats arbitrary bytes as a local-connection segment written by another process: the first byte picks
// where they land (the message header and slot, or the name table), and every operation of the protocol
// then runs over it. Checks that nothing reads or writes outside the segment and that pointers handed out
// stay inside it. Then a player's local-connection manager, with a listener whose name the bytes choose and
// a queued message, runs its idle work over the same memory; a pending message's header is read and judged
// as a receiver would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/localconnection/local_connection_header.h"
#include "net/localconnection/local_connection_manager.h"
#include "player/core/net/local_connection_segment.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/page_heap.h"

namespace {

class Platform : public coreplayer::LocalConnectionPlatform {
 public:
  bool lock() override { return true; }
  void unlock() override {}
  int32_t clock() override { return now; }
  int32_t timeout() override { return 300; }
  int32_t now = 1000;
};

void check(bool ok) {
  if (!ok) std::abort();
}

// One first-engine object that stays alive, and the messages handed to it.
class Objects : public coreplayer::LegacyObjectServices {
 public:
  explicit Objects(QZgc::GC* gc)
      : handle_(static_cast<coreplayer::ScriptObjectHandle*>(gc->alloc(16, QZgc::kZero))) {}
  coreplayer::SecurityContext* effectiveSecurityContext(coreplayer::ScriptObject*) override {
    return nullptr;
  }
  coreplayer::SecurityContext* recordedSecurityContext(coreplayer::ScriptObject*) override { return nullptr; }
  int32_t sandboxType(coreplayer::SecurityContext*) override { return 0; }
  coreplayer::ScriptObjectHandle* handleOf(coreplayer::ScriptObject*) override { return handle_; }
  coreplayer::ScriptObject* resolve(coreplayer::ScriptObjectHandle*, int32_t) override { return owner(); }
  void deliverMessage(coreplayer::ScriptObject*, const uint8_t* body, uint32_t length,
                      coreplayer::LocalConnectionDelivery*) override {
    check(length <= coreplayer::LocalConnectionSegment::kMessageCapacity);
    // Every byte handed over is read, so a copy that ran past the slot would show.
    uint32_t sum = 0;
    for (uint32_t k = 0; k < length; k++) sum += body[k];
    delivered += sum != 0xFFFFFFFFu;
  }
  coreplayer::ScriptObject* owner() { return reinterpret_cast<coreplayer::ScriptObject*>(&ownerWord_); }
  int delivered = 0;

 private:
  coreplayer::ScriptObjectHandle* handle_;
  int ownerWord_ = 0;
};

struct Sender : coreplayer::LocalConnectionSender {
  int32_t sandboxType() override { return 0; }
  int32_t movieVersion() override { return 10; }
  void reportStatus(bool) override {}
};

struct World {
  World() {
    QZgc::initEntryLock();
    QZgc::GCHeap::create(QZgc::HeapConfig());
    gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), QZgc::CollectorConfig());
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
  }
  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using coreplayer::LocalConnectionSegment;
  if (size < 1) return 0;
  std::vector<uint8_t> memory(LocalConnectionSegment::kSegmentSize, 0);
  size_t at = (data[0] & 1) ? LocalConnectionSegment::kTableOffset : 0;
  size_t n = std::min(size - 1, memory.size() - at);
  std::memcpy(memory.data() + at, data + 1, n);
  if (data[0] & 2)
    std::memset(memory.data() + at + n, 'A', memory.size() - at - n);  // no NUL after the bytes
  Platform platform;
  LocalConnectionSegment segment(&platform);
  segment.attach(memory.data(), false);
  const uint8_t* begin = memory.data();
  const uint8_t* end = begin + memory.size();

  segment.isReady();
  int32_t count = 0;
  const char** names =
      segment.listNames(&count, (data[0] & 4) ? "a" : nullptr, (data[0] & 8) ? "b" : nullptr);
  for (int32_t i = 0; i < count; i++) {
    auto* p = reinterpret_cast<const uint8_t*>(names[i]);
    check(p >= begin && p < end);
  }
  QZgc::systemFree(names);
  char target[1024] = {};
  if (segment.readTargetName(target, sizeof target)) check(std::strlen(target) < sizeof target);
  const uint8_t* message = nullptr;
  uint32_t length = 0;
  if (segment.peekMessage(&message, &length)) {
    check(message >= begin && message + length <= end);
    // The pending message's header as a receiver reads it, and the decision over what it says.
    coreplayer::LocalConnectionHeader header;
    if (coreplayer::readLocalConnectionHeader(message, length, &header)) {
      check(header.argumentsAt >= 0 && uint32_t(header.argumentsAt) <= length);
      coreplayer::LocalConnectionReceiverContext receiver;
      receiver.present = data[0] & 0x10;
      receiver.exactDomains = data[0] & 0x20;
      receiver.url = "https://www.a.example/m.swf";
      coreplayer::LocalConnectionDelivery report;
      const coreplayer::LocalConnectionDomainChoice choice = coreplayer::chooseDomainMethod(receiver, header);
      coreplayer::allowsSender(receiver, header, choice, std::nullopt, &report);
      coreplayer::allowsSender(receiver, header, choice, (data[0] & 0x40) != 0, &report);
    }
  }
  for (int32_t kind = 0; kind < 6; kind++) {
    segment.registrationVersion("a", kind);
    segment.findRegistration(target, kind);
  }
  segment.addName("new:name", 1, 2, '3');
  segment.removeName("a", 3);
  const uint8_t msg[] = {2, 0, 1, 'a', 'x'};
  segment.sendMessage(msg, sizeof msg, 10, 3, 1);
  platform.now += 100000;
  segment.expireMessage();
  // A manager over the bytes as they were: a listener named by byte 1 ("a" or a name of the table), a message
  // queued for it, and two idle steps.
  static World* world = new World;
  std::memcpy(memory.data() + at, data + 1, n);
  {
    Objects objects(world->gc.get());
    coreplayer::LocalConnectionManager manager(world->gc.get(), &platform, &segment, nullptr);
    void* record = world->gc->alloc(sizeof(coreplayer::LegacyLocalConnectionReceiver),
                                    QZgc::kZero | QZgc::kContainsPointers);
    const char* name = (size > 1 && (data[1] & 1)) ? "a" : target;
    manager.connect(new (record) coreplayer::LegacyLocalConnectionReceiver(&objects, objects.owner(),
                                                                           coreplayer::VexilString(name)));
    const uint8_t to[] = {2, 0, 1, 'a', 'y'};
    manager.queueMessage(std::make_unique<Sender>(), 3, to, sizeof to);
    manager.idle();
    platform.now += 1000;
    manager.idle();
    manager.closeAll();
  }
  // After the table is well formed again, a new registration must be found.
  segment.attach(memory.data(), true);
  check(segment.addName("a", 1, 1, '3') && segment.registrationVersion("a", 3) == 3);
  return 0;
}
