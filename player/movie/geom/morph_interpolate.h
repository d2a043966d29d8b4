// The blends of a morph shape between its start and end forms by a 16.16 ratio (0 the start, 65536 the
// end): bounds, matrices, colours of four 16-bit channels and RGBA bytes. Each rounds by adding 0x8000
// before the arithmetic shift; callers rely on that rounding bit for bit, so the golden pictures of morphs
// depend on it. The differences wrap in 32 bits (rectangles, translations) or in the channel's width.
#pragma once

#include <cstdint>

#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"

namespace coreplayer {

class MovieHost;

// start + ((end - start) * ratio + 0x8000) >> 16 with the difference wrapped to 32 bits and widened with its
// sign, the sum truncated to 32 bits.
int32_t interpolateValue(int32_t start, int32_t end, int32_t ratio);
// The four values of the rectangle blended independently.
void interpolateRect(const SRECT& start, const SRECT& end, int32_t ratio, SRECT* out);
// With a host that has read version-8 content both inputs are put in float form in place and the linear part
// blends in single precision; otherwise both are put in fixed form and it blends in 16.16. The translations
// blend as interpolateValue in both forms.
void interpolateMatrix(MATRIX* start, MATRIX* end, int32_t ratio, MATRIX* out, const MovieHost* host);
// Four 16-bit channels (the last alpha), each computed in 32 bits and truncated to 16.
void interpolateColorChannels(const uint16_t start[4], const uint16_t end[4], int32_t ratio, uint16_t out[4]);
// Four bytes; a ratio at or below 0 copies the start colour, at or above 0x10000 the end colour.
void interpolateRGBA(const uint8_t start[4], const uint8_t end[4], int32_t ratio, uint8_t out[4]);

}  // namespace coreplayer
