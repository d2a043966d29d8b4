// The display objects without children: Shape (its own node for a script-made shape, and its Graphics),
// SimpleButton (interactive), and StaticText and MorphShape, which only the timeline makes. A button's
// states and static text's snapshot arrive with their natives.
#pragma once

#include "natives/display/interactive_object.h"

namespace coreplayer {

class GraphicsObject;

class ShapeObject : public DisplayObject {
 public:
  // Adopts the pending timeline node, or makes one of the running movie's script shape character;
  // InvalidSWFError 2136 (the content marked invalid) for a pending node of another kind.
  ShapeObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~ShapeObject() override;

  // The shape's Graphics, made on first use.
  GraphicsObject* graphics();

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  QZgc::RCMember<korvex::ScriptObject> graphics_;
};

class ShapeClass : public korvex::ClassClosure {
 public:
  explicit ShapeClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

class SimpleButtonObject : public InteractiveObject {
 public:
  enum StateIndex : int32_t { kUpState = 0, kOverState = 1, kDownState = 2, kHitTestState = 3 };

  // Adopts the pending timeline node or makes one (the class's linked button character, else the running
  // movie's empty script button 0xfff6), then builds the four states from the character's records
  // (button_state_objects.cpp) and shows the up state. InvalidSWFError 2136 once the content is invalid.
  SimpleButtonObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~SimpleButtonObject() override;

  DisplayObject* state(int32_t index) const {
    return static_cast<DisplayObject*>(buttonStates_[index].get());
  }
  // Stores a state object; the shown state is shown again when it is the one replaced.
  void setState(int32_t index, DisplayObject* object);
  // The node of the state object shown now (null when none).
  SObject* currentStateNode() const { return shownState_.get(); }
  // Shows the state object of a button state (1 up, 2 over, 3 down, 4 over as well): the one shown before
  // leaves the button's children, the new one becomes its first child. Errors are reported as uncaught
  // errors of the button.
  void showState(int32_t buttonState);

  // (The states live in InteractiveObject's members for subclasses.)
 private:
  void buildStates();
};

class SimpleButtonClass : public korvex::ClassClosure {
 public:
  explicit SimpleButtonClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
  // The sound transform every button of the toplevel reads and sets, in percent (volume, left to left,
  // right to left, left to right, right to right).
  int32_t soundRecord[5] = {100, 100, 0, 0, 100};
};

class StaticTextObject : public DisplayObject {
 public:
  StaticTextObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : DisplayObject(vtable, delegate) {}
};

class StaticTextClass : public korvex::ClassClosure {
 public:
  explicit StaticTextClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

class MorphShapeObject : public DisplayObject {
 public:
  MorphShapeObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : DisplayObject(vtable, delegate) {}
};

class MorphShapeClass : public korvex::ClassClosure {
 public:
  explicit MorphShapeClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

}  // namespace coreplayer
