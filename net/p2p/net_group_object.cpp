#include "net/p2p/net_group_object.h"

#include <atomic>

#include "natives/instance_glue.h"

namespace coreplayer {

namespace {

constexpr uint64_t kSerialLimit = (uint64_t{1} << 53) - 1;
std::atomic<uint64_t> serialCounter{0};

}  // namespace

uint64_t NetGroupObject::nextSerial() {
  uint64_t current = serialCounter.load(std::memory_order_relaxed);
  uint64_t next;
  do {
    next = current >= kSerialLimit ? 0 : current + 1;
  } while (!serialCounter.compare_exchange_weak(current, next, std::memory_order_relaxed));
  return next;
}

void NetGroupObject::setSerialCounterForTesting(uint64_t value) {
  serialCounter.store(value, std::memory_order_relaxed);
}

NetGroupObject::NetGroupObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : AVM1BridgeObject(vtable, delegate), serial_(nextSerial()) {}

// The base has no attached-object hook to run; the linked object's count goes with its member.
NetGroupObject::~NetGroupObject() = default;

bool NetGroupObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  AVM1BridgeObject::gcTrace(gc, cursor);
  linked_.trace(gc);
  return false;
}

korvex::ScriptObject* createNetGroupInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<NetGroupObject>(classObject);
}

}  // namespace coreplayer
