// FrameLabelObject: the native half of FrameLabel, a label of a timeline frame. The constructor's native
// keeps the name and the frame number (1-based in its scene); a label that a movie clip's scene list made
// also knows its scene's first frame and, weakly, the clip's node, so the frame loop can tell its
// "frameLabel" listeners when the clip enters the frame. Header-only: the platform library's tables size
// it in every executable.
#pragma once

#include <cstdint>

#include "natives/events/event_dispatcher_object.h"
#include "player/movie/node/sobject.h"
#include "vm/core/class_closure.h"
#include "vm/gc/gc_member.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

class FrameLabelObject : public EventDispatcherObject {
 public:
  FrameLabelObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
  ~FrameLabelObject() override {
    name_ = nullptr;
    clip_ = nullptr;
  }

  korvex::String* name() const { return name_.get(); }
  void setName(korvex::String* name) { name_ = name; }
  int32_t frame = 0;
  int32_t sceneOffset = 0;
  SObject* clip() const { return clip_.get(); }
  void setClip(SObject* node) { clip_ = node; }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    EventDispatcherObject::gcTrace(gc, cursor);
    name_.trace(gc);
    clip_.trace(gc);
    return false;
  }

 private:
  QZgc::RCMember<korvex::String> name_;
  QZgc::GCWeak<SObject> clip_;
};

class FrameLabelClass : public korvex::ClassClosure {
 public:
  explicit FrameLabelClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

}  // namespace coreplayer
