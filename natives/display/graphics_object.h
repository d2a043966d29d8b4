// GraphicsObject: the native half of Graphics, the drawing surface of a Shape or a Sprite. It holds the
// display object that made it; every native draws into that object's node's drawing list
// (player/movie/draw/drawing_list.h), given to the node on first use. Scripts cannot construct it (the
// owner makes it, `GraphicsObject::create`). The natives are graphics_natives.cpp's.
#pragma once

#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class DrawingList;
class SObject;

class GraphicsObject : public korvex::ScriptObject {
 public:
  GraphicsObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
  ~GraphicsObject() override { owner_ = nullptr; }

  // A new Graphics of `owner` (a display object), made through the platform class; null without it.
  static GraphicsObject* create(korvex::ScriptObject* owner);

  korvex::ScriptObject* owner() const { return owner_.get(); }
  // The owner's node, null when it has none.
  SObject* node() const;
  // The node's drawing list, made when missing; null without a node.
  DrawingList* drawing() const;

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ScriptObject::gcTrace(gc, cursor);
    owner_.trace(gc);
    return false;
  }

 private:
  QZgc::RCMember<korvex::ScriptObject> owner_;
};

}  // namespace coreplayer
