// The surface layout pass: before a frame's render calculation it walks the display tree, measures every
// subtree in device render units and, for every node with an active cache, lays out its surface — where the
// surface sits relative to the node, the node-to-surface matrix, the scroll clip and the bounds grown by the
// node's filters. The per-frame calculation (surface_frame.h) turns that into pixel sizes.
#pragma once

#include <cstdint>

#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "render/soft/surface_node.h"

namespace coreplayer {

// xmin and ymin down, xmax and ymax up to multiples of s (a power of two); an empty rectangle stays empty.
SRECT snapRectOut(const SRECT& r, int32_t s);

// Lays out one surface from the node's device matrix d and the bounds b of what it shows (replaced by the
// scroll rectangle's device bounds when it has one). False when a filter's growth overflows.
bool layoutSurface(SurfaceDisplayList& list, const MATRIX& d, SRECT* b, bool hasCacheMatrix,
                   const SurfaceWindow& window);

// The matrix a surface with a cache matrix is drawn under: the cache matrix (twips) followed by the scale
// of the window's filters to render units at pixelScale.
MATRIX cacheMatrixToRender(const SurfaceDisplayList& list, const MATRIX& cacheMatrix, int32_t pixelScale);

// The flat layout of a node drawn through its 3D record r (parent: the device matrix of its nearest
// ancestor without a 3D transform): the surface holds the node's content in its own space, one pixel per 20
// twips, snapped out to whole pixels with a two-pixel margin; the surface's rectangle is then projected
// through the node's concatenated matrix and projection, keeping the outline and the texture mapping in r.
// Children with a 3D transform of their own are laid out the same way, outside this surface. The
// projected device bounds of the node and those children (render units; empty when nothing shows).
SRECT layoutProjectedSurface(SurfaceNode& node, SurfaceDisplayList& list, Renderer3D& r, const MATRIX& parent,
                             const SurfaceWindow& window);

// Runs the pass over node with its parent's device matrix; the subtree's device bounds are unioned into
// bounds when given. A node with an active cache and a 3D record is laid out flat and projected.
void layoutPass(SurfaceNode& node, const MATRIX& parent, SRECT* bounds, const SurfaceWindow& window);

}  // namespace coreplayer
