// A canvas of a given size for tests that need a render target but no pixels.
#pragma once

#include <ostream>

#include "render/soft/raster_canvas.h"

namespace coreplayer {

inline void PrintTo(const SRECT& r, std::ostream* os) {
  *os << "{" << r.xmin << ", " << r.xmax << ", " << r.ymin << ", " << r.ymax << "}";
}

class TestCanvas : public RasterCanvas {
 public:
  TestCanvas(int32_t w, int32_t h) : w_(w), h_(h) {}
  int32_t width() const override { return w_; }
  int32_t height() const override { return h_; }
  uint32_t pixelFormat() const override { return 2; }
  bool isAllocated() const override { return true; }
  bool hasGpuDrawing() const override { return gpu; }
  bool lock(const SRECT&) override { return lockSucceeds && ++locks > 0; }
  void unlock() override { unlocks++; }

  bool gpu = false;
  bool lockSucceeds = true;
  int locks = 0;
  int unlocks = 0;

 private:
  int32_t w_, h_;
};

}  // namespace coreplayer
