// SpriteObject and MovieClipObject: the containers with a timeline of their own. A sprite adopts the node
// the timeline placed it on, or makes one for a script-made object (its class's linked character, else the
// running movie's empty sprite); it owns its Graphics and binds its timeline children to its properties
// (`constructChildren`). A movie clip adds frame scripts and seeks (their state is kept in InteractiveObject,
// whose script slots a subclass's own members would overlie); a seek made while one of its frame
// scripts runs waits until the script returns (`runPendingGoto`). The natives are sprite_natives.cpp's and
// movie_clip_natives.cpp's.
#pragma once

#include <cstdint>

#include "natives/display/container_object.h"

namespace coreplayer {

class GraphicsObject;

class SpriteObject : public ContainerObject {
 public:
  // Adopts the pending timeline node (of a sprite kind) or makes a node for a script-made sprite;
  // InvalidSWFError 2136 (the content marked invalid) for a node or linked character of another kind.
  SpriteObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~SpriteObject() override;

  // ---- virtual operation after InteractiveObject's
  // Makes the script objects of the children that have none; a named child made here becomes the sprite's
  // public property of its name (a button's state children excepted). Sets kChildrenConstructed.
  virtual void constructChildren();

  // The sprite's Graphics, made on first use.
  GraphicsObject* graphics();
};

class SpriteClass : public korvex::ClassClosure {
 public:
  explicit SpriteClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

class MovieClipObject : public SpriteObject {
 public:
  MovieClipObject(korvex::VTable* vtable, korvex::ScriptObject* delegate) : SpriteObject(vtable, delegate) {}
  ~MovieClipObject() override;

  // ---- DisplayObject's frame-script operations, which the frame loop calls through the display hooks
  bool hasFrameScriptForCurrentFrame() override;
  bool hasFrameScript(int32_t frame) override;
  // Calls the frame's script with no arguments; an error stops the clip and is reported as uncaught.
  void runFrameScript(int32_t frame) override;
  // The seek a frame script asked for, once the script returned.
  void runPendingGoto() override;

  // ---- for the natives
  // Seeks to a timeline frame index (negative: the first frame) and plays when asked; deferred while a
  // frame script of this clip runs. From version 10 on, the frame scripts the seek queued run at once.
  void seek(int32_t frame, bool play);
  // Stores the function (any value) as the script of a frame index; queues the clip when the current frame
  // now has one.
  void setFrameScript(int32_t frame, korvex::Atom function);

  // Set by play and the playing seeks, cleared by the stops (what isPlaying reads).
  bool playing() const { return playing_; }
  void setPlaying(bool on) { playing_ = on; }

 private:
  korvex::Atom frameScriptAt(int32_t frame);
};

class MovieClipClass : public korvex::ClassClosure {
 public:
  explicit MovieClipClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

}  // namespace coreplayer
