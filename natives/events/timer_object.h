// The native half of Timer (and of SetIntervalTimer, which shares it): the security context of the code that
// made it, the closure that each firing calls (the script half's tick) and, while the timer runs, its record
// in the player's interval timers. The script half keeps the delay and the counts.
#pragma once

#include "natives/events/event_dispatcher_object.h"
#include "vm/gc/gc_member.h"

namespace korvex {
class FunctionObject;
}

namespace coreplayer {

class TimerRecord;

class TimerObject : public EventDispatcherObject {
 public:
  TimerObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
  ~TimerObject() override;

  // Records the context of the constructing code (the instance procedure checks that there is one).
  void setSecurityContext(QZgc::GCObject* context) { securityContext_ = context; }
  QZgc::GCObject* securityContext() const { return securityContext_.get(); }

  // Registers a repeating record of `delay` milliseconds that calls `closure` on each firing; nothing while
  // a record exists. The running code's movie owns the record (SecurityError 2000 outside script).
  void start(double delay, korvex::FunctionObject* closure);
  // Marks the record stopped (the interval timers destroy it at their next purge) and forgets it.
  void stop();
  bool running() const { return record_ != nullptr; }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  friend class TimerRecord;

  QZgc::GCMember<QZgc::GCObject> securityContext_;
  TimerRecord* record_ = nullptr;
  QZgc::RCMember<korvex::ScriptObject> closure_;
};

}  // namespace coreplayer
