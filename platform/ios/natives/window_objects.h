// The native halves of NativeWindowInitOptions and NativeWindow. Header-only: the platform library's tables
// size them in every executable.
// - WindowInitOptionsObject: the creation options of a window (type, chrome and render mode as table
//   indices, the four flags, the owner window unchanged); natives in native_window_natives.cpp.
// - WindowObject: the script object of an operating-system window. This platform has only the
//   application's window: `_init` binds the object to the main display window and to that window's Stage
//   (the one the VM core keeps), and the shell's window glue (CTWindow) sends the window's events to it.
#pragma once

#include <cstdint>

#include "natives/events/event_dispatcher_object.h"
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

class WindowObject : public EventDispatcherObject {
 public:
  WindowObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
  ~WindowObject() override { stage_ = nullptr; }

  korvex::ScriptObject* stage() const { return stage_.get(); }
  void setStage(korvex::ScriptObject* stage) { stage_ = stage; }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    EventDispatcherObject::gcTrace(gc, cursor);
    stage_.trace(gc);
    return false;
  }

 private:
  QZgc::RCMember<korvex::ScriptObject> stage_;
};

}  // namespace coreplayer
