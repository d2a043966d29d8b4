// A bitmap core host over heap canvases, and helpers to make cores and read their stored words.
#pragma once

#include <cstdint>
#include <memory>

#include <deque>

#include "render/soft/bitmap_core.h"
#include "render/soft/bitmap_draw.h"
#include "render/soft/raster_color.h"
#include "render/soft/raster_context.h"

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

struct Player : RasterPlayer {
  void flagContentError() override {}
  int32_t contentVersion() const override { return 13; }
};

// Paints a drawn bitmap's quad in one opaque colour, recording what it was asked for.
struct SolidFills : BitmapFillMaker {
  RColor* makeBitmapFill(RRaster& raster, DrawableBitmap&, uint16_t kind, const ColorTransform&,
                         const MATRIX& m, bool transparent) override {
    calls++;
    lastKind = kind;
    lastMatrix = m;
    lastTransparent = transparent;
    RColor& f = fills.emplace_back();
    f.setSolid(nullptr, 0xFF, 0, 0, 0xFF);
    f.order = 1;
    f.build(&raster);
    return &f;
  }
  std::deque<RColor> fills;
  int calls = 0;
  uint16_t lastKind = 0;
  MATRIX lastMatrix;
  bool lastTransparent = false;
};

}  // namespace coreplayer::testing_bitmaps
