// The native halves of NativeWindowInitOptions and NativeWindow. Header-only: the platform library's tables
// size them in every executable.
// - WindowInitOptionsObject: the creation options of a window (type, chrome and render mode as table
//   indices, the four flags, the owner window unchanged); natives in native_window_natives.cpp.
// - WindowObject: the script object of an operating-system window. This platform has only the
//   application's window: `_init` binds the object to the main display window and to that window's Stage
//   (the one the VM core keeps), and the shell's window glue (CTWindow) sends the window's events to it and
//   hears from it whether anybody listens for the window's moves.
// - WindowClass: NativeWindow's class object, which keeps the WINDOW privilege.
#pragma once

#include <cstdint>

#include "natives/events/event_dispatcher_object.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class WindowInitOptionsObject : public korvex::ScriptObject {
 public:
  WindowInitOptionsObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
  ~WindowInitOptionsObject() override { owner_ = nullptr; }

  // The names of each table, in index order.
  static constexpr const char* kTypeNames[] = {"normal", "lightweight", "utility", "modal"};
  static constexpr const char* kChromeNames[] = {"standard", "alternate", "utility", "none"};
  static constexpr const char* kRenderModeNames[] = {"auto", "cpu", "gpu", "direct"};

  int32_t type = 0;
  int32_t systemChrome = 0;
  uint8_t renderMode = 0;
  bool transparent = false;
  bool minimizable = true;
  bool maximizable = true;
  bool resizable = true;
  korvex::ScriptObject* owner() const { return owner_.get(); }
  void setOwner(korvex::ScriptObject* owner) { owner_ = owner; }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ScriptObject::gcTrace(gc, cursor);
    owner_.trace(gc);
    return false;
  }

 private:
  QZgc::RCMember<korvex::ScriptObject> owner_;
};

// The platform window's switch for a window's move reports, which are asked for only while somebody
// listens for "move" or "moving" (on this platform the switch has no effect).
class PlatformWindowMoves {
 public:
  virtual void setMoveReports(bool on) = 0;

 protected:
  ~PlatformWindowMoves() = default;
};

// The class object of NativeWindow. It keeps the privilege that `_init` demands of a caller that makes a
// window beyond the application's own: the value of SecurityPrivilege's static "WINDOW", read once when the
// class object is made (null when it cannot be read, which no caller holds).
class WindowClass : public korvex::ClassClosure {
 public:
  explicit WindowClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
  ~WindowClass() override { privilege_ = nullptr; }

  korvex::String* privilege() const { return privilege_.get(); }
  // Reads SecurityPrivilege.WINDOW into the privilege (the class creation procedure calls it).
  void readPrivilege();

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ClassClosure::gcTrace(gc, cursor);
    privilege_.trace(gc);
    return false;
  }

 private:
  QZgc::RCMember<korvex::String> privilege_;
};

class WindowObject : public EventDispatcherObject {
 public:
  WindowObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
  ~WindowObject() override { stage_ = nullptr; }

  korvex::ScriptObject* stage() const { return stage_.get(); }
  void setStage(korvex::ScriptObject* stage) { stage_ = stage; }
  // The platform window `_init` bound (a collected object that is also a PlatformWindowMoves); null before,
  // and once the platform window is gone (a weak reference: the window's counts are its own business).
  QZgc::GCObject* platformWindow() const { return platformWindow_.get(); }
  void setPlatformWindow(QZgc::GCObject* window) { platformWindow_ = window; }

  // Listeners of "move" and "moving" switch the platform window's move reports; other types never reach it,
  // and a window before `_init` has nothing to switch.
  void onListenerAdded(korvex::String* type) override { listenersChanged(type); }
  void onListenerRemoved(korvex::String* type) override { listenersChanged(type); }
  void listenersChanged(korvex::String* type) {
    auto* moves = dynamic_cast<PlatformWindowMoves*>(platformWindow_.get());
    if (!moves || !type) return;
    korvex::AvmCore* c = core();
    korvex::String* move = c->internStringLatin1("move");
    korvex::String* moving = c->internStringLatin1("moving");
    type = c->internString(type);
    if (type != move && type != moving) return;
    moves->setMoveReports(hasListenersFor(move, false) || hasListenersFor(moving, false));
  }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    EventDispatcherObject::gcTrace(gc, cursor);
    stage_.trace(gc);
    platformWindow_.trace(gc);
    return false;
  }

 private:
  QZgc::RCMember<korvex::ScriptObject> stage_;
  QZgc::GCWeak<QZgc::GCObject> platformWindow_;
};

}  // namespace coreplayer
