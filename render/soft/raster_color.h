// The colour record (fill) as the rasteriser's edge and scan code sees it: its type, its stacking order, its
// clip link, its toggle or winding state and its per-band clones. The colour-specific data and the span
// callbacks are added by the colour code; the edge code only links records and flips their state.
#pragma once

#include <cstdint>

namespace coreplayer {

class RRaster;

inline constexpr int kMaxBands = 16;

class RColor {
 public:
  enum Type : uint8_t {
    kSolid = 0,
    kBitmap = 1,
    kGradient = 2,
    kGlyphRun = 3,
    kGlyphCoverage = 4,
    kClip = 5,
    kProjectedBitmap = 6,
    kShader = 7,
    kErase = 8,
  };

  RColor() = default;
  virtual ~RColor() = default;
  RColor(const RColor&) = delete;
  RColor& operator=(const RColor&) = delete;

  // The record a context works with: the record itself for the main context, the band's clone for a band
  // clone of the context.
  virtual RColor* forBand(RRaster* raster);

  // Type-specific preparation when the record is handed to a paint pass (glyph runs sort their runs, bitmap
  // records touch their cache entry). The base record needs none.
  virtual void prepareForPass(RRaster* raster) {}

  // The enclosing clip record, or null at the end of the chain (the stored sentinel 1 or nothing).
  RColor* clipRecord() const { return clipLink > 1 ? reinterpret_cast<RColor*>(clipLink) : nullptr; }
  void clearBandClones() {
    for (RColor*& c : bandClones) c = nullptr;
  }

  uint32_t tag = 0;
  uint32_t order = 0;
  // Expanded layout: blue, green, red, alpha, each 0-255, colour channels premultiplied.
  uint16_t color[4] = {0, 0, 0, 0};
  RRaster* raster = nullptr;
  RColor* activeNext = nullptr;
  RColor* activePrev = nullptr;
  RColor* activeHint = nullptr;
  RColor* next = nullptr;
  // 0, the end-of-chain sentinel 1, or the address of the enclosing clip record.
  uintptr_t clipLink = 0;
  uint8_t mode = 0;
  int8_t fillState = 0;
  uint8_t type = kSolid;
  uint8_t flags = 0;
  RColor* bandClones[kMaxBands] = {};
};

}  // namespace coreplayer
