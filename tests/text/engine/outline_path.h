// A glyph outline as path records for comparison with a peer's: the kinds as letters (M move, L line,
// Q quadratic, C cubic, ? any other) and their points in 16.16 pixels, in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/engine/fontengine/raster/outline_sink.h"
#include "text/engine/fontengine/raster/path_consumer.h"

namespace fonttest {

struct OutlinePoint {
  int64_t x, y;  // 16.16 pixels
};

struct OutlinePath {
  std::string kinds;
  std::vector<OutlinePoint> points;
};

// The instance's outline as such records.
inline OutlinePath outlinePath(const fontengine::GlyphOutline& o) {
  using namespace fontengine;
  OutlinePath p;
  for (uint64_t i = 0; i < o.wordCount;) {
    const int32_t kind = o.buffer[i++];
    const int n = kind == kPathQuadratic ? 2 : kind == kPathCubic ? 3 : 1;
    p.kinds.push_back(kind == kPathMove        ? 'M'
                      : kind == kPathLine      ? 'L'
                      : kind == kPathQuadratic ? 'Q'
                      : kind == kPathCubic     ? 'C'
                                               : '?');
    for (int k = 0; k < n; ++k, i += 2) p.points.push_back({o.buffer[i], o.buffer[i + 1]});
  }
  return p;
}

}  // namespace fonttest
