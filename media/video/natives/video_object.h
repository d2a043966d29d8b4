// The native halves of vexil.media::Video: the class object (`VideoClass`) and the instances
// (`VideoObject`, a display object whose node is a video character's). The node shows the pictures of the
// attached source: a NetStream's stream feeds it through its display list. Header only apart from the
// natives' library, so that the platform library's generated tables see the complete types.
#pragma once

#include <cstdint>

#include "natives/display/display_object.h"
#include "vm/core/class_closure.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class VideoClass : public korvex::ClassClosure {
 public:
  explicit VideoClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

class VideoObject : public DisplayObject {
 public:
  VideoObject(korvex::VTable* vtable, korvex::ScriptObject* delegate) : DisplayObject(vtable, delegate) {}
  ~VideoObject() override { source = nullptr; }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    DisplayObject::gcTrace(gc, cursor);
    source.trace(gc);
    return false;
  }

  // The size asked for at construction, in pixels.
  int32_t width = 0;
  int32_t height = 0;
  // The attached source (a NetStream), which the Video keeps alive.
  QZgc::RCMember<korvex::ScriptObject> source;
};

// A weak instance procedure, so that an executable without the Video natives still links and its Video
// instances are plain display objects.
[[gnu::weak]] korvex::ScriptObject* createVideoInstance(korvex::ScriptObject* classObject);

}  // namespace coreplayer
