// What the media natives' platform halves share while they wait for an answer from another thread or the
// run loop: a counted hold on their script object, so that it lives to hear the answer, and the lookup of
// their request in the player's registry by its id.
#pragma once

#include <cstdint>

#include "player/core/player/async_messages.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc.h"
#include "vm/gc/rc_object.h"

namespace coreplayer {

class ObjectPin {
 public:
  explicit ObjectPin(korvex::ScriptObject* object) : object_(object) {}
  ObjectPin(const ObjectPin&) = delete;
  ObjectPin& operator=(const ObjectPin&) = delete;

  // Player thread only.
  void set(bool held) {
    if (held == held_) return;
    held_ = held;
    if (held)
      QZgc::incrementRC(reinterpret_cast<uintptr_t>(object_));
    else
      QZgc::decrementRC(reinterpret_cast<uintptr_t>(object_));
  }
  bool held() const { return held_; }
  // The owner's tracer: a held object is reachable.
  void trace(QZgc::GC* gc) const {
    if (held_) gc->markItem(object_);
  }
  // The object is going (its own destruction ends the hold): nothing is given back.
  void forget() { held_ = false; }

 private:
  korvex::ScriptObject* object_;
  bool held_ = false;
};

// The request registered under the id, cancelled or not; null once the registry deleted it.
inline NetworkASync* requestById(int64_t id) {
  NetworkASync* r = asyncRegistry().findById(id);
  return r ? r : asyncRegistry().findCancelledById(id);
}

}  // namespace coreplayer
