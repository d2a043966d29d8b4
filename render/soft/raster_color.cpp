// The part of the colour record that the edge code relies on.
#include "render/soft/raster_color.h"

#include "render/soft/raster_context.h"

namespace coreplayer {

RColor* RColor::forBand(RRaster* raster) {
  if (!raster || raster->bandIndex < 0 || raster->bandIndex >= kMaxBands) return this;
  RColor* clone = bandClones[raster->bandIndex];
  return clone ? clone : this;
}

}  // namespace coreplayer
