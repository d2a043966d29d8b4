// Built once, on first use, by whichever thread gets there first (a function-local static is initialised
// exactly once), then read without locks by every band.
#include "render/soft/raster_tables.h"

namespace coreplayer {

namespace {

RenderTables buildTables() {
  RenderTables t{};
  for (uint32_t i = 1; i <= 512; i++) {
    t.reciprocal[i] = 0x1000000 / i;
    t.reciprocalFloat[i] = 1.0f / static_cast<float>(i);
  }
  return t;
}

}  // namespace

const RenderTables& renderTables() {
  static const RenderTables tables = buildTables();
  return tables;
}

}  // namespace coreplayer
