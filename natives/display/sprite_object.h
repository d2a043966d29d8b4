// SpriteObject and MovieClipObject: the containers with a timeline of their own. A script-made sprite makes
// its own node in its constructor and a movie clip runs frame scripts; both arrive with the sprite and
// movie-clip natives. Until then a sprite is bound only when the timeline placed it, and a movie clip answers
// DisplayObject's defaults for its frame scripts.
#pragma once

#include "natives/display/container_object.h"

namespace coreplayer {

class SpriteObject : public ContainerObject {
 public:
  SpriteObject(korvex::VTable* vtable, korvex::ScriptObject* delegate) : ContainerObject(vtable, delegate) {}
};

class SpriteClass : public korvex::ClassClosure {
 public:
  explicit SpriteClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

class MovieClipObject : public SpriteObject {
 public:
  MovieClipObject(korvex::VTable* vtable, korvex::ScriptObject* delegate) : SpriteObject(vtable, delegate) {}
};

class MovieClipClass : public korvex::ClassClosure {
 public:
  explicit MovieClipClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

}  // namespace coreplayer
