// A bitmap core host over heap canvases, and helpers to make cores and read their stored words.
#pragma once

#include <cstdint>
#include <memory>

#include "render/soft/bitmap_core.h"

namespace coreplayer::testing_bitmaps {

struct Host : BitmapCoreHost {
  int32_t contentVersion() const override { return 13; }
  CanvasFactory* canvasFactory() override { return &view; }
  void signalExternalAlloc(uint64_t) override {}
  void signalExternalFree(uint64_t) override {}
  MemoryCanvasFactory view;
};

// A core of w x h filled with a straight ARGB colour.
inline std::unique_ptr<SBitmapCore> makeCore(Host& host, int32_t w, int32_t h, bool transparent,
                                             uint32_t fill) {
  auto core = std::make_unique<SBitmapCore>(&host);
  core->initWithSize(w, h, transparent, fill, true);
  return core;
}

inline uint32_t& stored(SBitmapCore& core, int32_t x, int32_t y) {
  return core.row(y)[x];
}

}  // namespace coreplayer::testing_bitmaps
