// The native half of the script class NetGroup: the network script object of the legacy bridge's family
// (AVM1BridgeObject) with the linked object that the NetGroup natives set (while it is set, events whose
// target is the group carry that object as their target instead) and a serial number from a process-wide
// counter, distinct from those of the groups made before it until the counter wraps.
#pragma once

#include <cstdint>

#include "net/rtmp/bridge/avm1_bridge.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class NetGroupObject : public AVM1BridgeObject {
 public:
  NetGroupObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~NetGroupObject() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  korvex::ScriptObject* linkedObject() const { return linked_; }
  void setLinkedObject(korvex::ScriptObject* object) { linked_ = object; }
  uint64_t serial() const { return serial_; }

  // The serial of the next group: the counter plus one, or 0 once the counter has reached 2^53 - 1.
  static uint64_t nextSerial();
  static void setSerialCounterForTesting(uint64_t value);

 private:
  QZgc::RCMember<korvex::ScriptObject> linked_;  // counted; null until the natives set it
  uint64_t serial_;
};

// A weak instance procedure, so that an executable without this library still links and its NetGroup
// instances are plain event dispatchers.
[[gnu::weak]] korvex::ScriptObject* createNetGroupInstance(korvex::ScriptObject* classObject);

}  // namespace coreplayer
