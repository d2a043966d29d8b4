// The fractional box blur shared by the blur, glow, drop-shadow, bevel and gradient filters: line passes
// over 32-bit premultiplied pixels or 8-bit samples that write their result transposed (so a second call
// over the output blurs the other direction and transposes back), the quality factor table, and the
// two-dimensional blur of a canvas rectangle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/movie/geom/srect.h"
#include "render/soft/surface_canvas.h"

namespace coreplayer {

// Reach factor of a blur quality: a table for 0..10, floor(quality / 2) above.
float blurQualityFactor(int32_t quality);

// Blurs `rows` lines of n pixels, each `passes` times with a box of `width` pixels. Line i starts at
// src + i * srcRowBytes; element j of its result goes to byte offset j * dstStep + 4 * i of dst (column i).
// Without a pass to run (passes 0, or a width that changes nothing) every line is copied unchanged.
void blurLinesArgb(const uint8_t* src, ptrdiff_t srcRowBytes, uint8_t* dst, ptrdiff_t dstStep, int32_t n,
                   int32_t rows, int32_t passes, double width);
// The same over 8-bit samples: element j of line i goes to byte offset j * dstStep + i.
void blurLinesAlpha(const uint8_t* src, ptrdiff_t srcRowBytes, uint8_t* dst, ptrdiff_t dstStep, int32_t n,
                    int32_t rows, int32_t passes, double width);

// Blur sizes of a blur filter in pixels and its quality (the number of passes).
struct BlurSettings {
  double blurX = 4;
  double blurY = 4;
  int32_t quality = 1;
};

// Display scale under which a filter is rendered; every size and distance is multiplied by it.
struct FilterScale {
  double x = 1;
  double y = 1;
};

// Blurs srcRect of src into dst with its top left at dstPoint. Nothing is written when the clipped pair is
// empty or dst is not a 32-bit canvas; quality 0 or sizes that scale to at most 1 copy the pixels
// unchanged. A source in another format goes through a temporary canvas of the destination's format made
// by `factory` (a 16-bit source is not converted: the blur is skipped). With a window (a rectangle relative
// to srcRect's top left) the whole of srcRect, inside src, is blurred and only the window is written, its
// top left at dstPoint: it must lie inside srcRect and, so placed, inside dst. Returns whether pixels were
// written.
bool blurCanvasRect(const BlurSettings& blur, Canvas& src, const SRECT& srcRect, Canvas& dst, int32_t dstX,
                    int32_t dstY, const FilterScale& scale, CanvasFactory* factory,
                    const SRECT* window = nullptr);

}  // namespace coreplayer
