// The lookup form of a colour transform: four 256-entry channel tables and a mode telling whether pixels are
// un-premultiplied around the lookup. Built once per transform and read-only afterwards, so band threads
// share it freely.
#pragma once

#include <cstdint>
#include <memory>

#include "player/movie/geom/color.h"
#include "render/soft/raster_pixels.h"

namespace coreplayer {

struct ColorTransformTable {
  // Apply the tables to the stored channels directly.
  static constexpr uint8_t kDirect = 0;
  // Un-premultiply, look up, premultiply by the new alpha.
  static constexpr uint8_t kPremultiplied = 1;
  // Scale all four lanes by the alpha multiplier; the tables are unused.
  static constexpr uint8_t kAlphaScale = 3;

  uint8_t red[256] = {};
  uint8_t green[256] = {};
  uint8_t blue[256] = {};
  uint8_t alpha[256] = {};
  uint8_t mode = kDirect;
  // Copies of the transform in lane order.
  int16_t blueMul = 0, greenMul = 0, redMul = 0, alphaMul = 0;
  int16_t blueAdd = 0, greenAdd = 0, redAdd = 0, alphaAdd = 0;
};

// table[i] = clamp(floor((256 * addend + i * multiplier) / 256), 0, 255) for i = 0..255.
void buildChannelTable(int32_t multiplier, int32_t addend, uint8_t* table);

// Whether the transform only scales alpha down (every colour multiplier 256, every addend 0).
bool isAlphaOnlyTransform(const ColorTransform& t);

// The table of a fill's colour transform, or null when none is needed: an identity transform, or from
// content version 7 an alpha-only transform whose multiplier is 256. `transparent` asks for the
// premultiplied path even when alpha is not scaled down. Null also when the allocation fails (the fill is
// then drawn without its transform).
std::unique_ptr<ColorTransformTable> buildColorTable(int32_t contentVersion, const ColorTransform& t,
                                                     bool transparent);

// The table of a blend-group level's transform: always the premultiplied path (or the alpha scale for an
// alpha-only transform), whatever the content version. Null for an identity transform.
std::unique_ptr<ColorTransformTable> buildLevelTable(const ColorTransform& t);

// Transforms n expanded pixels in place.
void applyColorTable(const ColorTransformTable& table, RPixel* pixels, int n);

}  // namespace coreplayer
