// The native half of MouseCursorData: the hot spot by value, the frame rate and the cursor's bitmaps.
#pragma once

#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace korvex {
class ObjectVectorObject;
}

namespace coreplayer {

class MouseCursorDataObject : public korvex::ScriptObject {
 public:
  MouseCursorDataObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ScriptObject::gcTrace(gc, cursor);
    data.trace(gc);
    return false;
  }

  double hotSpotX = 0;
  double hotSpotY = 0;
  double frameRate = 0;
  QZgc::RCMember<korvex::ObjectVectorObject> data;
};

}  // namespace coreplayer
