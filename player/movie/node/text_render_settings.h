// The glyph rendering settings of a text node: how its embedded-font glyphs are anti-aliased (0 normal,
// 1 advanced, 3 decided by the movie's version), how they are fitted to the pixel grid (0 none, 1 pixel,
// 2 subpixel, 7 the default) and the advanced renderer's thickness and sharpness. A node gets them from its
// character's stored text-settings record on first use; scripts change them. Kept in the node's rare fields.
#pragma once

#include <cstdint>

namespace coreplayer {

struct TextRenderSettings {
  int32_t antiAliasType = 3;
  int32_t gridFitType = 7;
  float thickness = 0;
  float sharpness = 0;
  const void* owner = nullptr;  // the display node
  int32_t characterId = -1;     // the character the settings were read from
};

}  // namespace coreplayer
