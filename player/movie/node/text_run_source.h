// Device text as the GPU keeps it: the font of a run as the text renderer names it, and what measures and
// rasterises runs for the GPU's run textures (the device text of classic text fields).
#pragma once

#include <cstdint>
#include <string>

namespace coreplayer {

class Canvas;

struct TextRunFont {
  std::string name8;      // the 8-bit name (content below version 6)
  std::u16string name16;  // the UTF-16 name
  uint8_t style = 0;      // bold 2, italic 1
  int32_t height = 0;
};

class TextRunFontSource {
 public:
  virtual ~TextRunFontSource() = default;
  // The two metrics of `font` that join its key.
  virtual void fontMetrics(const TextRunFont& font, int32_t* first, int32_t* second) = 0;
  // The run's advance width, ascent and descent in pixels.
  virtual void measureRun(const TextRunFont& font, const uint16_t* chars, int32_t count, int32_t* advance,
                          int32_t* ascent, int32_t* descent) = 0;
  // Draws the run in white on the locked canvas with its pen at (x, y).
  virtual void renderRun(const TextRunFont& font, const uint16_t* chars, int32_t count, Canvas* canvas,
                         int32_t x, int32_t y) = 0;
};

}  // namespace coreplayer
