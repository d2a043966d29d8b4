// TransformObject: the native half of Transform, a view on one display object's matrix, colour transform,
// concatenated matrix and colour transform and pixel bounds. It keeps nothing but the display object it
// describes: every member reads or writes that object's node (classes/transform_natives.cpp). Header-only:
// the platform library's tables size it in every executable.
#pragma once

#include "natives/display/display_object.h"
#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class TransformObject : public korvex::ScriptObject {
 public:
  TransformObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
  ~TransformObject() override { displayObject_ = nullptr; }

  // The display object given to the constructor; null until the constructor stored it.
  DisplayObject* displayObject() const { return static_cast<DisplayObject*>(displayObject_.get()); }
  void setDisplayObject(DisplayObject* object) { displayObject_ = object; }
  // That object's node (null without an object or a node).
  SObject* displayObjectNode() const { return displayObject() ? displayObject()->node() : nullptr; }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ScriptObject::gcTrace(gc, cursor);
    displayObject_.trace(gc);
    return false;
  }

 private:
  QZgc::RCMember<korvex::ScriptObject> displayObject_;
};

}  // namespace coreplayer
