// WindowObject: the native half of NativeWindow, the script object of an operating-system window. On this
// platform the one window is the application's: `_init` binds the object to the main display window and to
// that window's Stage (the one the VM core keeps, made here when no movie made it first), and the shell's
// window glue (CTWindow) sends the window's events to it.
#pragma once

#include "natives/events/event_dispatcher_object.h"
#include "vm/gc/gc_member.h"

namespace ios {

class WindowObject : public coreplayer::EventDispatcherObject {
 public:
  WindowObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~WindowObject() override;

  korvex::ScriptObject* stage() const { return stage_.get(); }
  void setStage(korvex::ScriptObject* stage) { stage_ = stage; }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  QZgc::RCMember<korvex::ScriptObject> stage_;
};

}  // namespace ios
