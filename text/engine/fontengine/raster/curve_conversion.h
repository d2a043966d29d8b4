// The curve conversions every path consumer of the font engine shares: a quadratic raised to a cubic, a
// cubic split into quadratics by its third differences, and a cubic flattened to lines. The results go to
// the handlers of a `PathConsumer`, so the outline sink and the scan converter draw them the same way.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/raster/path_consumer.h"

namespace fontengine {

// The cubic (kind 4) that traces the same curve as the quadratic record q; the end stays exact.
PathRecord raiseQuadratic(const PathRecord& q);

// The number of quadratics a cubic is split into for a third difference of d whole units.
int32_t quadraticPieceCount(uint32_t d);

// Sends the cubic record c to `out->quadratic` as pieces; the last ends exactly at the cubic's end.
void cubicToQuadratics(const PathRecord& c, PathConsumer* out);

// Sends the cubic record c to `out->line` as lines (the first from its exact start, the last to its exact
// end). False when the subdivision goes deeper than the engine allows.
bool flattenCubic(const PathRecord& c, int depth, PathConsumer* out);

}  // namespace fontengine
