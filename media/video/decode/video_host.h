// The core player as the display-video decoders see it: whether it renders through the GPU, the stage
// size, the process-wide critical section the shared codec tables are taken under, the processor count, its
// count of active videos and its background workers. `CorePlayer` implements it.
#pragma once

#include <cstdint>

namespace host {
class BackgroundThreadManager;
class CriticalSection;
}  // namespace host

namespace coreplayer {

class VideoHost {
 public:
  virtual ~VideoHost() = default;
  virtual bool isGpuRendering() = 0;
  // The stage in pixels; false before the root movie's header has been read.
  virtual bool stageSize(int32_t* width, int32_t* height) = 0;
  virtual host::CriticalSection& globalCriticalSection() = 0;
  virtual int processorCount() = 0;
  // The player's count of active videos grows (`started`) or shrinks by one.
  virtual void videoActivityChanged(bool started) {}
  // The player's pool of background workers; null when it has none.
  virtual host::BackgroundThreadManager* backgroundWorkers() { return nullptr; }
};

}  // namespace coreplayer
