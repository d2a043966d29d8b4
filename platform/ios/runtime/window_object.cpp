#include "platform/ios/runtime/window_object.h"

namespace ios {

WindowObject::WindowObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

WindowObject::~WindowObject() { stage_ = nullptr; }

bool WindowObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  stage_.trace(gc);
  return false;
}

}  // namespace ios
