// The display objects without children: Shape, SimpleButton (interactive), and StaticText and MorphShape,
// which only the timeline makes. Their own natives (a shape's graphics, a button's states, static text's
// snapshot) arrive with their classes'.
#pragma once

#include "natives/display/interactive_object.h"

namespace coreplayer {

class ShapeObject : public DisplayObject {
 public:
  ShapeObject(korvex::VTable* vtable, korvex::ScriptObject* delegate) : DisplayObject(vtable, delegate) {}
};

class ShapeClass : public korvex::ClassClosure {
 public:
  explicit ShapeClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

class SimpleButtonObject : public InteractiveObject {
 public:
  SimpleButtonObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : InteractiveObject(vtable, delegate) {}
};

class SimpleButtonClass : public korvex::ClassClosure {
 public:
  explicit SimpleButtonClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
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
