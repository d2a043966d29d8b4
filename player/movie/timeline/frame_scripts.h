// FrameScriptQueue: how the display list tells the script VM that a timeline entered a new frame, so that
// the frame's script (a movie clip's addFrameScript) runs in the next execute-queued pass. The VM core
// implements it; a player without one has nothing to queue.
#pragma once

namespace coreplayer {

class SObject;

class FrameScriptQueue {
 public:
  virtual ~FrameScriptQueue() = default;
  // The timeline of `node` entered a frame outside a seek.
  virtual void frameEntered(SObject* node) = 0;
};

}  // namespace coreplayer
