// Shader fills: a shape filled by a 2D shader. For every span the shader interpreter runs with the target
// pixel centres mapped into shader space (four lanes at a time, then the remainder), its output is
// colour-transformed and blended like any other see-through fill: a shader fill never counts as opaque.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "render/soft/colour_transform_table.h"
#include "render/soft/raster_pixels.h"

namespace coreplayer {

class RColor;
class RRaster;
class ShaderInterpreter;

// The shader data of a colour record (type 7), shared read-only by band clones.
struct RShaderData {
  uint32_t flags = 0;
  MATRIX matrix;
  // Target pixels to shader space, 16.16 fixed form; set by the shape builder.
  MATRIX inverse;
  ColorTransform colorTransform;
  std::unique_ptr<ColorTransformTable> colorTable;
  int32_t offsetX = 0, offsetY = 0;
  // instances[0] paints the main context; instances[i] band i - 1. The instances are the caller's. A band
  // without an instance of its own shares instances[0] under `shared`.
  std::vector<ShaderInterpreter*> instances;
  std::mutex shared;
};

// Runs the shader for [x0, x1) of row (at most 256 pixels) into out.
void runShaderSpan(RColor* c, int32_t x0, int32_t x1, RPixel* out);

void bindShader(RColor* c, RRaster* r);
void releaseShader(RShaderData* d);

}  // namespace coreplayer
